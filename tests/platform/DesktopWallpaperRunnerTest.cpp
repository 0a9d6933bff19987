#include "platform/CommandRunner.h"

#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace std::chrono_literals;
using platform::ProcessCommandRunner;

// The runner that the wallpaper commands go through, against real programs. (sh appears here only as a
// handy program to run; the runner itself never goes through a shell.)

TEST(ProcessCommandRunner, PassesArgumentsVerbatimAndCapturesOutput) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"printf", "[%s]", "a b", "it's", "\"q\"", "", "$HOME", "*"}, 10s);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "[a b][it's][\"q\"][][$HOME][*]");
    EXPECT_EQ(r.err, "");
}

TEST(ProcessCommandRunner, ReportsHowTheCommandEnded) {
    struct Case {
        const char* script;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"echo partial; kill -TERM $$", 128 + SIGTERM, "partial\n", ""},
        {"exit 0", 0, "", ""},
    };
    ProcessCommandRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto r = runner.run({"sh", "-c", c.script}, 10s);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ProcessCommandRunner, MissingProgramIsNotStarted) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"muralto-no-such-program", "x"}, 10s);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.err, "");
    EXPECT_FALSE(runner.available("muralto-no-such-program"));
    EXPECT_TRUE(runner.available("sh"));
    EXPECT_TRUE(runner.available("/bin/sh"));
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("plain"), "data");
    ::chmod(dir.file("plain").c_str(), 0644);
    EXPECT_FALSE(runner.available(dir.file("plain"))) << "not executable";
    EXPECT_FALSE(runner.available(dir.path())) << "a folder";
}

TEST(ProcessCommandRunner, StandardInputIsEmpty) {
    // A command that reads its input must not wait for a terminal.
    ProcessCommandRunner runner;
    const auto r = runner.run({"cat"}, 20s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
}

TEST(ProcessCommandRunner, CommandPastTheLimitIsKilled) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"sh", "-c", "echo begun; exec sleep 60"}, 300ms);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 128 + SIGKILL);
    EXPECT_EQ(r.out, "begun\n");
}

// Desktop tools may start a helper that lives on with our pipes; the command's own end is what counts.
TEST(ProcessCommandRunner, BackgroundHelperHoldingThePipesDoesNotDelayTheEnd) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"sh", "-c", "sleep 60 & echo $!"}, 5s);
    EXPECT_FALSE(r.timedOut) << "waited for the helper instead of the command";
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_FALSE(r.out.empty());
    const int helper = std::stoi(r.out);
    ASSERT_GT(helper, 1);
    ::kill(helper, SIGKILL);
}
