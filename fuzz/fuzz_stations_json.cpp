// stations.json as the record store imports it.
#include "fuzz_support.hpp"
#include "store/master_file.hpp"
#include "store/station.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    const auto path = fuzz::scratch() / "stations.json";
    fuzz::put(path, fuzz::bytes(data, size));
    store::master_source_tag(path);
    try {
        for (const auto& row : store::read_master_file(path)) {
            store::decode_routes(row.lines);
            store::split_operators(row.operators);
        }
    } catch (const store::StoreError&) {
    }
    return 0;
}
