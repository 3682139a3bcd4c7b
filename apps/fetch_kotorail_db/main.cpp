// Command-line fetcher: downloads the station dataset into the tools' data folder ("data" beside
// this program where it may write, else the user's data folder; --data names another).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "bootstrap/http_failure.hpp"
#include "core/atomic_file.hpp"
#include "core/command_line.hpp"
#include "core/paths.hpp"
#include "core/settings.hpp"
#include "net/http_client.hpp"
#include "pipeline/fetcher.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pitamaru;

constexpr std::string_view ABOUT =
    "使い方: fetch_kotorail_db [--data フォルダ] [--force]\n"
    "駅データの元になる3つのファイルを、データフォルダにダウンロードするぬん。データフォルダは、\n"
    "書き込めればこのプログラムの横の data、書き込めなければ（/usr/bin など）ぴたまると同じフォルダぬん。\n"
    "取得先はデータフォルダの settings.json の \"dataset_url\" ぬん。\n"
    "\n"
    "  --data フォルダ  このフォルダにダウンロードするぬん\n"
    "  --force          手元にあるファイルもダウンロードしなおすぬん\n"
    "  --help           この説明を出して終わるぬん\n"
    "  --version        版を出して終わるぬん\n";

std::string _failure_text(const std::exception_ptr& error, const fs::path& data) {
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        return bootstrap::http_failure_text(e, "もう一度ためして") + "\n" + bootstrap::details_line(e.what());
    } catch (const pipeline::FetchError& e) {
        return e.what();  // already says which settings.json to fill in
    } catch (const core::FileError& e) {
        return "データフォルダ " + core::path_to_utf8(data) +
               " にファイルを書けなかったぬん。フォルダに書き込めるかとディスクの空きを確かめるか、"
               "--data で別のフォルダを選んでほしいぬん。\n" +
               bootstrap::details_line(e.what());
    } catch (const fs::filesystem_error& e) {
        return "データフォルダ " + core::path_to_utf8(data) +
               " にファイルを書けなかったぬん。フォルダに書き込めるかとディスクの空きを確かめるか、"
               "--data で別のフォルダを選んでほしいぬん。\n" +
               bootstrap::details_line(e.what());
    } catch (const std::exception& e) {
        return "駅データを取ってこられなかったぬん。もう一度ためしてほしいぬん。\n" + bootstrap::details_line(e.what());
    } catch (...) {
        return "駅データを取ってこられなかったぬん。もう一度ためしてほしいぬん。";
    }
}

// The outermost folder of `data` that is not there yet (empty when it is), so that a failed first
// fetch can take away the folders it made.
fs::path _first_missing(const fs::path& data) {
    std::error_code ec;
    fs::path missing;
    for (fs::path p = fs::absolute(data, ec); !ec && !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing = p;
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Removes the folders this run made, from `data` up to `made`, as far as they are empty: a file
// downloaded whole before the failure stays for the next run, which skips it.
void _remove_made(const fs::path& data, const fs::path& made) {
    if (made.empty()) return;
    std::error_code ec;
    for (fs::path p = fs::absolute(data, ec); !ec && !p.empty(); p = p.parent_path()) {
        if (!fs::is_empty(p, ec) || ec || !fs::remove(p, ec)) return;
        if (p == made) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = core::parse_command_line(argc, argv, {.data = true, .force = true});
    if (const auto status = core::answer_command_line(line, "fetch_kotorail_db", ABOUT)) return *status;
    const core::ToolFolder folder = core::tool_folder(line);
    core::print_line(core::folder_line(folder));
    const fs::path made = _first_missing(folder.path);
    try {
        net::CurlHttpClient http;
        pipeline::DatasetStamps stamps;
        pipeline::fetch(http, folder.path, core::print_line, {.force = line.force, .stamps = &stamps});
        core::Settings settings = core::Settings::load(core::Paths::in(folder.path));
        settings.keep_stamps(stamps);
        settings.save();
    } catch (...) {
        _remove_made(folder.path, made);
        std::fprintf(stderr, "%s\n", _failure_text(std::current_exception(), folder.path).c_str());
        return 1;
    }
    std::puts("done");
    return 0;
}
