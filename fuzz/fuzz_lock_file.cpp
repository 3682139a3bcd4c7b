// The lock file of one program per data folder (pitamaru.lock), as a start finds it: left by a
// killed program, copied from another machine, empty or garbled. The toolkit reads its owner
// from it; whatever it holds, with no program on the folder's socket and none keeping the file
// open, the start must take the folder (and then answer the next start), never stay shut out.
#include <QCoreApplication>

#include <cstdlib>

#include "fuzz_support.hpp"
#include "ui/single_instance.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The sockets need an application object. It lives to the end and is never destroyed: at
    // exit the toolkit's own statics go first, and its arguments must outlive it.
    static int argc = 1;
    static char name[] = "fuzz_lock_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pitamaru;
    const auto folder = pitamaru::fuzz::scratch() / "data";
    std::filesystem::create_directories(folder);
    pitamaru::fuzz::put(folder / "pitamaru.lock", pitamaru::fuzz::bytes(data, size));
    ui::SingleInstance start(folder);
    start.on_activate([] {});
    if (start.claim() != ui::SingleInstance::FIRST) std::abort();
    ui::SingleInstance later(folder);
    if (later.claim() != ui::SingleInstance::SIGNALLED) std::abort();
    return 0;
}
