// Locating the realistic dataset.
#include "bench_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pipeline/builder.hpp"

namespace pitamaru::bench {

std::optional<std::filesystem::path> shared_fixture(const std::string& relative) {
    const char* env = std::getenv("PITAMARU_SHARED_FIXTURES");
    std::filesystem::path base = (env && *env) ? env : PITAMARU_SHARED_FIXTURES;
    auto p = base / relative;
    if (std::filesystem::exists(p)) return p;
    std::fprintf(stderr, "skipped: realistic dataset not found at %s\n", p.string().c_str());
    return std::nullopt;
}

const test::TempDir* built_dataset() {
    static const std::unique_ptr<test::TempDir> dir = []() -> std::unique_ptr<test::TempDir> {
        const char* names[] = {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"};
        for (const char* name : names)
            if (!shared_fixture(std::string("jp/") + name)) return nullptr;
        auto d = std::make_unique<test::TempDir>();
        for (const char* name : names) std::filesystem::copy_file(*shared_fixture(std::string("jp/") + name), *d / name);
        pipeline::build(d->path(), [](const std::string&) {});
        return d;
    }();
    return dir.get();
}

}  // namespace pitamaru::bench
