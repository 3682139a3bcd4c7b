// Taken stations in and out of the main window as CSV, the map saved as a picture, and the
// prefecture progress window, as a user drives them: real widgets, a real store on a temporary folder, scripted dialogs.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDate>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include <QScreen>

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "core/prefectures.hpp"
#include "map/frame/palette.hpp"
#include "support/fixtures.hpp"
#include "ui/visited_csv.hpp"

namespace pitamaru::ui {
namespace {

using test::Spec;
using test::Window;

const std::string BOM = "\xEF\xBB\xBF";
const std::string EXPORT_HEADER = BOM + "駅名,都道府県,路線,緯度,経度\r\n";

// Every station of the realistic dataset as the store keeps it: name, reading, prefecture, closed.
std::vector<Spec> dataset_stations(const std::filesystem::path& file) {
    std::vector<Spec> out;
    for (const auto& s : core::load_json(file, core::Json::array())) {
        Spec spec{s["code"].get<std::int64_t>(), s["name"].get<std::string>(),
                  std::string(core::PREF_ORDER.at(s["prefecture"].get<size_t>() - 1))};
        if (s.contains("name_kana") && s["name_kana"].is_string()) spec.kana = s["name_kana"].get<std::string>();
        spec.closed = s.value("closed", false) ? 1 : 0;
        out.push_back(std::move(spec));
    }
    return out;
}

std::filesystem::path write(Window& w, const std::string& name, const std::string& bytes) {
    return w.folder.dir.write(name, bytes);
}

// Chooses `file` in the open dialog and runs the import.
void import_file(Window& w, const std::filesystem::path& file) {
    w.dialogs.paths.push_back(file.string());
    w.choose({"ファイル"}, "CSVから取得済みを取り込む...");
    w.settle();
}

std::string report(Window& w) {
    const auto* box = w.dialogs.last("info");
    EXPECT_NE(box, nullptr);
    if (!box) return {};
    EXPECT_EQ(box->title, "取り込み結果");
    return box->text;
}

std::set<store::StationId> taken(const Window& w) { return {w.store->visited.begin(), w.store->visited.end()}; }

TEST(CsvImport, RealisticListsGiveTheirReports) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(stations, "jp/kotorail_station.json");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(visited, "visited");
    const auto specs = dataset_stations(stations);
    const struct {
        const char* file;
        std::string report;
        size_t taken;
    } cases[] = {
        {"visited_utf8.csv",
         "【アプリ版】に取り込んだぬん\n"
         "読み込み 60 行\n"
         "取得済みにした: 58 駅 (うち新規 58 駅)\n"
         "\n"
         "見つからなかった 2 件:\n"
         "  幻ヶ丘中央、存在しない駅",
         58},
        {"visited_names_sjis.txt",
         "【アプリ版】に取り込んだぬん\n"
         "読み込み 40 行\n"
         "取得済みにした: 38 駅 (うち新規 38 駅)\n"
         "\n"
         "同名の駅が複数あって決められなかった 2 件:\n"
         "  京橋 -> 大阪府/東京都\n"
         "  大久保 -> 京都府/兵庫県/東京都/秋田県\n"
         "CSVに「都道府県」列を足すと自動で判別できるぬん。",
         38},
    };
    for (const auto& c : cases) {
        Window w(specs);
        w.dialogs.yes_no.push_back(true);  // more than 30 new stations: asked first
        import_file(w, visited / c.file);
        const auto* asked = w.dialogs.last("ask");
        ASSERT_NE(asked, nullptr) << c.file;
        EXPECT_EQ(asked->text, std::to_string(c.taken) + " 駅をまとめて取得済みにするぬん。いいぬん？");
        EXPECT_EQ(report(w), c.report) << c.file;
        EXPECT_EQ(w.store->visited.size(), c.taken) << c.file;
        EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 " + std::to_string(c.taken) + " / 9119 駅"))
            << w.status();
    }
}

TEST(CsvImport, MarksHitsRefreshesTheWindowAndReports) {
    Window w({
        {1, "府中", "東京都"},
        {2, "府中", "広島県"},
        {3, "大久保", "東京都", "おおくぼ"},
        {4, "山田", "三重県"},
        {5, "山田", "三重県"},
        {6, "押上（スカイツリー前）", "東京都"},
        {7, "吉祥寺", "東京都", "きちじょうじ"},
        {8, "渋谷", "東京都"},
        {9, "神田", "東京都"},
    });
    w.store->set_visited({9}, true);
    w.click("未取得のみ");
    w.settle();
    ASSERT_EQ(w.rows().size(), 8u);

    const auto file = write(w, "list.csv",
                            "駅名,都道府県\n"
                            "府中,東京都\n"
                            "府中,\n"
                            "きちじょうじ,\n"
                            "スカイツリー前,\n"
                            "渋谷,東京\n"  // misspelt: as if no prefecture were given
                            "山田,\n"
                            "神田,東京都\n"  // already taken: counted, not new
                            "存在しない駅,東京都\n");
    import_file(w, file);

    const auto* open = w.dialogs.last("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title, "取得済み駅のCSV/テキストを選ぶ（アプリ版に取り込むぬん）");
    EXPECT_EQ(open->text, "CSV / テキスト (*.csv *.txt);;すべて (*.*)");
    EXPECT_EQ(report(w),
              "【アプリ版】に取り込んだぬん\n"
              "読み込み 8 行\n"
              "取得済みにした: 7 駅 (うち新規 6 駅)\n"
              "\n"
              "同じ県内に同名の駅があったので、まとめて塗った 1 件:\n"
              "  山田(2件)\n"
              "\n"
              "同名の駅が複数あって決められなかった 1 件:\n"
              "  府中 -> 広島県/東京都\n"
              "CSVに「都道府県」列を足すと自動で判別できるぬん。\n"
              "\n"
              "見つからなかった 1 件:\n"
              "  存在しない駅");
    EXPECT_EQ(taken(w), (std::set<store::StationId>{1, 4, 5, 6, 7, 8, 9}));
    // refreshed as after marking: the list of stations not taken, the status line
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"大久保", "府中"}));
    EXPECT_EQ(w.status(), "[アプリ版]  全国 7 / 9 駅 (77.78%)   のこり 2 駅");
}

TEST(CsvImport, HeadersPlainListsAndEmptyFiles) {
    const std::string head = "【アプリ版】に取り込んだぬん\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string report;
        std::set<store::StationId> taken;
    } cases[] = {
        {"the later of 駅 and name", "駅,name\n東京,神田\n",
         head + "読み込み 1 行\n取得済みにした: 1 駅 (うち新規 1 駅)", {2}},
        {"Station is no header", "Station\n神田\n",
         head + "読み込み 2 行\n取得済みにした: 1 駅 (うち新規 1 駅)\n\n見つからなかった 1 件:\n  Station", {2}},
        {"cp932 names with blank lines", "\x90_\x93" "c\r\n\r\n   \r\n\x93\x8C\x8B\x9E\x89w\r\n",
         head + "読み込み 2 行\n取得済みにした: 2 駅 (うち新規 2 駅)", {1, 2}},
        {"an empty file", "", head + "読み込み 0 行\n取得済みにした: 0 駅 (うち新規 0 駅)", {}},
        {"blank lines only", "\r\n \r\n\u3000\r\n", head + "読み込み 0 行\n取得済みにした: 0 駅 (うち新規 0 駅)", {}},
    };
    for (const auto& c : cases) {
        Window w({{1, "東京"}, {2, "神田"}});
        import_file(w, write(w, "in.txt", c.bytes));
        EXPECT_EQ(report(w), c.report) << c.what;
        EXPECT_EQ(taken(w), c.taken) << c.what;
    }
}

TEST(CsvImport, FilesThatCannotBeReadChangeNothing) {
    Window w({{1, "東京"}});
    const std::string status = w.status();

    w.choose({"ファイル"}, "CSVから取得済みを取り込む...");  // cancelled
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].kind, "open");

    import_file(w, write(w, "bad.csv", "\x82\xA0\x82"));
    const auto* error = w.dialogs.last("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title, "エラー");
    EXPECT_EQ(error->text, "文字コードが読めなかったぬん(UTF-8かShift_JISで保存してほしいぬん)");

    import_file(w, w.folder.dir / "missing.csv");
    error = w.dialogs.last("error");
    EXPECT_EQ(error->title, "ぴたまる");
    EXPECT_TRUE(error->text.starts_with("ファイルを読めなかったぬん。\n")) << error->text;
    EXPECT_NE(error->text.find("missing.csv"), std::string::npos);

    EXPECT_EQ(w.dialogs.last("info"), nullptr);
    EXPECT_TRUE(w.store->visited.empty());
    EXPECT_EQ(w.status(), status);
}

// Stations st1 .. stN of one prefecture.
std::vector<Spec> numbered_stations(int n) {
    std::vector<Spec> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, "st" + std::to_string(i), "東京都"});
    return out;
}

std::string numbered_list(int from, int to) {
    std::string out = "駅名\n";
    for (int i = from; i <= to; ++i) out += "st" + std::to_string(i) + "\n";
    return out;
}

TEST(CsvImport, AsksBeforeMarkingMoreThan30NewStations) {
    Window w(numbered_stations(70));
    const auto list = write(w, "31.csv", numbered_list(1, 31) + "st1\nst2\n");  // named twice: counted once

    import_file(w, list);  // answered no
    const auto* asked = w.dialogs.last("ask");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, "確認");
    EXPECT_EQ(asked->text, "31 駅をまとめて取得済みにするぬん。いいぬん？");
    EXPECT_EQ(w.dialogs.defaults.back(), Dialogs::Default::yes);  // marking removes nothing
    EXPECT_TRUE(w.store->visited.empty());
    EXPECT_EQ(w.dialogs.last("info"), nullptr);
    EXPECT_EQ(w.hint(), "CSVの取り込みをやめたぬん（何も塗っていないぬん）");

    w.dialogs.yes_no.push_back(true);
    import_file(w, list);
    EXPECT_EQ(w.store->visited.size(), 31u);
    EXPECT_TRUE(report(w).starts_with("【アプリ版】に取り込んだぬん\n読み込み 33 行\n")) << report(w);

    // Those already taken are not new: 30 new stations among 61 are marked without a question.
    const size_t questions = w.dialogs.defaults.size();
    import_file(w, write(w, "61.csv", numbered_list(1, 61)));
    EXPECT_EQ(w.dialogs.defaults.size(), questions);
    EXPECT_EQ(w.store->visited.size(), 61u);
}

TEST(CsvImport, AStrayQuoteIsToldAndTheLinesAfterItAreMarked) {
    Window w(numbered_stations(3));
    import_file(w, write(w, "odd.csv", "駅名\n\"st1\nst2\nst3\n"));
    EXPECT_EQ(report(w),
              "【アプリ版】に取り込んだぬん\n"
              "読み込み 3 行\n"
              "取得済みにした: 3 駅 (うち新規 3 駅)\n"
              "\n"
              "「\"」が閉じていない行があった 1 件（その行の終わりまでを読んだぬん）:\n"
              "  2 行目");
    EXPECT_EQ(taken(w), (std::set<store::StationId>{1, 2, 3}));
}

TEST(CsvImport, AListPastItsSizeIsRefusedBeforeReading) {
    const struct {
        std::uintmax_t size;
        const char* told;
    } cases[] = {
        {VISITED_LIST_MAX_BYTES + 1, "（65 MB。読めるのは 64 MB までぬん）"},
        {(std::uintmax_t{2} << 30) + (1 << 20), "（2,049 MB。読めるのは 64 MB までぬん）"},  // 32-bit sizes wrapped here
    };
    for (const auto& c : cases) {
        Window w({{1, "東京"}});
        // Sparse: the file takes no room, and the refusal reads none of it.
        const auto file = write(w, "big.csv", "東京\n");
        std::filesystem::resize_file(file, c.size);
        import_file(w, file);
        const auto* error = w.dialogs.last("error");
        ASSERT_NE(error, nullptr) << c.size;
        EXPECT_EQ(error->title, "ぴたまる");
        EXPECT_TRUE(error->text.starts_with(std::string("ファイルが大きすぎて取得済み駅のリストとして読めないぬん") + c.told))
            << error->text;
        EXPECT_NE(error->text.find("big.csv"), std::string::npos);
        EXPECT_EQ(w.dialogs.last("info"), nullptr);
        EXPECT_TRUE(w.store->visited.empty());
    }
}

TEST(CsvExport, WritesTakenStationsAndReadsBackIntoTheOtherEdition) {
    Window w({
        {1, "東京", "東京都", "", 0, "", {{"JR東日本", "山手線"}, {"JR東日本", "中央線"}}},
        {100, "新宿"},
        {3, "府中", "東京都"},
        {5, "府中", "東京都"},
        {6, "府中", "広島県"},
        {4, "札幌", "北海道"},
        {7, "A,\"B\""},
    });
    const auto out = w.folder.dir / "out.csv";

    // nothing taken: the header alone
    w.dialogs.paths.push_back(out.string());
    w.choose({"ファイル"}, "取得済みをCSVに書き出す...");
    const auto* save = w.dialogs.last("save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->title, "取得済み駅の書き出し先（アプリ版）");
    EXPECT_EQ(save->default_name, "kotorail_visited_app.csv");
    EXPECT_EQ(save->default_suffix, ".csv");
    EXPECT_EQ(save->text, "CSV (*.csv)");
    EXPECT_EQ(core::read_file(out), EXPORT_HEADER);
    ASSERT_NE(w.dialogs.last("info"), nullptr);
    EXPECT_EQ(w.dialogs.last("info")->title, "書き出し");
    EXPECT_EQ(w.dialogs.last("info")->text, "0 駅を書き出したぬん。\n" + out.string());

    w.store->set_visited({1, 100, 3, 4, 7}, true);
    w.dialogs.paths.push_back(out.string());
    w.choose({"ファイル"}, "取得済みをCSVに書き出す...");
    EXPECT_EQ(core::read_file(out), EXPORT_HEADER +
                                        "札幌,北海道,,35.04,139.0\r\n"
                                        "\"A,\"\"B\"\"\",東京都,,35.07,139.0\r\n"
                                        "府中,東京都,,35.03,139.0\r\n"
                                        "新宿,東京都,,35.0,139.0\r\n"
                                        "東京,東京都,山手線/中央線,35.01,139.0\r\n");
    EXPECT_EQ(w.dialogs.last("info")->text, "5 駅を書き出したぬん。\n" + out.string());

    // into the other edition: every exported station, and the other 府中 of 東京都 with it
    w.click("ソラポ版");
    w.settle();
    ASSERT_EQ(w.store->edition, "sorapo");
    import_file(w, out);
    EXPECT_EQ(report(w),
              "【ソラポ版】に取り込んだぬん\n"
              "読み込み 5 行\n"
              "取得済みにした: 6 駅 (うち新規 6 駅)\n"
              "\n"
              "同じ県内に同名の駅があったので、まとめて塗った 1 件:\n"
              "  府中(2件)");
    EXPECT_EQ(taken(w), (std::set<store::StationId>{1, 3, 4, 5, 7, 100}));
    EXPECT_EQ(w.label("edition_info"), "アプリ版 5  ソラポ版 6");

    w.choose({"ファイル"}, "取得済みをCSVに書き出す...");  // cancelled
    EXPECT_EQ(w.dialogs.last("save")->default_name, "kotorail_visited_sorapo.csv");
    EXPECT_EQ(w.dialogs.last("save")->title, "取得済み駅の書き出し先（ソラポ版）");
}

TEST(CsvExport, ATargetThatCannotBeWrittenShowsTheReason) {
    Window w({{1, "東京"}});
    w.store->set_visited({1}, true);
    const auto target = w.folder.dir / "no_such_folder" / "out.csv";
    w.dialogs.paths.push_back(target.string());
    w.choose({"ファイル"}, "取得済みをCSVに書き出す...");
    const auto* error = w.dialogs.last("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title, "ぴたまる");
    EXPECT_TRUE(error->text.starts_with("ファイルに書き出せなかったぬん。\n")) << error->text;
    EXPECT_EQ(w.dialogs.last("info"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The map saved as a picture.

struct Picture {
    QImage image;
    const test::ScriptedDialogs::Shown* dialog;
};

// Saves the map through the menu, choosing the dialog's filter `size` (0 canvas, 1 twice).
Picture save_picture(Window& w, const std::filesystem::path& file, int size) {
    w.dialogs.paths.push_back(file.string());
    w.dialogs.filters.push_back(size);
    w.choose({"ファイル"}, "地図を画像で保存...");
    return {QImage(QString::fromStdString(file.string())), w.dialogs.last("save")};
}

// Where two pictures of one size differ: the bounding box of the differing pixels.
QRect differing(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) | 0xFF000000) != (b.pixel(x, y) | 0xFF000000)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(MapPicture, CanvasSizeMatchesTheFrameOutsideTheCaption) {
    Window w({{1, "東京"}, {2, "新宿"}, {3, "府中", "東京都"}});
    w.store->set_visited({1}, true);
    ASSERT_TRUE(test::run_timers_due_within(150));  // past the start's render request at 120 ms
    w.map().focus_station(*w.store->by_id.at(1), 10.0);  // labels, a selection ring, land
    // Until two frames drawn one after the other are the same: the window has taken in all it
    // was told (on a busy machine the last of it can come in after the first frame).
    QImage frame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            w.map().schedule();
            if (!QTest::qWaitFor([&] { return !w.map().pending(); }, 10000)) return false;
            const QImage drawn = w.map().frame().copy();
            return std::exchange(frame, drawn) == drawn;
        },
        30000));
    const int renders = w.map().render_count();
    const auto [cw, ch] = w.map().size();
    const auto file = w.folder.dir / "map.png";

    const Picture p = save_picture(w, file, 0);
    ASSERT_NE(p.dialog, nullptr);
    const QDate d = QDate::currentDate();
    EXPECT_EQ(p.dialog->title, "地図を画像で保存");
    EXPECT_EQ(p.dialog->default_name, QString::asprintf("pitamaru_app_%04d-%02d-%02d.png", d.year(), d.month(), d.day()).toStdString());
    EXPECT_EQ(p.dialog->default_suffix, ".png");
    auto size = [](int a, int b) { return std::to_string(a) + "×" + std::to_string(b); };
    EXPECT_EQ(p.dialog->text,
              "PNG 画面と同じ大きさ " + size(cw, ch) + " (*.png);;PNG 2倍の大きさ " + size(2 * cw, 2 * ch) + " (*.png)");
    ASSERT_FALSE(p.image.isNull());
    EXPECT_EQ(p.image.size(), QSize(cw, ch));
    EXPECT_EQ(w.hint(), "地図を画像にしたぬん（" + size(cw, ch) + "）: " + file.string());

    // the same frame but for the caption: a box at the bottom, centred
    const QRect caption = differing(p.image.convertToFormat(QImage::Format_RGB32), frame);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_EQ(caption.bottom(), ch - 10);
    EXPECT_LE(caption.height(), 30);
    EXPECT_NEAR(caption.center().x(), cw / 2.0, 2.0);
    EXPECT_EQ(p.image.pixel(caption.center().x(), caption.top() + 2) | 0xFF000000, map::C_LEGEND_FILL);
    // the window's picture stays
    EXPECT_EQ(w.map().render_count(), renders);
    EXPECT_EQ(w.map().frame(), frame);
}

TEST(MapPicture, TwiceTheCanvasAndCancelled) {
    Window w({{1, "東京"}, {2, "新宿"}});
    const auto [cw, ch] = w.map().size();
    const auto file = w.folder.dir / "big.png";
    const Picture p = save_picture(w, file, 1);
    EXPECT_EQ(p.image.size(), QSize(2 * cw, 2 * ch));
    // the caption box has its edge 20 pixels above the bottom, the legend's margin doubled
    EXPECT_EQ(p.image.pixel(cw, 2 * ch - 20) | 0xFF000000, map::C_LEGEND_EDGE);
    // the map twice as large about the same centre: the station's dot where its position doubles
    const map::View v = w.map().view();
    const auto& s = *w.store->by_id.at(1);
    const QPoint dot(static_cast<int>(2 * v.screen_x(s.wx, v._wp())), static_cast<int>(2 * v.screen_y(s.wy, v._wp())));
    EXPECT_EQ(p.image.pixel(dot) | 0xFF000000, map::C_UNVISITED_HI);

    // cancelled: nothing written, the hint stays
    const std::string hint = w.hint();
    std::filesystem::remove(file);
    w.choose({"ファイル"}, "地図を画像で保存...");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(w.hint(), hint);
}

TEST(MapPicture, ATargetThatCannotBeWrittenShowsTheReason) {
    Window w({{1, "東京"}});
    const auto target = w.folder.dir / "no_such_folder" / "map.png";
    save_picture(w, target, 0);
    const auto* error = w.dialogs.last("error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.starts_with("ファイルに書き出せなかったぬん。\n")) << error->text;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The prefecture window.

std::vector<QWidget*> pref_windows(const Window& w) {
    std::vector<QWidget*> out;
    for (QWidget* c : w.app->findChildren<QWidget*>("pref_stats", Qt::FindDirectChildrenOnly)) out.push_back(c);
    return out;
}

QTreeWidget* table_of(QWidget* window) { return window->findChild<QTreeWidget*>("pref_table"); }

using test::cells;

std::vector<std::string> shown_prefs(QTreeWidget* t) {
    std::vector<std::string> out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) out.push_back(t->topLevelItem(i)->text(0).toStdString());
    return out;
}

void click_heading(Window& w, QTreeWidget* t, int column) {
    QHeaderView* h = t->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    w.settle();
}

QPushButton* button(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// 北海道: all taken; 青森県: three closed, none taken; 宮城県: six of seven left; two stations
// without a prefecture of the list.
std::vector<Spec> pref_stations() {
    std::vector<Spec> out = {{1, "札幌", "北海道"}, {2, "函館", "北海道"}};
    for (int i = 0; i < 3; ++i) out.push_back({10 + i, "青森" + std::to_string(i), "青森県", "", 1});
    for (int i = 0; i < 7; ++i) out.push_back({20 + i, "仙台" + std::to_string(i), "宮城県"});
    out.push_back({30, "どこか", ""});
    out.push_back({31, "渋谷", "東京"});
    return out;
}

TEST(PrefWindow, ShowsRowsColoursAndTotalsOfTheMomentItOpens) {
    Window w(pref_stations());
    w.store->set_visited({1, 2, 20, 30, 31}, true);
    w.choose({"表示"}, "都道府県別の達成ぐあい...");
    w.settle();
    ASSERT_EQ(pref_windows(w).size(), 1u);
    QWidget* window = pref_windows(w).front();
    EXPECT_EQ(window->windowTitle().toStdString(), "都道府県別の達成ぐあい - アプリ版");
    // 640 x 780, or less on a smaller screen
    const QSize room = window->screen()->availableGeometry().size() - QSize(40, 80);
    EXPECT_EQ(window->size(), QSize(640, 780).boundedTo(room));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowModality(), Qt::NonModal);

    QTreeWidget* t = table_of(window);
    ASSERT_NE(t, nullptr);
    const QStringList headings = {"都道府県", "取得", "駅数", "達成率", "のこり", "廃駅", ""};
    const int widths[] = {92, 52, 52, 64, 56, 66};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(t->headerItem()->text(c), headings[c]);
        const bool right = c >= 1 && c <= 5;
        EXPECT_EQ(t->topLevelItem(0)->textAlignment(c) & Qt::AlignHorizontal_Mask,
                  right ? Qt::AlignRight : Qt::AlignLeft);
        if (c < 6) {
            EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
        }
    }
    EXPECT_EQ(cells(t), (std::vector<std::vector<std::string>>{
                            {"北海道", "2", "2", "100.0%", "0", "-", "████████████"},
                            {"青森県", "0", "3", "0.0%", "3", "0/3", "░░░░░░░░░░░░"},
                            {"宮城県", "1", "7", "14.3%", "6", "-", "██░░░░░░░░░░"},
                        }));
    // done and near rows in their colours, in every cell; others in the list's own colour
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(t->topLevelItem(0)->foreground(c).color(), QColor("#7fd88f"));
        EXPECT_EQ(t->topLevelItem(1)->foreground(c).color(), QColor("#ffd08a"));
        EXPECT_EQ(t->topLevelItem(2)->foreground(c).style(), Qt::NoBrush);
    }
    const auto* totals = window->findChild<QLabel*>("pref_totals");
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->text().toStdString(), "全国 3 / 12 駅 (25.00%)   のこり 9 駅");
    bool hint = false;
    for (QLabel* l : window->findChildren<QLabel*>())
        hint |= l->text() == "見出しをクリックで並べ替え / 行をダブルクリックでその県にしぼりこみ";
    EXPECT_TRUE(hint);

    // only the bar column takes a wider window
    const int bar = t->columnWidth(6);
    window->resize(840, 780);
    w.settle();
    EXPECT_GT(t->columnWidth(6), bar + 150);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(t->columnWidth(c), widths[c]);

    // a later change leaves this window as it was; a new window shows it
    w.store->set_visited({10}, true);
    w.choose({"表示"}, "都道府県別の達成ぐあい...");
    w.settle();
    ASSERT_EQ(pref_windows(w).size(), 2u);
    EXPECT_EQ(cells(t)[1][5], "0/3");
    EXPECT_EQ(totals->text().toStdString(), "全国 3 / 12 駅 (25.00%)   のこり 9 駅");
    QWidget* second = pref_windows(w).back() == window ? pref_windows(w).front() : pref_windows(w).back();
    EXPECT_EQ(cells(table_of(second))[1][5], "1/3");

    button(window, "閉じる")->click();
    w.settle();
    EXPECT_EQ(pref_windows(w).size(), 1u);
}

TEST(PrefWindow, AStoreWithoutStationsGivesAnEmptyTable) {
    Window w({});
    w.choose({"表示"}, "都道府県別の達成ぐあい...");
    w.settle();
    ASSERT_EQ(pref_windows(w).size(), 1u);
    EXPECT_EQ(table_of(pref_windows(w).front())->topLevelItemCount(), 0);
    EXPECT_EQ(pref_windows(w).front()->findChild<QLabel*>("pref_totals")->text().toStdString(),
              "全国 0 / 0 駅 (0.00%)   のこり 0 駅");
}

TEST(PrefWindow, HeadingClicksSortAndADoubleClickNarrowsTheMainWindow) {
    auto stations = pref_stations();
    for (int i = 0; i < 3; ++i) stations.push_back({40 + i, "那覇" + std::to_string(i), "沖縄県"});  // 3 left, as 青森県
    Window w(stations);
    w.choose({"表示"}, "都道府県別の達成ぐあい...");
    w.settle();
    QWidget* window = pref_windows(w).front();
    QTreeWidget* t = table_of(window);

    const struct {
        int column;
        std::vector<std::string> shown;
    } clicks[] = {
        {4, {"宮城県", "青森県", "沖縄県", "北海道"}},  // のこり: most first, ties in prefecture order
        {4, {"北海道", "青森県", "沖縄県", "宮城県"}},  // again: fewest first
        {0, {"北海道", "宮城県", "沖縄県", "青森県"}},  // 都道府県: by code point
        {5, {"青森県", "北海道", "宮城県", "沖縄県"}},  // 廃駅: by closed stations
    };
    for (const auto& c : clicks) {
        click_heading(w, t, c.column);
        EXPECT_EQ(shown_prefs(t), c.shown) << c.column;
    }

    QTreeWidgetItem* aomori = t->topLevelItem(0);
    // as the system sends a double-click: press, release, double-click, release
    const QPoint at = t->visualItemRect(aomori).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at);
    w.settle();
    EXPECT_EQ(w.choices("pref")->currentText().toStdString(), "青森県");
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"青森0", "青森1", "青森2"}));
    EXPECT_EQ(w.label("count_line"), "該当 3 駅");
}

TEST(PrefWindow, ExportsInPrefectureOrderWhateverTheSort) {
    Window w(pref_stations());
    w.store->set_visited({1, 2, 20}, true);
    w.choose({"表示"}, "都道府県別の達成ぐあい...");
    w.settle();
    QWidget* window = pref_windows(w).front();
    click_heading(w, table_of(window), 4);
    ASSERT_EQ(shown_prefs(table_of(window)).front(), "宮城県");

    const auto out = w.folder.dir / "prefs.csv";
    w.dialogs.paths.push_back(out.string());
    button(window, "CSVに書き出す")->click();
    const auto* save = w.dialogs.last("save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->title, "都道府県別の集計を書き出す");
    EXPECT_EQ(save->default_name, "kotorail_pref_stats.csv");
    EXPECT_EQ(save->default_suffix, ".csv");
    EXPECT_EQ(save->text, "CSV (*.csv)");
    EXPECT_EQ(core::read_file(out), BOM +
                                        "都道府県,取得,駅数,達成率,のこり,廃駅取得,廃駅数\r\n"
                                        "北海道,2,2,100.0,0,0,0\r\n"
                                        "青森県,0,3,0.0,3,0,3\r\n"
                                        "宮城県,1,7,14.3,6,0,0\r\n"
                                        "合計,3,12,25.0,9\r\n");
    ASSERT_NE(w.dialogs.last("info"), nullptr);
    EXPECT_EQ(w.dialogs.last("info")->title, "書き出し");
    EXPECT_EQ(w.dialogs.last("info")->text, "書き出したぬん。\n" + out.string());

    w.dialogs.paths.push_back((w.folder.dir / "no_such_folder" / "prefs.csv").string());
    button(window, "CSVに書き出す")->click();
    const auto* error = w.dialogs.last("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title, "ぴたまる");
    EXPECT_TRUE(error->text.starts_with("ファイルに書き出せなかったぬん。\n")) << error->text;
}

// Two companies' 中央線 and a line of one company only, in two prefectures.
std::vector<Spec> line_stations() {
    return {
        {1, "新宿", "東京都", "", 0, "", {{"JR東日本", "中央線"}, {"JR東日本", "山手線"}}, {"JR東日本"}},
        {2, "代々木", "東京都", "", 0, "", {{"JR東日本", "山手線"}}, {"JR東日本"}},
        {3, "八王子", "東京都", "", 0, "", {{"JR東日本", "中央線"}}, {"JR東日本"}},
        {4, "大月", "山梨県", "", 0, "", {{"JR東日本", "中央線"}}, {"JR東日本"}},
        {5, "金山", "愛知県", "", 0, "", {{"JR東海", "中央線"}}, {"JR東海"}},
    };
}

TEST(LineWindow, NarrowsByPrefectureAndADoubleClickNarrowsTheMainWindowToTheLine) {
    Window w(line_stations());
    w.store->set_visited({1, 2}, true);
    w.choose({"表示"}, "路線ごとの進み具合...");
    QWidget* window = test::windows_named(*w.app, "line_stats").front();
    EXPECT_EQ(window->windowTitle().toStdString(), "路線ごとの進み具合 - アプリ版");
    auto* t = window->findChild<QTreeWidget*>("line_table");
    EXPECT_EQ(cells(t), (std::vector<std::vector<std::string>>{
                            {"JR東日本", "中央線", "1", "3", "33.3%", "████░░░░░░░░"},
                            {"JR東日本", "山手線", "2", "2", "100.0%", "████████████"},
                            {"JR東海", "中央線", "0", "1", "0.0%", "░░░░░░░░░░░░"},
                        }));
    EXPECT_EQ(t->topLevelItem(1)->foreground(0).color(), QColor("#7fd88f"));
    EXPECT_EQ(window->findChild<QLabel*>("line_totals")->text().toStdString(), "3 路線のうち 1 路線を取りきったぬん");

    auto* pref = window->findChild<QComboBox*>("line_pref");
    pref->setCurrentIndex(pref->findText("東京都"));
    emit pref->activated(pref->currentIndex());
    w.settle();
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(cells(t)[0][3], "2");

    // 中央線 of JR東日本 in 東京都, as choosing the three in the panel's lists does
    const QPoint at = t->visualItemRect(t->topLevelItem(0)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    w.settle();
    EXPECT_EQ(w.choices("pref")->currentText().toStdString(), "東京都");
    EXPECT_EQ(w.choices("operator")->currentText().toStdString(), "JR東日本");
    EXPECT_EQ(w.choices("line")->currentText().toStdString(), "中央線");
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"八王子", "新宿"}));

    // every prefecture again: the line of two companies shows only JR東海's stations
    pref->setCurrentIndex(0);
    emit pref->activated(0);
    w.settle();
    t->setCurrentItem(t->topLevelItem(2));
    emit t->itemDoubleClicked(t->topLevelItem(2), 0);
    w.settle();
    EXPECT_EQ(w.choices("pref")->currentText().toStdString(), "(すべて)");
    EXPECT_EQ(w.choices("operator")->currentText().toStdString(), "JR東海");
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"金山"}));

    const auto out = w.folder.dir / "lines.csv";
    w.dialogs.paths.push_back(out.string());
    button(window, "CSVに書き出す")->click();
    EXPECT_EQ(w.dialogs.last("save")->default_name, "kotorail_line_stats.csv");
    EXPECT_TRUE(core::read_file(out).starts_with(BOM + "事業者,路線,取得,全駅,率\r\nJR東日本,中央線,1,3,33.3\r\n"));
}

}  // namespace
}  // namespace pitamaru::ui
