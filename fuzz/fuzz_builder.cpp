// The three downloaded dataset files as the builder reads them: the first byte picks the file
// that gets the input, the other two are the tiny dataset's. Whatever the builder writes must
// import.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "pipeline/builder.hpp"
#include "store/master_file.hpp"

namespace {

struct Input {
    const char* local;
    const char* tiny;
};
constexpr Input INPUTS[] = {
    {"kotorail_station.json", "station.json"},
    {"kotorail_line.json", "line.json"},
    {"kotorail_company.csv", "company.csv"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    if (size == 0) return 0;
    const auto folder = fuzz::scratch() / "data";
    std::filesystem::create_directories(folder);
    const int pick = data[0] % 3;
    for (int i = 0; i < 3; ++i)
        fuzz::put(folder / INPUTS[i].local, i == pick ? fuzz::bytes(data + 1, size - 1) : fuzz::tiny(INPUTS[i].tiny));
    try {
        pipeline::build(folder, [](const std::string&) {});
    } catch (const pipeline::BuildError&) {
        return 0;
    }
    try {
        store::read_master_file(folder / "stations.json");
    } catch (const store::StoreError&) {
        std::abort();  // the builder wrote a master the store cannot read
    }
    return 0;
}
