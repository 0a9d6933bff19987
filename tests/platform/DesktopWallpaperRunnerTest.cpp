#include "platform/CommandRunner.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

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

// A time-out ends what the command started as well: it runs in a process group of its own.
TEST(ProcessCommandRunner, TimeOutKillsTheCommandsChildrenToo) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"sh", "-c", "sleep 60 & echo $!; wait"}, 300ms);
    EXPECT_TRUE(r.timedOut);
    ASSERT_FALSE(r.out.empty());
    const int helper = std::stoi(r.out);
    ASSERT_GT(helper, 1);
    // Gone, or a zombie that its new parent has not reaped yet; the signal may take a moment to land.
    const auto running = [helper] {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string pid, name, state;
        return static_cast<bool>(stat >> pid >> name >> state) && state != "Z";
    };
    for (int i = 0; i < 500 && running(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(running()) << "the helper outlived the time-out";
    if (running()) {
        ::kill(helper, SIGKILL);
    }
}

TEST(ProcessCommandRunner, KeepsAtMostAMegabyteOfEachOutput) {
    ProcessCommandRunner runner;
    const auto r = runner.run({"sh", "-c", "head -c 5000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo done"}, 20s);
    EXPECT_FALSE(r.timedOut) << "stopped reading its output";
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.size(), 1u << 20);
    EXPECT_EQ(r.err.size(), 1u << 20);
}

// The waits need no event loop: on plain threads, two commands at once, each with its own process object.
// (Both threads exist before either starts its command: under ThreadSanitizer, a thread started after a
// command while others run is refused; see CommandRunner.cpp.)
TEST(ProcessCommandRunner, RunsOnThreadsWithoutAnEventLoop) {
    std::promise<void> go;
    const std::shared_future<void> started = go.get_future().share();
    platform::CommandResult results[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&results, started, i] {
            started.wait();
            results[i] = ProcessCommandRunner().run(
                {"sh", "-c", "sleep 0.2; echo " + std::to_string(i) + "; exit " + std::to_string(i + 4)}, 20s);
        });
    }
    go.set_value();
    for (int i = 0; i < 2; ++i) {
        threads[i].join();
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].started);
        EXPECT_FALSE(results[i].timedOut);
        EXPECT_EQ(results[i].exitStatus, i + 4);
        EXPECT_EQ(results[i].out, std::to_string(i) + "\n");
    }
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

// Tools get our UTF-8 paths as text only in a UTF-8 locale: one is given where ours has none.
TEST(ProcessCommandRunner, CommandsGetAUtf8CharacterTypeWhenOursHasNone) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* seen; // LC_ALL|LC_CTYPE|LANG as the command sees them
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "|C.UTF-8|"},         {"C", nullptr, "de_DE.UTF-8", "|C.UTF-8|de_DE.UTF-8"},
        {"POSIX", "en_US.UTF-8", nullptr, "|C.UTF-8|"},   {nullptr, nullptr, "de_DE.UTF-8", "||de_DE.UTF-8"},
        {"fr_FR.utf8", nullptr, nullptr, "fr_FR.utf8||"}, {nullptr, "sv_SE.UTF-8", "C", "|sv_SE.UTF-8|C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        testsupport::ScopedEnv env;
        const auto put = [&env](const char* name, const char* value) {
            if (value) {
                env.set(name, value);
            } else {
                env.unset(name);
            }
        };
        put("LC_ALL", c.lcAll);
        put("LC_CTYPE", c.lcCtype);
        put("LANG", c.lang);
        const auto r =
            ProcessCommandRunner().run({"sh", "-c", "printf '%s|%s|%s' \"$LC_ALL\" \"$LC_CTYPE\" \"$LANG\""}, 10s);
        EXPECT_EQ(r.out, c.seen);
    }
}
