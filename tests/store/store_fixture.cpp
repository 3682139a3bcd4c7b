// Station masters and data folders for store tests.
#include "store_fixture.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"

namespace pitamaru::store::test {

// The counter behind the time stamp is shared by the whole process, so masters in different
// folders get different times too: the first call stamps its file ten seconds ahead of now, the
// second twenty.
void write_master(const std::filesystem::path& file, const std::vector<Spec>& stations,
                  const std::string& source) {
    core::Json list = core::Json::array();
    for (const auto& s : stations) {
        // Starting from an explicit array gives a station without routes an empty list.
        core::Json routes = core::Json::array();
        for (const auto& [op, line] : s.routes) routes.push_back({op, line});
        // The latitude follows from the last two digits of the id: id 1 gives 35.01, and id 101
        // gives 35.01 again.
        list.push_back({{"id", s.id}, {"name", s.name}, {"kana", s.kana}, {"lat", 35.0 + s.id % 100 * 0.01},
                        {"lon", 139.0}, {"pref", s.pref}, {"routes", routes}, {"lines", core::Json::array()},
                        {"operators", s.operators}, {"railway", ""}, {"closed", s.closed}, {"attr", s.attr},
                        {"address", ""}});
    }
    core::Json doc = {{"count", stations.size()}, {"source", source}, {"stations", list}};
    core::write_file_atomic(file, core::dump_json(doc, core::JSON_SPACED));
    static std::atomic<int> tick{0};
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(10 * ++tick));
}

std::vector<std::string> rows(Store& store, const std::string& sql) {
    std::vector<std::string> out;
    Statement st = store.conn->prepare(sql);
    while (st.step()) {
        std::string row;
        for (int i = 0; i < st.column_count(); ++i) {
            if (i) row += '|';
            // NULL is spelled out so that it differs from an empty text: "1|NULL" against "1|".
            row += st.is_null(i) ? "NULL" : st.text(i);
        }
        out.push_back(row);
    }
    return out;
}

void damage(const std::filesystem::path& file, std::size_t offset, std::string_view bytes) {
    // Opening for reading as well keeps the old content; with out alone the file would be emptied
    // first. A missing file is not created, and the check after the write reports it.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not damage " + file.string());
}

std::map<std::string, std::string> files_in(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    // Folders are walked but get no entry, so an empty one does not show in the result.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = core::read_file(e.path());
    return out;
}

}  // namespace pitamaru::store::test
