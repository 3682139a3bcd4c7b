#include "ui/single_instance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QWidget>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace pitamaru::ui {
namespace {

namespace fs = std::filesystem;
using pitamaru::test::TempDir;

QString lock_path(const TempDir& dir) { return QString::fromStdString((dir / "pitamaru.lock").string()); }

TEST(SingleInstance, ASecondStartOnTheSameFolderBringsTheFirstForwardAndEnds) {
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::FIRST);
    QWidget window;
    window.showMinimized();
    int asked = 0;
    first.on_activate([&] {
        ++asked;
        bring_to_front(&window);
    });

    SingleInstance second(dir / "." / "");  // another spelling of the same folder
    EXPECT_EQ(second.claim(), SingleInstance::SIGNALLED);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.isMinimized());
    SingleInstance third(dir.path());
    EXPECT_EQ(third.claim(), SingleInstance::SIGNALLED);
    EXPECT_EQ(asked, 2);
}

TEST(SingleInstance, AnotherFolderIsFree) {
    TempDir a;
    TempDir b;
    SingleInstance on_a(a.path());
    SingleInstance on_b(b.path());
    EXPECT_EQ(on_a.claim(), SingleInstance::FIRST);
    EXPECT_EQ(on_b.claim(), SingleInstance::FIRST);
    EXPECT_NE(SingleInstance::server_name(a.path()), SingleInstance::server_name(b.path()));
}

TEST(SingleInstance, ALockAndSocketLeftByAKilledProgramDoNotBlock) {
    TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SingleInstance killed(dir.path());
        if (killed.claim() == SingleInstance::FIRST) raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not take the folder";
    ASSERT_TRUE(fs::exists(dir / "pitamaru.lock"));

    SingleInstance next(dir.path());
    EXPECT_EQ(next.claim(), SingleInstance::FIRST);
    SingleInstance later(dir.path());  // and the next start finds it listening
    EXPECT_EQ(later.claim(), SingleInstance::SIGNALLED);
}

// A lock copied with the folder from another machine (a backup, a synced folder), an empty or
// garbled one, or one of a program gone from this machine: nobody answers for it.
TEST(SingleInstance, ALockNoProgramAnswersForIsTakenOver) {
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string host = QSysInfo::machineHostName().toStdString();
    const struct {
        const char* what;
        std::string lock;
    } cases[] = {
        {"another machine's, with a pid alive here", std::to_string(getpid()) + "\npitamaru\nother-pc\n"},
        {"empty", ""},
        {"garbled", "\x01\xff\xfe garbage\n\n\n"},
        {"this machine's, with a pid that is gone", std::to_string(dead) + "\npitamaru\n" + host + "\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("pitamaru.lock", c.lock);
        SingleInstance start(dir.path());
        EXPECT_EQ(start.claim(), SingleInstance::FIRST) << c.what;
        SingleInstance later(dir.path());  // the folder is now this program's, and it answers
        EXPECT_EQ(later.claim(), SingleInstance::SIGNALLED) << c.what;
    }
}

TEST(SingleInstance, AStaleLockThatCannotBeRemovedIsToldWithItsPlace) {
    TempDir dir;
    dir.write("pitamaru.lock/inside", "a folder in the lock file's place stops root too");
    SingleInstance start(dir.path());
    ASSERT_EQ(start.claim(), SingleInstance::BLOCKED);
    const std::string& text = start.blocked_text();
    EXPECT_TRUE(text.starts_with("ロックファイルを読むことも消すこともできないぬん。")) << text;
    EXPECT_NE(text.find("手で消して"), std::string::npos) << text;
    EXPECT_NE(text.find("ファイルの場所: " + (dir / "pitamaru.lock").string()), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(dir / "pitamaru.lock" / "inside"));
}

TEST(SingleInstance, AHolderThatDoesNotAnswerGivesTheAlreadyRunningAnswer) {
    EXPECT_EQ(ALREADY_RUNNING, "ぴたまるはもう起動しているぬん。");
    const struct {
        const char* what;
        bool hangs_up;  // a socket that takes the call and says nothing, or none at all
    } cases[] = {{"no socket", false}, {"a socket that hangs up", true}};
    for (const auto& c : cases) {
        TempDir dir;
        QLockFile held(lock_path(dir));  // a live program on the folder
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        QLocalServer silent;
        if (c.hangs_up) {
            QObject::connect(&silent, &QLocalServer::newConnection, [&] {
                while (QLocalSocket* s = silent.nextPendingConnection()) s->abort();
            });
            QLocalServer::removeServer(SingleInstance::server_name(dir.path()));
            ASSERT_TRUE(silent.listen(SingleInstance::server_name(dir.path())));
        }
        SingleInstance second(dir.path());
        EXPECT_EQ(second.claim(), SingleInstance::UNREACHABLE) << c.what;
    }
}

}  // namespace
}  // namespace pitamaru::ui
