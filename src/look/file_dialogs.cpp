// The file dialog's size and date columns in the default locale's forms.
#include "look/file_dialogs.hpp"

#include <QFileDialog>
#include <QHeaderView>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>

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

void use_japanese_columns(QFileDialog& dialog) {
    dialog.setProxyModel(new _LocaleColumns(&dialog));
    // Qt's default size cuts the Japanese type and date down to "フ…ー" and "2026/1…": the
    // dialog opens wide enough for them, and those columns follow what they hold.
    QSize wide(820, 500);
    if (const QScreen* screen = dialog.screen()) wide = wide.boundedTo(screen->availableSize() * 9 / 10);  // a small screen or a large scale
    dialog.resize(dialog.size().expandedTo(wide));
    if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
        for (const int column : {1, 2, 3}) list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

}  // namespace pitamaru::look
