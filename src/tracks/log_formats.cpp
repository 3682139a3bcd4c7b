// The table of GPS log formats and the choice of one by a file's name.
#include "tracks/log_formats.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/paths.hpp"

namespace pitamaru::tracks {

namespace {

constexpr std::array<std::string_view, 1> GPX_EXTENSIONS = {".gpx"};
constexpr std::array<std::string_view, 1> CSV_EXTENSIONS = {".csv"};

constexpr std::array<LogFormat, 2> FORMATS = {{
    {"GPX", GPX_EXTENSIONS, GPX_MAX_BYTES, &parse_gpx_bytes},
    {"CSV", CSV_EXTENSIONS, CSV_LOG_MAX_BYTES, &parse_csv_bytes},
}};

// ASCII folding is enough: every extension of the table is ASCII.
bool _ends_with_folded(std::string_view name, std::string_view ext) {
    if (name.size() < ext.size()) return false;
    name.remove_prefix(name.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != ext[i]) return false;
    }
    return true;
}

std::string _patterns(std::span<const std::string_view> extensions) {
    std::vector<std::string> out;
    for (std::string_view ext : extensions) out.push_back(fmt::format("*{}", ext));
    return fmt::format("{}", fmt::join(out, " "));
}

}  // namespace

std::span<const LogFormat> log_formats() { return FORMATS; }

const LogFormat& log_format_for(const std::filesystem::path& path) {
    const std::string name = core::path_to_utf8(path);
    for (const LogFormat& f : FORMATS)
        for (std::string_view ext : f.extensions)
            if (_ends_with_folded(name, ext)) return f;
    return FORMATS.front();
}

std::string log_dialog_filter() {
    std::vector<std::string> every, each;
    for (const LogFormat& f : FORMATS) {
        every.push_back(_patterns(f.extensions));
        each.push_back(fmt::format("{} ({})", f.name, _patterns(f.extensions)));
    }
    return fmt::format("GPSログ ({});;{};;すべて (*.*)", fmt::join(every, " "), fmt::join(each, ";;"));
}

std::string log_format_names(std::string_view between) {
    std::vector<std::string_view> names;
    for (const LogFormat& f : FORMATS) names.push_back(f.name);
    return fmt::format("{}", fmt::join(names, between));
}

}  // namespace pitamaru::tracks
