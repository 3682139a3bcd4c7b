// The main window on the store of the realistic dataset: one search keystroke (refilter, refill
// the 600-row list, set the highlight set), the start on an up-to-date data folder up to the
// first painted frame with the resident memory after it, a 5,000-row taken-station CSV import up
// to its report, and opening the prefecture and the per-line progress windows.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include <sys/resource.h>

#include "bench_data.hpp"
#include "bench_start.hpp"
#include "core/atomic_file.hpp"
#include "core/csv.hpp"
#include "store/store.hpp"
#include "ui/app.hpp"
#include "ui/dialogs.hpp"
#include "look/style.hpp"

namespace {

using namespace pitamaru;

// Answers an open or save dialog with `path` (nothing when empty) and keeps the last message.
struct Answering final : ui::Dialogs {
    std::string path;
    std::string last;
    void info(const std::string&, const std::string& text) override { last = text; }
    void error(const std::string&, const std::string& text) override { last = text; }
    bool ask_yes_no(const std::string&, const std::string&, Default) override { return false; }
    std::vector<std::string> open_files(const std::string&, const std::string&) override {
        return path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path};
    }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return answer(); }
    std::optional<std::string> save_file(const std::string&, const std::string&, const std::string&,
                                         const std::string&) override {
        return answer();
    }
    std::optional<std::string> ask_text(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> answer() const { return path.empty() ? std::nullopt : std::optional(path); }
};

// The main window's menu entry, as a click on it finds it; the menu by its title without the
// access key ("表示" for "表示(&V)").
QAction* menu_entry(ui::App& app, const QString& menu, const QString& text) {
    for (QAction* m : app.menuBar()->actions())
        if (m->menu() && (m->text() == menu || m->text().startsWith(menu + QStringLiteral("(&"))))
            for (QAction* a : m->menu()->actions())
                if (a->text() == text) return a;
    std::abort();
}

// The record store of the realistic dataset, open; nullptr (and the benchmark skipped) without it.
std::unique_ptr<store::Store> realistic_store(benchmark::State& state) {
    const test::TempDir* built = bench::built_dataset();
    if (!built) {
        state.SkipWithError("realistic dataset not found");
        return nullptr;
    }
    auto s = std::make_unique<store::Store>(core::Paths::in(built->path()));
    s->open();
    return s;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    auto first = realistic_store(state);  // brings the data folder up to date
    if (!first) return;
    const core::Paths paths = first->paths;
    first.reset();
    Answering dialogs;
    for (auto _ : state) state.SetIterationTime(bench::start_to_first_frame(paths, dialogs));
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SearchKeystroke(benchmark::State& state) {
    const auto s = realistic_store(state);
    if (!s) return;
    Answering dialogs;
    ui::App app(*s, dialogs, nullptr);
    auto* search = app.findChild<QLineEdit*>("search");
    const QString queries[] = {"し", "しん", "新", "東京", ""};
    size_t i = 0;
    for (auto _ : state) {
        // what typing leaves: the new text, then the key's release
        search->setText(queries[i++ % std::size(queries)]);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(search, &release);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// 5,000 rows naming stations of the store as users write them: with and without the prefecture,
// with a misspelt one, with 駅 added, and a few names that match nothing.
std::string visited_list(const store::Store& s) {
    std::string out = core::csv_record({"駅名", "都道府県"});
    const size_t n = s.stations.size();
    for (size_t i = 0; i < 5000; ++i) {
        const store::Station& st = s.stations[(i * 7919) % n];
        switch (i % 6) {
            case 0: out += core::csv_record({st.name, ""}); break;
            case 1: out += core::csv_record({st.name + "駅", st.pref}); break;
            case 2: out += core::csv_record({st.name, st.pref.substr(0, 6)}); break;  // 東京都 → 東京
            case 3: out += core::csv_record({"存在しない駅" + std::to_string(i), st.pref}); break;
            default: out += core::csv_record({st.name, st.pref}); break;
        }
    }
    return out;
}

void BM_ImportVisitedCsv(benchmark::State& state) {
    const auto store = realistic_store(state);
    if (!store) return;
    store::Store& s = *store;
    Answering dialogs;
    test::TempDir dir;
    dialogs.path = dir.write("visited.csv", visited_list(s)).string();
    ui::App app(s, dialogs, nullptr);
    QAction* import = menu_entry(app, "ファイル", "CSVから取得済みを取り込む...");
    std::vector<store::StationId> all;
    for (const auto& st : s.stations) all.push_back(st.id);
    for (auto _ : state) {
        s.set_visited(all, false);  // every run marks the same stations anew
        QElapsedTimer t;
        t.start();
        import->trigger();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    state.counters["taken"] = static_cast<double>(s.visited.size());
    state.counters["report_chars"] = static_cast<double>(dialogs.last.size());
    s.set_visited(all, false);
}
BENCHMARK(BM_ImportVisitedCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// From the menu entry to the window laid out and painted, on a store with every third station taken.
void open_window(benchmark::State& state, const char* entry, const char* name) {
    const auto s = realistic_store(state);
    if (!s) return;
    std::vector<store::StationId> every_third;
    for (size_t i = 0; i < s->stations.size(); i += 3) every_third.push_back(s->stations[i].id);
    s->set_visited(every_third, true);
    Answering dialogs;
    ui::App app(*s, dialogs, nullptr);
    app.show();
    QApplication::processEvents();
    QAction* open = menu_entry(app, "表示", QString::fromUtf8(entry));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        open->trigger();
        QApplication::processEvents();  // laid out and painted
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        for (QWidget* w : app.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) delete w;
    }
    s->set_visited(every_third, false);
}
void BM_OpenPrefStats(benchmark::State& state) { open_window(state, "都道府県別の達成ぐあい...", "pref_stats"); }
void BM_OpenLineStats(benchmark::State& state) { open_window(state, "路線ごとの進み具合...", "line_stats"); }
BENCHMARK(BM_OpenPrefStats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_OpenLineStats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    look::apply_style(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
