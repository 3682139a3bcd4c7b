// Taken stations in from a CSV or text file that names them, and out to a CSV file.
#include <exception>
#include <filesystem>

#include "core/app.hpp"
#include "core/paths.hpp"
#include "ui/app.hpp"
#include "ui/visited_csv.hpp"

namespace pitamaru::ui {

namespace {

// An edition without a name gives an empty label, so the titles built from it still work.
std::string _edition_label(const store::Store& store) {
    return std::string(store::edition_name(store.edition).value_or(""));
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> App::_read_rows(const std::string& path) {
    const auto bytes = read_file_or_tell(dialogs_, core::path_from_utf8(path));
    // No box is raised from here for an unreadable file, unlike undecodable bytes below. A file
    // that decodes to no rows is not a failure: it comes back as an empty vector, not as nullopt.
    if (!bytes) return std::nullopt;
    auto rows = parse_visited_rows(*bytes);
    if (!rows) dialogs_.error(std::string(DECODE_FAILED_TITLE), std::string(DECODE_FAILED));
    return rows;
}

void App::_import_csv() {
    const std::string label = _edition_label(store_);
    const auto path = dialogs_.open_file(import_title(label), std::string(IMPORT_FILTERS));
    if (!path) return;
    const auto rows = _read_rows(*path);
    if (!rows) return;

    // Every station is a candidate, whatever the list's filter shows.
    const RowMatches found = match_rows(*rows, name_index(store_.stations));
    int new_count = 0;
    try {
        // The change runs inside record so that the import is one undo step. The lambda writes the
        // count of set_visited into new_count by reference, for the report below.
        history_.record(store_, "CSVの取り込み", found.hits, [&] { new_count = store_.set_visited(found.hits, true); });
    } catch (const store::StoreError& e) {
        _show_error(e);
        // Leaving here keeps a failed import from refreshing the window and reporting success.
        return;
    }
    _after_change(found.hits);
    dialogs_.info(std::string(REPORT_TITLE), import_report(label, rows->size(), found, new_count));
}

void App::_export_csv() {
    const auto path = dialogs_.save_file(export_title(_edition_label(store_)), export_name(store_.edition), ".csv",
                                        std::string(EXPORT_FILTERS));
    if (!path) return;
    // Taken from the whole station table, so the panel's filters do not narrow the export.
    const auto taken = taken_stations(store_.stations, store_.visited);
    const std::filesystem::path target = core::path_from_utf8(*path);
    if (!write_file_or_tell(dialogs_, target, visited_csv(taken))) return;
    std::error_code ec;
    // The absolute path is only for the message, as the file is already written; if it cannot be
    // worked out, the chosen path is shown.
    const std::filesystem::path full = std::filesystem::absolute(target, ec);
    dialogs_.info(std::string(EXPORT_DONE_TITLE), export_done(taken.size(), core::path_to_utf8(ec ? target : full)));
}

}  // namespace pitamaru::ui
