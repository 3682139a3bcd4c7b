// Command-line builder: turns the dataset in "data" beside this program into stations.json and
// voronoi.json there, printing progress as it goes.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "core/command_line.hpp"
#include "core/number_format.hpp"
#include "pipeline/builder.hpp"

namespace {

constexpr std::string_view ABOUT =
    "使い方: build_stations\n"
    "このプログラムの横の data フォルダにあるデータから、stations.json と voronoi.json を作るぬん。\n"
    "\n"
    "  --help     この説明を出して終わるぬん\n"
    "  --version  版を出して終わるぬん\n";

}  // namespace

int main(int argc, char** argv) {
    const auto line = pitamaru::core::parse_command_line(argc, argv, false);
    if (const auto status = pitamaru::core::answer_command_line(line, "build_stations", ABOUT)) return *status;
    try {
        const std::size_t count = pitamaru::pipeline::build();
        std::printf("-> %s 駅\n", pitamaru::core::group_thousands(static_cast<std::int64_t>(count)).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
