// The small widgets every window builds the same way.
#pragma once
#include <QLabel>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QObject;
class QPushButton;

namespace pitamaru::look {

// A label in the secondary colour.
QLabel* secondary_label(const QString& text);

// A one-line label that never widens its window: a text longer than the space there is ends in
// "…", and the whole of it is the tooltip. text() keeps the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {});
    // Sets the text and, when it does not fit, the tooltip.
    void set_text(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _update_tooltip();
};

// A button at the end of a row of buttons.
QPushButton* add_button(QBoxLayout* row, const QString& text);

// A check box, ticked or not.
QCheckBox* check_box(const QString& text, bool checked);

// Radio buttons added to a row with ids from 0 in order, the `checked` one ticked, and a stretch
// after them; the group belongs to `owner`.
QButtonGroup* radio_row(QObject* owner, QBoxLayout* row, const QStringList& labels, int checked);

// Resizes a window to `wanted`, or less where the screen's available area is smaller (keeping
// 40 pixels across and 80 down for the frame and the task bar): every window fits a 1280 x 720
// screen, its lists scrolling instead.
void fit_on_screen(QWidget& window, QSize wanted);

// A drop-down list of the entries that opens 24 rows high at most.
QComboBox* choice_box(const std::vector<std::string>& entries);

}  // namespace pitamaru::look
