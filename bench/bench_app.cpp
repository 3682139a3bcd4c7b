// The main window on the store of the realistic dataset: one search keystroke (refilter, refill
// the 600-row list, set the highlight set), and the start on an up-to-date data folder up to the
// first painted frame, with the resident memory after it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <sys/resource.h>

#include "bench_data.hpp"
#include "map/map_view.hpp"
#include "store/store.hpp"
#include "ui/app.hpp"
#include "ui/dialogs.hpp"
#include "ui/style.hpp"

namespace {

using namespace pitamaru;

struct Quiet final : ui::Dialogs {
    void info(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> open_files(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> save_file(const std::string&, const std::string&, const std::string&,
                                         const std::string&) override {
        return {};
    }
    std::optional<std::string> ask_text(const std::string&, const std::string&) override { return {}; }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    { store::Store(core::Paths::in(built->path())).open(); }  // up to date from here on
    Quiet dialogs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        store::Store s(core::Paths::in(built->path()));
        s.open();
        ui::App app(s, dialogs);
        app.show();
        while (app.map->render_count() == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SearchKeystroke(benchmark::State& state) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return;
    }
    store::Store s(core::Paths::in(built->path()));
    s.open();
    Quiet dialogs;
    ui::App app(s, dialogs);
    const QString queries[] = {"し", "しん", "新", "東京", ""};
    size_t i = 0;
    for (auto _ : state) {
        app.q->setText(queries[i++ % std::size(queries)]);
        app.refresh_filter();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::apply_style(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
