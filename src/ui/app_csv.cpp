// Taken stations in from a CSV or text file that names them, and out to a CSV file.
#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/paths.hpp"
#include "ui/app.hpp"
#include "ui/status_texts.hpp"
#include "ui/visited_csv.hpp"

namespace pitamaru::ui {

namespace {

// An edition without a name gives an empty label, so the titles built from it still work.
std::string _edition_label(const store::Store& store) {
    return std::string(store::edition_name(store.edition).value_or(""));
}

}  // namespace

std::optional<VisitedList> App::_read_rows(const std::string& path) {
    const auto bytes = read_file_or_tell(dialogs_, core::path_from_utf8(path), VISITED_LIST_MAX_BYTES,
                                         VISITED_LIST_KIND);
    if (!bytes) return std::nullopt;
    std::optional<VisitedList> list;
    try {
        list = parse_visited_list(*bytes);
    } catch (const VisitedListError& e) {
        dialogs_.error(std::string(core::APP_NAME), e.what());
        return std::nullopt;
    } catch (const std::exception& e) {
        // Whatever else a file can make the reading throw (memory, say) ends the import unmarked.
        dialogs_.error(std::string(core::APP_NAME),
                       fmt::format("ファイルを読み終えられなかったので、何も塗っていないぬん。\n"
                                   "ほかのプログラムを閉じてから、もう一度試してほしいぬん。\n詳しく: {}",
                                   e.what()));
        return std::nullopt;
    }
    if (!list) dialogs_.error(std::string(DECODE_FAILED_TITLE), std::string(DECODE_FAILED));
    return list;
}

void App::_import_csv() {
    const std::string label = _edition_label(store_);
    const auto path = dialogs_.open_file(import_title(label), std::string(IMPORT_FILTERS));
    if (!path) return;
    const auto list = _read_rows(*path);
    if (!list) return;

    // Every station is a candidate, whatever the list's filter shows.
    const RowMatches found = match_rows(list->rows, name_index(store_.stations));
    // Marking adds records and takes none away, so the question defaults to yes as the other
    // bulk marks do.
    const std::size_t fresh = new_stations(found, store_.visited);
    if (fresh > BULK_ASK_ABOVE && !dialogs_.ask_yes_no("確認", bulk_question(fresh, true))) {
        _set_hint(std::string(IMPORT_DECLINED));
        return;
    }
    int new_count = 0;
    try {
        history_.record(store_, "CSVの取り込み", found.hits, [&] { new_count = store_.set_visited(found.hits, true); });
    } catch (const store::StoreError& e) {
        _show_error(e);
        return;
    }
    _after_change(found.hits);
    dialogs_.info(std::string(REPORT_TITLE), import_report(label, list->rows.size(), found, new_count, list->unclosed));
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
