// The stations the user took off the count, with a way to put them back.
#pragma once
#include <string_view>

#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/list_window.hpp"

namespace pitamaru::ui {

// What the menu entry says instead of opening an empty list.
inline constexpr std::string_view EXCLUDED_TITLE = "除外した駅";
inline constexpr std::string_view EXCLUDED_NONE =
    "まだ除外した駅は無いぬん。\n\n一覧で駅を右クリック →「選んだ駅を除外リストに送る」で\n"
    "コトレールに無い駅をよけられるぬん。";

class ExcludedWindow : public ListWindow {
    Q_OBJECT

public:
    // The list as it is now; changes made elsewhere later do not reach it.
    ExcludedWindow(store::Store& store, Dialogs& dialogs, QWidget* parent);

signals:
    // Stations came back: the opener refreshes its list, counts and map.
    void restored(int count);

private:
    void _fill();
    void _restore_selected();

    store::Store& store_;
    Dialogs& dialogs_;
};

}  // namespace pitamaru::ui
