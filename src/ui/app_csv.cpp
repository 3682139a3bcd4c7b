// Taken stations in from a CSV or text file that names them, and out to a CSV file.
#include <exception>
#include <filesystem>

#include "core/app.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "ui/app.hpp"
#include "ui/visited_csv.hpp"

namespace pitamaru::ui {

namespace {

std::string _edition_label(const store::Store& store) {
    return std::string(store::edition_name(store.edition).value_or(""));
}

// A file that cannot be opened or written ends the command with its reason; nothing changes.
constexpr std::string_view READ_FAILED = "ファイルを読めなかったぬん。\n";
constexpr std::string_view WRITE_FAILED = "ファイルに書き出せなかったぬん。\n";

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> App::_read_rows(const std::string& path) {
    std::string bytes;
    try {
        bytes = core::read_file(core::path_from_utf8(path));
    } catch (const core::FileError& e) {
        dialogs.error(std::string(core::APP_NAME), std::string(READ_FAILED) + e.what());
        return std::nullopt;
    }
    auto rows = parse_visited_rows(bytes);
    if (!rows) dialogs.error(std::string(DECODE_FAILED_TITLE), std::string(DECODE_FAILED));
    return rows;
}

void App::import_csv() {
    const std::string label = _edition_label(store);
    const auto path = dialogs.open_file(import_title(label), std::string(IMPORT_FILTERS));
    if (!path) return;
    const auto rows = _read_rows(*path);
    if (!rows) return;

    // Every station is a candidate, whatever the list's filter shows.
    const RowMatches found = match_rows(*rows, name_index(store.stations));
    int new_count = 0;
    try {
        new_count = store.set_visited(found.hits, true);
    } catch (const store::StoreError& e) {
        _show_error(e);
        return;
    }
    after_change(found.hits);
    dialogs.info(std::string(REPORT_TITLE), import_report(label, rows->size(), found, new_count));
}

void App::export_csv() {
    const auto path = dialogs.save_file(export_title(_edition_label(store)), export_name(store.edition), ".csv",
                                        std::string(EXPORT_FILTERS));
    if (!path) return;
    const auto taken = taken_stations(store.stations, store.visited);
    const std::filesystem::path target = core::path_from_utf8(*path);
    try {
        core::write_file_atomic(target, visited_csv(taken));
    } catch (const core::FileError& e) {
        dialogs.error(std::string(core::APP_NAME), std::string(WRITE_FAILED) + e.what());
        return;
    }
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(target, ec);
    dialogs.info(std::string(EXPORT_DONE_TITLE), export_done(taken.size(), core::path_to_utf8(ec ? target : full)));
}

}  // namespace pitamaru::ui
