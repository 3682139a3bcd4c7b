// The prepared form of an imported GPS log (tracks/.prepared/*.pts), read at every start instead
// of the log. A mutated file mostly fails its stamp or its checksum, so for odd first bytes the
// rest is the body and gets a whole header (the writer's magic and version, the copy's stamp,
// the checksum); for even ones it is the whole file with only the stamp put right. Whatever
// reads must draw (a TrackShape over it) and survive being written back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/atomic_file.hpp"
#include "fuzz_support.hpp"
#include "tracks/track_levels.hpp"
#include "tracks/track_prepared.hpp"

namespace {

using namespace pitamaru;
namespace fs = std::filesystem;

// The file's layout as the writer makes it: magic (8), version (4), the copy's size (8) and
// time (8), the body's checksum (8), the body.
constexpr std::size_t STAMP_AT = 12, SUM_AT = 28, BODY_AT = 36;

struct Copy {
    fs::path path;
    std::string header;  // the writer's first BODY_AT bytes for the copy as it is
};

const Copy& _copy() {
    static const Copy copy = [] {
        Copy c{fuzz::scratch() / "tracks" / "log.csv", {}};
        fs::create_directories(c.path.parent_path());
        fuzz::put(c.path, "35.6812,139.7671\n35.6846,139.7702\n35.69,139.70\n");
        const auto made = tracks::load_prepared(c.path);
        const std::string file = core::read_file(tracks::prepared_path(c.path));
        std::uint64_t sum = 0;
        if (!made || file.size() < BODY_AT) std::abort();
        std::memcpy(&sum, file.data() + SUM_AT, 8);
        if (sum != tracks::prepared_checksum(std::string_view(file).substr(BODY_AT))) std::abort();  // the layout above is stale
        c.header = file.substr(0, BODY_AT);
        return c;
    }();
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    _copy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Copy& copy = _copy();
    const std::string_view in = fuzz::bytes(data + 1, size - 1);
    std::string file;
    if (data[0] % 2 == 1) {
        file = copy.header;
        const std::uint64_t sum = tracks::prepared_checksum(in);
        std::memcpy(file.data() + SUM_AT, &sum, 8);
        file += in;
    } else {
        file = in;
        if (file.size() >= SUM_AT) file.replace(STAMP_AT, SUM_AT - STAMP_AT, copy.header, STAMP_AT, SUM_AT - STAMP_AT);
    }
    fuzz::put(tracks::prepared_path(copy.path), file);
    const auto log = tracks::read_prepared(copy.path);
    if (!log) return 0;
    // The track layer builds its shape straight from what was read, and frames pick levels of it.
    const tracks::TrackShape shape(log->pts, log->levels);
    for (const double wp : {1e-3, 1.0, 1e3, 1e6, 1e12})
        if (const tracks::TrackLevel* level = shape.level_for(wp))
            if (shape.points(*level).size() != level->idx.size()) std::abort();
    tracks::write_prepared(copy.path, *log);
    const auto again = tracks::read_prepared(copy.path);
    if (!again || again->pts != log->pts || again->levels.size() != log->levels.size()) std::abort();
    for (std::size_t i = 0; i < log->levels.size(); ++i)
        if (again->levels[i].zoom != log->levels[i].zoom || again->levels[i].idx != log->levels[i].idx) std::abort();
    return 0;
}
