// The prepared file: a fixed header (magic, version, the copy's size and time, counts), the
// points as pairs of doubles, each level's indices, and a checksum over all of it. Numbers are
// written in the machine's byte order; a file from another machine reads as damaged and is
// made again.
#include "tracks/track_prepared.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/world.hpp"
#include "tracks/track_files.hpp"

namespace pitamaru::tracks {

namespace fs = std::filesystem;

namespace {

constexpr char MAGIC[8] = {'P', 'T', 'M', 'R', 'T', 'R', 'K', '\n'};
// Raised whenever the layout or the levels' making changes, so old files are made again.
constexpr std::uint32_t VERSION = 1;
constexpr std::string_view FOLDER = ".prepared";
constexpr std::string_view SUFFIX = ".pts";

// Where the copy stands now; a copy replaced or touched since the form was made differs here.
struct Stamp {
    std::uint64_t size = 0;
    std::int64_t time = 0;
};

std::optional<Stamp> _stamp(const fs::path& copy) {
    std::error_code ec;
    const auto size = fs::file_size(copy, ec);
    if (ec) return std::nullopt;
    const auto time = fs::last_write_time(copy, ec);
    if (ec) return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(size), static_cast<std::int64_t>(time.time_since_epoch().count())};
}

}  // namespace

std::uint64_t prepared_checksum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    return h;
}

namespace {

template <class T>
void _put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads from the front of `in`; false when too little is left.
template <class T>
bool _take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

}  // namespace

fs::path prepared_path(const fs::path& copy) {
    fs::path name = copy.filename();
    name += fs::path(SUFFIX);
    return copy.parent_path() / fs::path(FOLDER) / name;
}

PreparedLog prepare_log(const std::vector<std::pair<double, double>>& latlon) {
    PreparedLog log;
    log.pts.reserve(latlon.size());
    for (const auto& [lat, lon] : latlon) log.pts.push_back(core::lonlat_to_world(lat, lon));
    log.levels = simplify_levels(log.pts);
    return log;
}

void write_prepared(const fs::path& copy, const PreparedLog& log) {
    const std::optional<Stamp> stamp = _stamp(copy);
    if (!stamp) throw core::FileError("the copy is gone: " + core::path_to_utf8(copy));
    std::string body;
    _put(body, static_cast<std::uint64_t>(log.pts.size()));
    _put(body, static_cast<std::uint32_t>(log.levels.size()));
    for (const TrackLevel& l : log.levels) {
        _put(body, static_cast<std::int32_t>(l.zoom));
        _put(body, static_cast<std::uint64_t>(l.idx.size()));
    }
    for (const auto& [x, y] : log.pts) {
        _put(body, x);
        _put(body, y);
    }
    for (const TrackLevel& l : log.levels) body.append(reinterpret_cast<const char*>(l.idx.data()), l.idx.size() * 4);

    std::string out(MAGIC, sizeof MAGIC);
    _put(out, VERSION);
    _put(out, stamp->size);
    _put(out, stamp->time);
    _put(out, prepared_checksum(body));
    out += body;
    const fs::path target = prepared_path(copy);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    core::write_file_atomic(target, out);
}

std::optional<PreparedLog> read_prepared(const fs::path& copy) {
    const std::optional<Stamp> stamp = _stamp(copy);
    if (!stamp) return std::nullopt;
    std::string bytes;
    try {
        bytes = core::read_file(prepared_path(copy));
    } catch (const core::FileError&) {
        return std::nullopt;
    }
    std::string_view in = bytes;
    if (in.substr(0, sizeof MAGIC) != std::string_view(MAGIC, sizeof MAGIC)) return std::nullopt;
    in.remove_prefix(sizeof MAGIC);
    std::uint32_t version = 0;
    Stamp made;
    std::uint64_t sum = 0;
    if (!_take(in, version) || !_take(in, made.size) || !_take(in, made.time) || !_take(in, sum)) return std::nullopt;
    if (version != VERSION || made.size != stamp->size || made.time != stamp->time) return std::nullopt;
    if (prepared_checksum(in) != sum) return std::nullopt;

    std::uint64_t count = 0;
    std::uint32_t nlevels = 0;
    if (!_take(in, count) || !_take(in, nlevels)) return std::nullopt;
    // Counts are checked against what is left before anything is allocated for them.
    if (count < 2 || count > in.size() / 16 || nlevels > 64) return std::nullopt;
    PreparedLog log;
    std::uint64_t total_idx = 0;
    log.levels.resize(nlevels);
    for (TrackLevel& l : log.levels) {
        std::int32_t zoom = 0;
        std::uint64_t n = 0;
        // A level keeps a log's two ends at least: one of fewer is never written, and its empty
        // vector has no memory to copy into.
        if (!_take(in, zoom) || !_take(in, n) || n < 2 || n > count) return std::nullopt;
        l.zoom = zoom;
        l.idx.resize(static_cast<std::size_t>(n));
        total_idx += n;
    }
    if (in.size() != count * 16 + total_idx * 4) return std::nullopt;
    log.pts.resize(static_cast<std::size_t>(count));
    for (auto& [x, y] : log.pts) {
        _take(in, x);
        _take(in, y);
        // Never from the program's own writes; a frame or a fit could not be drawn around them.
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    }
    for (TrackLevel& l : log.levels) {
        std::memcpy(l.idx.data(), in.data(), l.idx.size() * 4);
        in.remove_prefix(l.idx.size() * 4);
        // Indices point into the log, in order: a frame follows them without checking.
        for (std::size_t i = 0; i < l.idx.size(); ++i)
            if (l.idx[i] >= count || (i > 0 && l.idx[i] <= l.idx[i - 1])) return std::nullopt;
    }
    return log;
}

std::optional<PreparedLog> load_prepared(const fs::path& copy, std::optional<std::string>* date) {
    if (!date)
        if (std::optional<PreparedLog> ready = read_prepared(copy)) return ready;
    TrackPoints read;
    try {
        read = read_points(copy);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (read.points.size() < 2) return std::nullopt;
    if (date) {
        *date = read.date.value_or("");
        if (std::optional<PreparedLog> ready = read_prepared(copy)) return ready;
    }
    PreparedLog log = prepare_log(read.points);
    try {
        write_prepared(copy, log);
    } catch (const core::FileError&) {
        // Only the next start is slower: it reads the copy again.
    }
    return log;
}

}  // namespace pitamaru::tracks
