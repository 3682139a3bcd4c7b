// The program's JSON files: a forgiving reader (any problem reads as the caller's default) and a
// writer with the exact layouts of the files the program owns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pitamaru::core {

// Objects keep their members in insertion order, as the files are written.
using Json = nlohmann::ordered_json;

// How a document is laid out: members one per line indented by `indent` blanks per level, or,
// with indent < 0, all on one line with `item_sep` between items. `key_sep` follows every key.
struct JsonLayout {
    int indent;
    const char* item_sep;
    const char* key_sep;
};

inline constexpr JsonLayout JSON_INDENTED{1, ",", ": "};   // settings-like files
inline constexpr JsonLayout JSON_SPACED{-1, ", ", ": "};   // stations.json
inline constexpr JsonLayout JSON_COMPACT{-1, ",", ":"};    // voronoi.json

// Non-ASCII text unescaped; integers in decimal; doubles in their shortest round-trip form
// (35.68, 140.0, 1e-05); "{}" and "[]" for empty containers; no final line break. A NaN or
// infinite double is written as null so that the file stays readable.
std::string dump_json(const Json& value, const JsonLayout& layout = JSON_INDENTED);

// How deep the program's own files nest at most. They reach four levels (an exclusion entry's
// editions in its list); 64 leaves room for hand edits, and keeps what walks a tree one call a
// level (its copy, the writer) far from the end of even a 1 MB stack, and the indented writer's
// blanks at most 64 a line: a file read at this bound writes back at a few dozen times its size.
inline constexpr int JSON_MAX_DEPTH = 64;

// One JSON document from text, with or without a byte-order mark; a discarded value when it is
// not UTF-8 JSON or nests deeper than JSON_MAX_DEPTH, and the reason, in the parser's words, in
// `detail` when one is given. A document nested too deep is refused where the level past the
// bound opens, before a tree that deep exists.
Json parse_json(std::string_view text, std::string* detail = nullptr);

// One JSON document from a UTF-8 file, of whatever type it holds, with or without a byte-order
// mark; `fallback` when the file is missing or unreadable, is not UTF-8, is not JSON or nests
// deeper than JSON_MAX_DEPTH. What was read is handed over, never copied.
Json load_json(const std::filesystem::path& path, const Json& fallback);

// The object a file holds for a writer that changes part of it: an empty one when the file is
// missing; nullopt when it is there and does not read as an object (it cannot be read, is not
// JSON, nests too deep or holds another type). Such a file may be all that is left of what the
// player had, so the writer must not write over it.
std::optional<Json> load_json_object(const std::filesystem::path& path);

// Numbers of the program's files as a hand edit may leave them. A finite number within [lo, hi];
// nullopt for anything else: text, null, NaN or a number off the range.
std::optional<double> json_number(const Json& value, double lo = -std::numeric_limits<double>::max(),
                                  double hi = std::numeric_limits<double>::max());
// A whole number within [lo, hi]; nullopt for anything else, fractions and numbers past the
// signed 64 bits (which the parser keeps as unsigned or as a double) included.
std::optional<std::int64_t> json_integer(const Json& value, std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                                         std::int64_t hi = std::numeric_limits<std::int64_t>::max());

// Writes `value` with the indented layout through a temporary file renamed over `path`, so a
// failed write leaves the old file intact. File-system errors are ignored: settings stay in
// memory for the rest of the run.
void save_json(const std::filesystem::path& path, const Json& value);

}  // namespace pitamaru::core
