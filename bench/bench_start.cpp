// The start timed from the store's opening; the window is closed again after.
#include "bench_start.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include "map/view/map_view.hpp"
#include "store/store.hpp"
#include "ui/app.hpp"

namespace pitamaru::bench {

double start_to_first_frame(const core::Paths& paths, ui::Dialogs& dialogs) {
    QElapsedTimer t;
    t.start();
    store::Store s(paths);
    s.open();
    ui::App app(s, dialogs, nullptr);
    app.show();
    const auto* map = app.findChild<map::MapView*>();
    while (map->render_count() == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

}  // namespace pitamaru::bench
