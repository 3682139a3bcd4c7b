#include "core/folder_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

using test::TempDir;

std::string place(const fs::path& p) { return "の場所: " + path_to_utf8(p); }

TEST(FolderCheck, AMissingFolderIsMadeAndNothingIsLeftInIt) {
    TempDir dir;
    const Paths paths = Paths::in(dir / "まだない" / "data");
    EXPECT_EQ(data_folder_problem(paths), std::nullopt);
    ASSERT_TRUE(fs::is_directory(paths.DATA));
    EXPECT_TRUE(fs::is_empty(paths.DATA));
    dir.write("ある/pitalog.db", "records");  // a folder in use passes too
    EXPECT_EQ(data_folder_problem(Paths::in(dir / "ある")), std::nullopt);
}

TEST(FolderCheck, AFileWhereTheFolderShouldBeIsToldByName) {
    TempDir dir;
    const fs::path file = dir.write("data", "not a folder");
    const struct {
        const char* what;
        fs::path folder;
        const char* first_line;
    } cases[] = {
        {"a file in its place", file, "データフォルダの場所にフォルダではないファイルがあるぬん。"},
        {"a folder under a file", file / "data", "データフォルダを作れないぬん。"},
    };
    for (const auto& c : cases) {
        const auto problem = data_folder_problem(Paths::in(c.folder));
        ASSERT_TRUE(problem) << c.what;
        EXPECT_TRUE(problem->starts_with(c.first_line)) << *problem;
        EXPECT_NE(problem->find(place(c.folder)), std::string::npos) << *problem;
    }
    EXPECT_TRUE(fs::is_regular_file(file));
}

// Permission bits do not stop root: the check runs in a child that has given up root first.
// Nothing when the child may not give it up.
std::optional<std::string> problem_as_nobody(const Paths& paths) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const std::string text = data_folder_problem(paths).value_or("");
        const bool written = write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 3);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return text;
}

TEST(FolderCheck, AFolderThatCannotBeEnteredOrWrittenIsToldAtStart) {
    TempDir dir;
    dir.write("closed/data/pitalog.db", "records");
    dir.write("read-only/pitalog.db", "records");
    const fs::path record = dir.write("writable/pitalog.db", "records");
    const fs::perms all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    fs::permissions(dir.path(), all);
    fs::permissions(dir / "writable", all);
    fs::permissions(dir / "closed", fs::perms::none);
    fs::permissions(dir / "read-only", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    fs::permissions(record, fs::perms::owner_read | fs::perms::others_read);
    const struct {
        fs::path folder;
        const char* first_line;
        fs::path named;
    } cases[] = {
        {dir / "closed" / "data", "データフォルダを開けないぬん（入る権限がないかもしれないぬん）。", dir / "closed" / "data"},
        {dir / "read-only", "データフォルダに書き込めないぬん（読み取り専用かもしれないぬん）。", dir / "read-only"},
        {dir / "writable", "記録ファイルに書き込めないぬん（読み取り専用かもしれないぬん）。", record},
    };
    for (const auto& c : cases) {
        const auto told = problem_as_nobody(Paths::in(c.folder));
        if (!told) GTEST_SKIP() << "running as root without the right to give it up: permissions do not stop root";
        const std::string& problem = *told;
        EXPECT_TRUE(problem.starts_with(c.first_line)) << problem;
        EXPECT_NE(problem.find(place(c.named)), std::string::npos) << problem;
        EXPECT_NE(problem.find("詳しく: "), std::string::npos) << problem;
    }
    fs::permissions(dir / "closed", fs::perms::owner_all);  // so that the folder can be removed
    fs::permissions(dir / "read-only", fs::perms::owner_all);
}

}  // namespace
}  // namespace pitamaru::core
