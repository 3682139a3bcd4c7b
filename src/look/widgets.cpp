// The small widget makers.
#include "look/widgets.hpp"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "look/style.hpp"
#include "look/text.hpp"

namespace pitamaru::look {

QLabel* secondary_label(const QString& text) {
    auto* label = new QLabel(text);
    set_role(*label, Role::secondary);
    return label;
}

ElidedLabel::ElidedLabel(const QString& text) : QLabel(text) { _update_tooltip(); }

void ElidedLabel::set_text(const QString& text) {
    setText(text);
    _update_tooltip();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&p, area, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _update_tooltip();
}

void ElidedLabel::_update_tooltip() {
    setToolTip(fontMetrics().horizontalAdvance(text()) > contentsRect().width() ? text() : QString());
}

void fit_on_screen(QWidget& window, QSize wanted) {
    const QScreen* screen = window.screen();
    if (screen) wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    window.resize(wanted);
}

QPushButton* add_button(QBoxLayout* row, const QString& text) {
    auto* button = new QPushButton(text);
    row->addWidget(button);
    return button;
}

QCheckBox* check_box(const QString& text, bool checked) {
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    return box;
}

QButtonGroup* radio_row(QObject* owner, QBoxLayout* row, const QStringList& labels, int checked) {
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QRadioButton(labels[i]);
        b->setChecked(i == checked);
        group->addButton(b, i);
        row->addWidget(b);
    }
    row->addStretch();
    return group;
}

QComboBox* choice_box(const std::vector<std::string>& entries) {
    auto* box = new QComboBox;
    box->setMaxVisibleItems(24);
    // Every entry is one line of the same font: with uniform item sizes the list measures one row,
    // not each of its hundreds of entries again at every style change (each time a widget above it
    // is put into a layout).
    if (auto* list = qobject_cast<QListView*>(box->view())) list->setUniformItemSizes(true);
    for (const auto& e : entries) box->addItem(qs(e));
    return box;
}

}  // namespace pitamaru::look
