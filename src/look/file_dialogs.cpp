// The file dialog's size and date columns in the default locale's forms.
#include "look/file_dialogs.hpp"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace pitamaru::look {

namespace {

// Qt's file list writes sizes and dates in the system locale (English on a Linux set to C or
// en_US); this identity proxy writes them in the default one, which the program makes Japanese.
class _LocaleColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SIZE:
            if (files->isDir(source)) break;
            return QLocale().formattedDataSize(files->size(source));
        case DATE:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int SIZE = 1;
    static constexpr int DATE = 3;
};

}  // namespace

void use_japanese_columns(QFileDialog& dialog) { dialog.setProxyModel(new _LocaleColumns(&dialog)); }

}  // namespace pitamaru::look
