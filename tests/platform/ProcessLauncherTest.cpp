/*
 * Tests splitting a command line by the Windows quoting rules, quoting an argument so that the
 * split reads it back unchanged, and starting a program with SpawnProcessLauncher. The launcher
 * tests write a probe script that records its arguments, working folder, session state and open
 * descriptors in a report file. startAndRead starts a command line, waits for that report and
 * parses it, and the failure cases check that start returns false and the probe never ran.
 */
#include "platform/ProcessLauncher.h"

#include "support/LaunchProbe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::SpawnProcessLauncher;
using platform::splitCommandLine;
using Args = std::vector<std::string>;

// Before a quote, backslashes pair up: a\\\"b (three then a quote) keeps one backslash and a
// literal quote, giving a\"b, while four then a quote keep two and the quote opens a quoted part.
TEST(SplitCommandLine, FollowsTheWindowsRulesForQuotesAndBackslashes) {
    struct Case {
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        // Backslashes are literal unless they come before a double quote.
        {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        {"prog a\\", {"prog", "a\\"}},
        // Two double quotes inside a quoted part give one literal quote.
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
        // The program is taken as it stands: up to the closing quote, backslashes included.
        {"\"C:\\Program Files\\B\\b.exe\" \"http://a/\"", {"C:\\Program Files\\B\\b.exe", "http://a/"}},
        {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
        {"\"/opt/my browser/run\"", {"/opt/my browser/run"}},
        {"/usr/bin/browse  \"http://a/\"", {"/usr/bin/browse", "http://a/"}},
        {"/usr/bin/browse %1 \"http://a/\"", {"/usr/bin/browse", "%1", "http://a/"}},
        // A line that begins with a blank has an empty program.
        {" \"http://a/\"", {"", "http://a/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.args);
    }
}

// Quoting is the inverse of the split: every argument, awkward ones included, comes back as it was.
TEST(QuoteArgument, SplitCommandLineReadsTheQuotedArgumentBack) {
    // The list covers a trailing backslash, backslashes before quotes, an empty argument, a lone
    // tab and doubled quotes, the cases where quoting and splitting must agree exactly.
    const std::vector<std::string> arguments = {
        "plain", "with space", "say \"hi\"",        "C:\\dir\\", "C:\\dir with space\\",          "a\\\\\"b",
        "",      "\t",         "\\\\server\\share", "x\"\"y",    "http://example.org/?a=1&b=%20",
    };
    std::string line = "program";
    for (const std::string& a : arguments) {
        line += " " + platform::quoteArgument(a);
    }
    std::vector<std::string> expected = {"program"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(splitCommandLine(line), expected) << line;
    EXPECT_EQ(platform::quoteArgument("plain"), "plain") << "nothing to quote";
    EXPECT_EQ(platform::quoteArgument("C:\\a b\\"), "\"C:\\a b\\\\\"");
}

class SpawnProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names are appended straight to dir_.path(), so that path ends in a separator.
        script_ = dir_.path() + "probe";
        report_ = dir_.path() + "report";
        testsupport::writeProbeScript(script_, report_);
        ::mkdir((dir_.path() + "work").c_str(), 0755);
    }

    testsupport::ProbeReport startAndRead(const std::string& commandLine, const std::string& workingDir) {
        // EXPECT rather than ASSERT, since this helper returns a value; the report is read even
        // after a failed start.
        EXPECT_TRUE(launcher_.start(commandLine, workingDir));
        EXPECT_TRUE(testsupport::waitForFile(report_)) << "the started program did not report";
        return testsupport::readProbeReport(report_);
    }

    testsupport::PlainTempDir dir_;
    std::string script_;
    std::string report_;
    SpawnProcessLauncher launcher_;
};

TEST_F(SpawnProcessLauncherTest, StartsTheProgramWithItsArgumentsInTheWorkingFolder) {
    // Two blanks after the script show that runs of blanks separate; single quotes do not quote,
    // so 'single' arrives with them. The report's args leave out the program itself.
    const auto report = startAndRead(script_ + "  \"http://a/?q=1 2\" plain \"\" 'single'", dir_.path() + "work");
    EXPECT_EQ(report.args, (Args{"http://a/?q=1 2", "plain", "", "'single'"}));
    EXPECT_EQ(report.cwd, dir_.path() + "work");
}

TEST_F(SpawnProcessLauncherTest, EmptyWorkingFolderKeepsOurs) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    const auto report = startAndRead("\"" + script_ + "\" x", "");
    EXPECT_EQ(report.cwd, here);
    EXPECT_EQ(report.args, Args{"x"});
}

TEST_F(SpawnProcessLauncherTest, ProgramRunsInItsOwnSessionWithoutOurDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // not close-on-exec: a plain child would inherit both ends
    const auto report = startAndRead(script_, "");
    ::close(fds[0]);
    ::close(fds[1]);
    // The started program leads its own session, descriptor 0 stays open in it, and neither end of
    // the pipe open here at start reaches it.
    EXPECT_TRUE(report.sessionLeader);
    EXPECT_EQ(report.fds.count(fds[0]), 0u);
    EXPECT_EQ(report.fds.count(fds[1]), 0u);
    EXPECT_EQ(report.fds.count(0), 1u);
}

TEST_F(SpawnProcessLauncherTest, NoShellReadsTheCommandLine) {
    // Each word arrives literally; a shell would expand $HOME, split at ';', run `id` and expand
    // *.
    const auto report = startAndRead(script_ + " $HOME \"a;b\" `id` *", "");
    EXPECT_EQ(report.args, (Args{"$HOME", "a;b", "`id`", "*"}));
}

TEST_F(SpawnProcessLauncherTest, ProgramIsLookedUpOnPath) {
    // sh is found on PATH; it writes the report itself.
    EXPECT_TRUE(launcher_.start("sh -c \"echo found > '" + report_ + "'\"", ""));
    ASSERT_TRUE(testsupport::waitForFile(report_));
    std::ifstream in(report_);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "found");
}

TEST_F(SpawnProcessLauncherTest, FailsWhenTheProgramCannotBeStarted) {
    struct Case {
        const char* what;
        std::string commandLine;
        std::string workingDir;
    };
    // Each case must make start return false instead of running anything, including a missing
    // working folder with a valid program.
    const Case cases[] = {
        {"empty command line", "", ""},
        {"empty program before a quoted address", " \"http://a/\"", ""},
        {"no such program", "muralto-no-such-browser \"http://a/\"", ""},
        {"no such path", dir_.path() + "missing \"http://a/\"", ""},
        {"a folder, not a program", dir_.path() + "work \"http://a/\"", ""},
        {"path cut at a hyphen, with a trailing space", "/usr/bin/x  \"http://a/\"", ""},
        {"no such working folder", script_ + " x", dir_.path() + "missing/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(launcher_.start(c.commandLine, c.workingDir));
    }
    // All cases share report_, so a case that ran the probe would have left the file behind.
    EXPECT_FALSE(std::filesystem::exists(report_)) << "the probe must not have run";
}
