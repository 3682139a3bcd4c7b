#include "core/aside.hpp"

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Aside, NamesNeverMeetOneKeptBeforeAndTheFileMovesWhole) {
    TempDir dir;
    const fs::path list = dir.write("リスト.json", "first");
    EXPECT_EQ(aside_name(list, "broken", "20261230-211400"), dir / "リスト.json.broken-20261230-211400");
    dir.write("リスト.json.broken-20261230-211400", "kept before");
    dir.write("リスト.json.broken-20261230-211400-2", "kept before too");
    EXPECT_EQ(aside_name(list, "broken", "20261230-211400"), dir / "リスト.json.broken-20261230-211400-3");

    const fs::path kept = set_aside(list, "damaged");
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(read_file(kept), "first");
    EXPECT_TRUE(path_to_utf8(kept.filename()).starts_with("リスト.json.damaged-"));
    // A second file of the same name set aside within the same second gets a name of its own.
    dir.write("リスト.json", "second");
    const fs::path again = set_aside(list, "damaged");
    EXPECT_NE(again, kept);
    EXPECT_EQ(read_file(kept), "first");
    EXPECT_EQ(read_file(again), "second");

    EXPECT_THROW(set_aside(dir / "ない.json"), FileError);
}

}  // namespace
}  // namespace pitamaru::core
