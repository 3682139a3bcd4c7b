// The program's JSON files: a forgiving reader (any problem reads as the caller's default) and a
// writer with the exact layouts of the files the program owns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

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

// One JSON document from a UTF-8 file, of whatever type it holds, with or without a byte-order
// mark; `fallback` when the file is missing or unreadable, is not UTF-8 or is not JSON.
Json load_json(const std::filesystem::path& path, const Json& fallback);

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
