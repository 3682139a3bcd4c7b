// Command-line builder: turns the dataset in the tools' data folder ("data" beside this program
// where it may write, else the user's data folder; --data names another) into stations.json and
// voronoi.json there, printing progress as it goes.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/atomic_file.hpp"
#include "core/command_line.hpp"
#include "core/number_format.hpp"
#include "pipeline/builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pitamaru;

constexpr std::string_view ABOUT =
    "使い方: build_stations [--data フォルダ]\n"
    "データフォルダにあるデータから、stations.json と voronoi.json を作るぬん。データフォルダは、\n"
    "書き込めればこのプログラムの横の data、書き込めなければ（/usr/bin など）ぴたまると同じフォルダぬん。\n"
    "\n"
    "  --data フォルダ  このフォルダのデータから作るぬん\n"
    "  --help           この説明を出して終わるぬん\n"
    "  --version        版を出して終わるぬん\n";

constexpr std::string_view DETAILS = "詳しく: ";

std::string _failure_text(const std::exception_ptr& error, const fs::path& data) {
    const std::string cannot_write = "データフォルダ " + core::path_to_utf8(data) +
                                     " にファイルを書けなかったぬん。フォルダに書き込めるかとディスクの空きを"
                                     "確かめるか、--data で別のフォルダを選んでほしいぬん。\n" +
                                     std::string(DETAILS);
    try {
        std::rethrow_exception(error);
    } catch (const pipeline::BuildError& e) {
        return e.what();  // names the dataset file and what is wrong with it
    } catch (const core::FileError& e) {
        return cannot_write + e.what();
    } catch (const fs::filesystem_error& e) {
        return cannot_write + e.what();
    } catch (const std::exception& e) {
        return "駅データを作れなかったぬん。\n" + std::string(DETAILS) + e.what();
    } catch (...) {
        return "駅データを作れなかったぬん。";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = core::parse_command_line(argc, argv, {.data = true});
    if (const auto status = core::answer_command_line(line, "build_stations", ABOUT)) return *status;
    const core::ToolFolder folder = core::tool_folder(line);
    core::print_line(core::folder_line(folder));
    try {
        const std::size_t count = pipeline::build(folder.path);
        std::printf("-> %s 駅\n", core::group_thousands(static_cast<std::int64_t>(count)).c_str());
    } catch (...) {
        std::fprintf(stderr, "%s\n", _failure_text(std::current_exception(), folder.path).c_str());
        return 1;
    }
    return 0;
}
