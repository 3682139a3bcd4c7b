// JSON reading and the exact writer.
#include "core/json_file.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/number_format.hpp"

namespace pitamaru::core {

namespace {

void _string(std::string& out, const std::string& s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void _newline(std::string& out, const JsonLayout& layout, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(layout.indent * depth), ' ');
}

void _dump(std::string& out, const Json& v, const JsonLayout& layout, int depth) {
    switch (v.type()) {
        case Json::value_t::object:
        case Json::value_t::array: {
            const bool obj = v.is_object();
            if (v.empty()) {
                out += obj ? "{}" : "[]";
                return;
            }
            out += obj ? '{' : '[';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += layout.indent >= 0 ? "," : layout.item_sep;
                first = false;
                if (layout.indent >= 0) _newline(out, layout, depth + 1);
                if (obj) {
                    _string(out, it.key());
                    out += layout.key_sep;
                }
                _dump(out, it.value(), layout, depth + 1);
            }
            if (layout.indent >= 0) _newline(out, layout, depth);
            out += obj ? '}' : ']';
            return;
        }
        case Json::value_t::string: _string(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            out += std::isfinite(d) ? shortest(d) : "null";
            return;
        }
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; return;
        case Json::value_t::binary: throw std::logic_error("binary values have no JSON form");
    }
}

}  // namespace

std::string dump_json(const Json& value, const JsonLayout& layout) {
    std::string out;
    _dump(out, value, layout, 0);
    return out;
}

Json parse_json(std::string_view text, std::string* detail) {
    // Thrown from the parser's callback to end the parse at the first level past the bound: the
    // parser builds its tree without recursion, but copying or writing one does not.
    struct TooDeep {};
    const Json::parser_callback_t refuse_deep = [](int depth, Json::parse_event_t event, Json&) {
        // `depth` counts the levels open around this one: 0 for the document's own.
        if (depth >= JSON_MAX_DEPTH &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw TooDeep{};
        return true;
    };
    try {
        // The parser skips one leading byte-order mark itself, as the other readers do by core::skip_bom.
        return Json::parse(text, refuse_deep);
    } catch (const Json::exception& e) {
        if (detail) *detail = e.what();
    } catch (const TooDeep&) {
        if (detail) *detail = fmt::format("nested deeper than {} levels", JSON_MAX_DEPTH);
    }
    return Json(Json::value_t::discarded);
}

Json load_json(const std::filesystem::path& path, const Json& fallback) {
    std::string text;
    try {
        text = read_file(path);
    } catch (const FileError&) {
        return fallback;
    }
    Json value = parse_json(text);
    if (value.is_discarded()) return fallback;
    return value;
}

std::optional<Json> load_json_object(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return Json::object();
    Json value = load_json(path, nullptr);
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<double> json_number(const Json& value, double lo, double hi) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
    return d;
}

std::optional<std::int64_t> json_integer(const Json& value, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    if (value.is_number_unsigned()) {
        // Above the signed range, a get<std::int64_t>() would wrap it to another number.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        v = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        v = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

void save_json(const std::filesystem::path& path, const Json& value) {
    const std::string text = dump_json(value, JSON_INDENTED);
    try {
        write_file_atomic(path, text);
    } catch (const FileError&) {
        // The settings stay in memory; nothing to tell the user.
    }
}

}  // namespace pitamaru::core

