// The map look section of the main window's panel: its fold button and its switches.
#include "ui/look_panel.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "look/widgets.hpp"

namespace pitamaru::ui {

namespace {
// Turns a group of switches into a MapLook and back. A flipped switch goes through _changed(),
// which reads the whole state with look() and emits it, so a listener gets every setting and not
// just the one that moved. set_look() runs the other way with signals blocked, so a look applied
// from outside is not echoed back. Folding only hides the frame: hidden switches keep their values
// and look() still reports them.
QString _fold_text(bool open) { return open ? "▼ 地図の見た目" : "▶ 地図の見た目"; }
}  // namespace

LookPanel::LookPanel(bool open, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);  // the panel's own spacing between the button and the switches
    fold_button_ = new QPushButton(_fold_text(open));
    fold_button_->setObjectName("look_button");
    fold_button_->setStyleSheet("text-align: left;");
    connect(fold_button_, &QPushButton::clicked, this, [this] { _fold(); });
    col->addWidget(fold_button_);
    switches_ = new QFrame;
    switches_->setObjectName("look_frame");
    auto* look = new QVBoxLayout(switches_);
    look->setContentsMargins(8, 2, 8, 2);
    look->setSpacing(2);
    emphasis_unvisited_ = look::check_box("未取得の駅を目立たせる（水色で大きく）", true);
    look->addWidget(emphasis_unvisited_);
    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(new QLabel("地図の色:"));
    colour_mode_ = look::radio_row(this, mode_row, {"ぬりつぶし", "属性"}, 0);
    // idClicked answers clicks only, so checking a button from code does not reach _changed().
    connect(colour_mode_, &QButtonGroup::idClicked, this, [this](int) { _changed(); });
    look->addLayout(mode_row);
    areas_ = look::check_box("駅の領域（勢力圏）で塗る", false);
    areas_sea_ = look::check_box("\u3000└ 海の上まで塗る（空白を作らない）", true);
    tiles_ = look::check_box("背景に地図を出す（地理院タイル）", true);
    track_lines_ = look::check_box("GPSログの軌跡を出す", true);
    for (QCheckBox* box : {areas_, areas_sea_, tiles_, track_lines_}) look->addWidget(box);
    // toggled also fires when code calls setChecked(), which is why set_look() has to block it.
    for (QCheckBox* box : {emphasis_unvisited_, areas_, areas_sea_, tiles_, track_lines_})
        connect(box, &QCheckBox::toggled, this, [this] { _changed(); });
    switches_->setVisible(open);
    col->addWidget(switches_);
}

MapLook LookPanel::look() const {
    MapLook l;
    l.emphasis = emphasis_unvisited_->isChecked() ? map::Emphasis::unvisited : map::Emphasis::visited;
    // Any id but 1, including the -1 of a group with nothing checked, reads as visit.
    l.colour_mode = colour_mode_->checkedId() == 1 ? map::ColourMode::attr : map::ColourMode::visit;
    l.areas = areas_->isChecked();
    l.areas_sea = areas_sea_->isChecked();
    l.tiles = tiles_->isChecked();
    l.track_lines = track_lines_->isChecked();
    return l;
}

void LookPanel::set_look(const MapLook& l) {
    const auto set = [](QAbstractButton* box, bool on) {
        // Lasts for one call of the lambda; the box's earlier signal state returns when it ends.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    set(emphasis_unvisited_, l.emphasis == map::Emphasis::unvisited);
    set(colour_mode_->button(l.colour_mode == map::ColourMode::attr ? 1 : 0), true);
    set(areas_, l.areas);
    set(areas_sea_, l.areas_sea);
    set(tiles_, l.tiles);
    set(track_lines_, l.track_lines);
}

void LookPanel::_fold() {
    // isHidden() tells the frame's own state even while the window is not shown, where isVisible()
    // would be false for an unfolded frame too.
    const bool open = switches_->isHidden();
    switches_->setVisible(open);
    fold_button_->setText(_fold_text(open));
    emit fold_changed(open);
}

}  // namespace pitamaru::ui
