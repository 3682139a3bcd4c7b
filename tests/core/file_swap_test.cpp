// Files put in place as one change, and put back from wherever a process that died left them.
#include "core/file_swap.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

namespace fs = std::filesystem;

// Every file below `dir`, with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> files(const fs::path& dir) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[e.path().lexically_relative(dir).generic_string()] = {read_file(e.path()), fs::last_write_time(e.path())};
    return out;
}

TEST(UndoMoves, PutsEveryFileBackFromAnyRenameOnTheWayAndAgain) {
    // Two files replaced and one new: five renames, after any of which the process may die.
    for (int made = 1; made <= 5; ++made) {
        SCOPED_TRACE(made);
        test::TempDir dir;
        const fs::path data = dir.path();
        const fs::path folder = data / "next";
        fs::create_directories(folder);
        for (const char* name : {"a.json", "b.json"}) {
            write_file_atomic(data / name, std::string("old ") + name);
            fs::last_write_time(data / name, fs::file_time_type::clock::now() - std::chrono::hours(24));
            write_file_atomic(folder / name, std::string("new ") + name);
        }
        write_file_atomic(folder / "c.txt", "new c");
        const auto before = files(data);

        FileSwap swap(folder / "replaced");
        for (const char* name : {"a.json", "b.json", "c.txt"}) swap.add(folder / name, data / name);
        const std::vector<FileMove> moves = swap.moves();
        int renames = 0;
        try {
            swap.run([&](const FileMove&, bool) {
                if (++renames == made) throw std::runtime_error("died");
            });
        } catch (const std::runtime_error&) {
        }
        swap.keep();  // the process that died undid nothing
        EXPECT_EQ(renames, made);

        EXPECT_TRUE(undo_moves(moves));
        EXPECT_EQ(files(data), before);
        // A replay cut short runs again at the next start.
        EXPECT_TRUE(undo_moves(moves));
        EXPECT_EQ(files(data), before);
    }
}

}  // namespace
}  // namespace pitamaru::core
