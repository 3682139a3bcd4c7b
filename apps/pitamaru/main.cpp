// The program: finds its data folder (or hands over to the program already on it), builds the
// station data at the first start, opens the record store (offering a backup in place of a
// damaged one) and shows the main window until it is closed.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bootstrap/bootstrap.hpp"
#include "core/app.hpp"
#include "core/command_line.hpp"
#include "core/display_check.hpp"
#include "core/folder_check.hpp"
#include "core/paths.hpp"
#include "net/http_client.hpp"
#include "store/master_file.hpp"
#include "store/store.hpp"
#include "store/update_journal.hpp"
#include "ui/app.hpp"
#include "ui/dialogs.hpp"
#include "ui/recovery.hpp"
#include "ui/single_instance.hpp"
#include "ui/status_texts.hpp"
#include "look/style.hpp"
#include "look/translations.hpp"
#include "start_trace.hpp"

namespace {

using namespace pitamaru;

constexpr core::Takes TAKES{.data = true, .toolkit = true};

constexpr std::string_view ABOUT =
    "使い方: pitamaru [--data フォルダ]\n"
    "駅の取得記録を地図で見るぬん。デスクトップの画面が要るぬん。\n"
    "\n"
    "  --data フォルダ  記録と駅データをこのフォルダに置くぬん（PITAMARU_DATA と同じ）\n"
    "  -platform など   Qt のオプションは Qt に渡すぬん\n"
    "  --help           この説明を出して終わるぬん\n"
    "  --version        版を出して終わるぬん\n";

// The data folder as the toolkit reads the command line, in Unicode on every system: argv is in the
// ANSI code page on Windows, where a Japanese folder name would not survive it.
void _use_data_folder(const std::filesystem::path& as_given) {
    std::vector<std::string> words;
    for (const QString& a : QCoreApplication::arguments()) words.push_back(a.toStdString());
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    const core::CommandLine unicode = core::parse_command_line(static_cast<int>(args.size()), args.data(), TAKES);
    core::use_data_dir(unicode.data.value_or(as_given));
}

void _set_up_look(QApplication& app) {
    QApplication::setWindowIcon(QIcon(":/pitamaru.png"));
    QApplication::setDesktopFileName("pitamaru");
    look::apply_style(app);
    look::use_japanese_toolkit_texts(app);
}

// The folder for this program alone, or the status to end with: 0 when the program already on it
// was asked to come forward.
std::optional<int> _claim_folder(ui::SingleInstance& instance, ui::QtDialogs& dialogs,
                                 const std::function<int(const std::string&)>& stop) {
    switch (instance.claim()) {
    case ui::SingleInstance::FIRST:
        return std::nullopt;
    case ui::SingleInstance::SIGNALLED:
        return 0;
    case ui::SingleInstance::UNREACHABLE:
        dialogs.info(std::string(core::APP_NAME), std::string(ui::ALREADY_RUNNING));
        return 1;
    case ui::SingleInstance::BLOCKED:
        return stop(instance.blocked_text());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pitamaru;
    StartTrace trace;
    trace.mark("main");
    // Answered before any window or display is needed.
    const core::CommandLine line = core::parse_command_line(argc, argv, TAKES);
    if (const auto status = core::answer_command_line(line, "pitamaru", ABOUT)) return *status;
    // Without a screen the toolkit aborts with advice to reinstall it; say what is missing instead.
    if (const auto missing = core::no_display_text(line)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    core::declare_dpi_aware();
    QApplication app(argc, argv);
    trace.mark("toolkit");
    if (line.data) _use_data_folder(*line.data);
    _set_up_look(app);
    trace.mark("look");
    ui::QtDialogs dialogs;
    // Told on the error output too: a start from a terminal or a script sees why it ended.
    const auto stop = [&dialogs](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        dialogs.error(std::string(core::APP_NAME), text);
        return 1;
    };
    const core::Paths paths = core::Paths::in(core::data_dir());
    // Before anything touches the folder: a read-only one would only fail at the first mark.
    if (const auto problem = core::data_folder_problem(paths)) return stop(*problem);
    // Two windows on one record database would overwrite each other's changes.
    ui::SingleInstance instance(paths.DATA);
    if (const auto status = _claim_folder(instance, dialogs, stop)) return *status;
    // Made before, so destroyed after, everything that downloads through it: the first-run worker
    // and the tile workers are joined by their owners.
    net::CurlHttpClient http;

    const auto show_error = [&](const std::string& title, const std::string& text) { dialogs.error(title, text); };
    const auto tell = [&](const std::string& title, const std::string& text) { dialogs.info(title, text); };
    const auto pick_folder = [&](const std::string& title) { return dialogs.open_folder(title); };
    const bootstrap::Job first_run = bootstrap::fetch_and_build(http);
    // A station master that cannot even be looked at is left to the store, which says so; a
    // station data update cut short may have stations.json aside, and the store's open puts it back.
    std::error_code looked;
    if (!std::filesystem::exists(paths.STATIONS_JSON, looked) && !looked && !store::has_update_journal(paths.DATA) &&
        !bootstrap::bootstrap_stations(paths, first_run, bootstrap::check_dataset(http), show_error, pick_folder))
        return 1;

    trace.mark("folder");
    if (!ui::recover_damaged_database(paths, dialogs)) return 1;
    store::Store store(paths);
    try {
        // A station master that cannot be read is made again from the dataset instead of ending.
        const auto master_reads = [&] { return store::master_reads(paths.STATIONS_JSON); };
        if (!bootstrap::open_mending_master(paths, [&] { store.open(); }, master_reads, first_run,
                                            bootstrap::check_dataset(http), show_error, tell, pick_folder))
            return 1;
    } catch (const std::exception& e) {
        // No main window without the record store; say why, and what to do, before ending.
        return stop(ui::store_error_text(e, "ぴたまるを始められなかったぬん。"));
    }

    trace.mark("store");
    ui::App window(store, dialogs, &http);
    trace.mark("window");
    dialogs.set_owner(&window);
    instance.on_activate([&window] { ui::bring_to_front(&window); });
    trace.watch(window);
    window.show();
    trace.mark("shown");
    return app.exec();
}
