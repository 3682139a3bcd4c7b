// Command-line fetcher: downloads the station dataset into "data" beside this program.
#include <cstdio>
#include <exception>
#include <string_view>

#include "core/command_line.hpp"
#include "core/paths.hpp"
#include "net/http_client.hpp"
#include "pipeline/fetcher.hpp"

namespace {

constexpr std::string_view ABOUT =
    "使い方: fetch_kotorail_db [--force]\n"
    "駅データの元になる3つのファイルを、このプログラムの横の data フォルダにダウンロードするぬん。\n"
    "取得先は data/settings.json の \"dataset_url\" ぬん。\n"
    "\n"
    "  --force    手元にあるファイルもダウンロードしなおすぬん\n"
    "  --help     この説明を出して終わるぬん\n"
    "  --version  版を出して終わるぬん\n";

}  // namespace

int main(int argc, char** argv) {
    // The two flags choose the options this tool takes: the data folder option is off, the force
    // option on.
    const auto line = pitamaru::core::parse_command_line(argc, argv, false, true);
    // A set status (help, version) ends the program here, before a client exists or a download
    // starts.
    if (const auto status = pitamaru::core::answer_command_line(line, "fetch_kotorail_db", ABOUT)) return *status;
    try {
        pitamaru::net::CurlHttpClient http;
        pitamaru::pipeline::DatasetStamps stamps;
        pitamaru::pipeline::fetch(http, {}, pitamaru::core::print_line, {.force = line.force, .stamps = &stamps});
        // Reached only when the fetch did not throw, so a failed download leaves the saved stamps
        // alone. Stamps that stayed empty are not written either.
        if (!stamps.empty()) pitamaru::pipeline::save_stamps(pitamaru::core::tool_data_dir(), stamps);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
