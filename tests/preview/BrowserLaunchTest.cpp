/*
 * Tests how the preview opens a web address in a browser, through several functions.
 * parseBrowserPath cuts a program path from a registered browser command, GetDefaultBrowser turns
 * a lookup into that path or a message, and isOpenableAddress decides whether anything is opened.
 * encodeAddressForCommandLine and browserWorkingDirectory shape the started command line and its
 * folder, and BrowserLauncher ties these together in OpenUrl. Fake classes answer the
 * default-browser query, record process starts and reply to command runs, so most tests only check
 * what would be started and which messages reach the recording sink. Two tests use the real
 * process spawner: one with no browser, and one with a probe script named by a desktop file in a
 * temporary XDG data folder.
 */
#include "preview/BrowserLaunch.h"

#include "support/LaunchProbe.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::MessageSink;
using preview::BrowserLauncher;

namespace {

// A registered browser command, or none.
class FakeDefaultBrowser : public platform::DefaultBrowser {
public:
    explicit FakeDefaultBrowser(std::optional<std::string> command) : command_(std::move(command)) {}
    // Counts each query, so tests can check that one open asks once and an ignored address asks
    // not at all.
    std::optional<std::string> command() override {
        ++asked;
        return command_;
    }
    int asked = 0;

private:
    std::optional<std::string> command_;
};

// Records each start and answers with a chosen result.
class RecordingLauncher : public platform::ProcessLauncher {
public:
    struct Start {
        std::string commandLine;
        std::string workingDir;
    };
    // Records the command line and folder, and returns succeed without starting anything.
    bool start(const std::string& commandLine, const std::string& workingDir) override {
        starts.push_back({commandLine, workingDir});
        return succeed;
    }
    bool succeed = true;
    std::vector<Start> starts;
};

// Answers the default-browser query of the xdg tools with one desktop id.
class DesktopIdRunner : public platform::CommandRunner {
public:
    explicit DesktopIdRunner(std::string id) : id_(std::move(id)) {}
    // Whatever the argv, the id comes back on stdout with a newline. Only a call whose program is
    // xdg-settings exits with 0.
    platform::CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        platform::CommandResult r;
        r.started = true;
        r.exitStatus = argv.at(0) == "xdg-settings" ? 0 : 1;
        r.out = id_ + "\n";
        return r;
    }
    // Reports every tool as present, so the XDG lookup goes on to run them.
    bool available(const std::string&) override { return true; }

private:
    std::string id_;
};

const std::string kHome = "https://home.example/";
// Tests compare this text whole, with the home address at its end.
const std::string kLookupMessage =
    "Default browser cound not be determined\rPlease start your browser manually and visit https://home.example/";

std::string startFailureMessage(const std::string& argument) {
    // The text ends with whatever argument the launcher passes. In these tests that is a space
    // followed by the quoted, encoded address.
    return "Browser could not be started\n\rPlease open your browser manually and go to:\n\r" + argument;
}

} // namespace

TEST(ParseBrowserPath, KeepsTheProgramPathOfARegisteredCommand) {
    struct Case {
        const char* command;
        const char* path;
    };
    // A leading quote takes the path up to the next quote or the end. Without one, the path runs
    // up to the first hyphen or quote. Empty, quote-only and hyphen-first commands give an empty
    // path.
    const Case cases[] = {
        {"\"C:\\Program Files\\Web\\web.exe\" -url \"%1\"", "C:\\Program Files\\Web\\web.exe"},
        {"\"C:\\Program Files\\Web\\web.exe\" \"%1\"", "C:\\Program Files\\Web\\web.exe"},
        {"\"/opt/web/web\"", "/opt/web/web"},
        {"\"/opt/web/web", "/opt/web/web"},
        // Unquoted: up to the first hyphen or quote, nothing trimmed.
        {"C:\\PROGRA~1\\Web\\web.exe -url \"%1\"", "C:\\PROGRA~1\\Web\\web.exe "},
        {"/usr/bin/web -new %u", "/usr/bin/web "},
        {"C:\\Web\\web.exe %1", "C:\\Web\\web.exe %1"},
        {"/usr/bin/web \"%u\"", "/usr/bin/web "},
        // A hyphen in the path cuts it, quoted or not.
        {"\"C:\\My-Web\\web.exe\" \"%1\"", "C:\\My"},
        {"C:\\My-Web\\web.exe %1", "C:\\My"},
        {"/usr/lib/web-browser/web %u", "/usr/lib/web"},
        {"", ""},
        {"\"", ""},
        {"\"\" x", ""},
        {"-x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(preview::parseBrowserPath(c.command), c.path);
    }
}

TEST(GetDefaultBrowser, MissingOrEmptyCommandShowsTheLookupMessage) {
    struct Case {
        std::optional<std::string> command;
        std::string path;
        bool message;
    };
    // A missing or empty command clears the path and posts one plain message. A usable command
    // sets the path and posts nothing.
    const Case cases[] = {
        {std::nullopt, "", true},
        {std::string(), "", true},
        {std::string("\"/opt/web/web\" %u"), "/opt/web/web", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.value_or("(none)"));
        FakeDefaultBrowser browser(c.command);
        testsupport::RecordingMessageSink messages;
        // The value "stale" shows the path is overwritten even when the lookup fails.
        std::string path = "stale";
        preview::GetDefaultBrowser(path, browser, messages, kHome);
        EXPECT_EQ(path, c.path);
        if (c.message) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, kLookupMessage);
            EXPECT_EQ(messages.messages[0].kind, MessageSink::Kind::Plain);
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST(BrowserAddress, OnlyHttpAndHttpsOpen) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"http://a.example/", true},
        {"https://a.example/", true},
        {"http://", true},
        {"HTTP://a.example/", false},
        {"Http://a.example/", false},
        {"HTTPS://a.example/", false},
        {"ftp://a.example/", false},
        {"http:/", false},
        {"https:/", false},
        {"", false},
        {"N/A", false},
        {" http://a.example/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(preview::isOpenableAddress(c.address), c.opens);
    }
}

TEST(BrowserAddress, EncodingKeepsTheAddressOneArgument) {
    struct Case {
        std::string address;
        std::string encoded;
    };
    // Spaces, double quotes, backslashes and control bytes, including tab, CR, LF, DEL and NUL,
    // become %XX in upper-case hex. Existing % escapes, '@', '&' and bytes above 0x7F pass through
    // unchanged.
    const Case cases[] = {
        {"http://a.example/photos/x@N01/?a=1&b=%41", "http://a.example/photos/x@N01/?a=1&b=%41"},
        {"http://a.example/a b", "http://a.example/a%20b"},
        {"http://a.example/\"q\"", "http://a.example/%22q%22"},
        {"http://a.example/\t\r\n\x7f", "http://a.example/%09%0D%0A%7F"},
        {std::string("http://a.example/\0x", 19), "http://a.example/%00x"},
        {"http://a.example/dir\\", "http://a.example/dir%5C"},
        {"http://a.example/caf\xe9", "http://a.example/caf\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(preview::encodeAddressForCommandLine(c.address), c.encoded);
        // Between quotes on a command line it reads back as exactly that one argument.
        EXPECT_EQ(platform::splitCommandLine("web \"" + c.encoded + "\""),
                  (std::vector<std::string>{"web", c.encoded}));
    }
}

TEST(BrowserWorkingDirectory, IsThePathUpToItsLastSeparator) {
    struct Case {
        const char* path;
        const char* dir;
    };
    // The folder is everything up to and including the last '/' or '\\'. A drive colon counts as a
    // separator, and a name without one gives an empty folder.
    const Case cases[] = {
        {"/usr/bin/web", "/usr/bin/"},
        {"/usr/bin/web ", "/usr/bin/"},
        {"C:\\Web\\web.exe", "C:\\Web\\"},
        {"C:web.exe", "C:"},
        {"web", ""},
        {"", ""},
        {"/web", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(preview::browserWorkingDirectory(c.path), c.dir);
    }
}

class BrowserLauncherTest : public ::testing::Test {
protected:
    // Each call makes a new fake browser, so browser_->asked counts only that launcher's queries.
    // The message sink and the process launcher are shared across calls.
    BrowserLauncher launcherFor(std::optional<std::string> command) {
        browser_ = std::make_shared<FakeDefaultBrowser>(std::move(command));
        return BrowserLauncher(messages_, browser_, launcher_, kHome);
    }

    testsupport::RecordingMessageSink messages_;
    std::shared_ptr<FakeDefaultBrowser> browser_;
    std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
};

TEST_F(BrowserLauncherTest, StartsTheBrowserPathWithTheQuotedAddress) {
    struct Case {
        const char* command;
        std::string address;
        std::string commandLine;
        std::string workingDir;
    };
    // The command line is the parsed path, a space, and the encoded address in double quotes. The
    // working folder is that path's folder.
    const Case cases[] = {
        {"\"/opt/web/bin/web\" \"%1\"", "http://www.example.com/photos/owner/",
         "/opt/web/bin/web \"http://www.example.com/photos/owner/\"", "/opt/web/bin/"},
        {"\"C:\\Program Files\\Web\\web.exe\" -url \"%1\"", "http://a.example/",
         "C:\\Program Files\\Web\\web.exe \"http://a.example/\"", "C:\\Program Files\\Web\\"},
        // The unquoted form keeps its trailing space: two spaces before the address.
        {"/usr/bin/web -new %u", "https://a.example/", "/usr/bin/web  \"https://a.example/\"", "/usr/bin/"},
        // The registered arguments are not used, but a "%1" that is part of the parsed path stays.
        {"web %1", "http://a.example/", "web %1 \"http://a.example/\"", ""},
        {"\"/opt/web/web\" %u", "http://a.example/a b\"c\\", "/opt/web/web \"http://a.example/a%20b%22c%5C\"",
         "/opt/web/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared per case, so each open must start exactly one process.
        launcher_->starts.clear();
        launcherFor(std::string(c.command)).OpenUrl(c.address);
        ASSERT_EQ(launcher_->starts.size(), 1u);
        EXPECT_EQ(launcher_->starts[0].commandLine, c.commandLine);
        EXPECT_EQ(launcher_->starts[0].workingDir, c.workingDir);
        // The default browser is queried once for the single open.
        EXPECT_EQ(browser_->asked, 1);
    }
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(BrowserLauncherTest, IgnoredAddressesDoNothingAtAll) {
    // Addresses that fail isOpenableAddress return before the default browser is even asked.
    for (const char* address : {"N/A", "HTTP://a.example/", "ftp://a.example/", "http:/", "", "mailto:a@b"}) {
        SCOPED_TRACE(address);
        launcherFor(std::string("\"/opt/web/web\" %u")).OpenUrl(address);
        EXPECT_EQ(browser_->asked, 0);
    }
    EXPECT_TRUE(launcher_->starts.empty());
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(BrowserLauncherTest, StartFailureShowsTheAddressToOpenByHand) {
    launcher_->succeed = false;
    // The hyphen in My-Web cuts the path to /opt/My. The failure message then gets a space and the
    // quoted, encoded address.
    launcherFor(std::string("\"/opt/My-Web/web\" %u")).OpenUrl("http://a.example/x y");
    ASSERT_EQ(launcher_->starts.size(), 1u);
    EXPECT_EQ(launcher_->starts[0].commandLine, "/opt/My \"http://a.example/x%20y\"");
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, startFailureMessage(" \"http://a.example/x%20y\""));
    EXPECT_EQ(messages_.messages[0].kind, MessageSink::Kind::Plain);
}

TEST(BrowserLauncherReal, NoBrowserGivesBothMessagesInTurn) {
    // The real launcher: a command line that begins with the quoted address has no program to start.
    testsupport::RecordingMessageSink messages;
    BrowserLauncher launcher(messages, std::make_shared<FakeDefaultBrowser>(std::nullopt),
                             std::make_shared<platform::SpawnProcessLauncher>(), kHome);
    launcher.OpenUrl("http://a.example/");
    // The two messages must come in this order: the lookup message first, then the start failure
    // with the same quoted argument.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].text, kLookupMessage);
    EXPECT_EQ(messages.messages[1].text, startFailureMessage(" \"http://a.example/\""));
}

TEST(BrowserLauncherReal, StartsTheDefaultBrowserOfTheDesktopFile) {
    // A fake browser script, named by a desktop file in a private data folder, reports its arguments.
    testsupport::PlainTempDir dir;
    // Separate bin and data folders go in a fresh temporary directory, and the desktop file goes
    // under data/applications.
    const std::string bin = dir.path() + "bin/";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(dir.path() + "data/applications");
    testsupport::ScopedEnv env;
    // BROWSER is unset, and XDG_DATA_DIRS points at a folder that is never created. Only the
    // private desktop file can then name the browser.
    env.unset("BROWSER");
    env.set("XDG_DATA_HOME", dir.path() + "data");
    env.set("XDG_DATA_DIRS", dir.path() + "none");

    // The second address holds a space and a quote, so the encoded form must reach the real
    // program as one argument.
    const std::string addresses[] = {"https://www.example.com/photos/someone/", "http://a.example/a b\"c"};
    int n = 0;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        // A new report file for each address means a report left by the first run cannot satisfy
        // the wait for the second.
        const std::string report = dir.path() + "report" + std::to_string(++n);
        testsupport::writeProbeScript(bin + "webprobe", report);
        // The Exec line quotes the script path and adds %u. The launcher's parsing keeps only the
        // script path.
        testsupport::writeFile(dir.path() + "data/applications/webprobe.desktop",
                               "[Desktop Entry]\nType=Application\nName=Web\nExec=\"" + bin + "webprobe\" %u\n");

        testsupport::RecordingMessageSink messages;
        BrowserLauncher launcher(
            messages,
            std::make_shared<platform::XdgDefaultBrowser>(std::make_shared<DesktopIdRunner>("webprobe.desktop")),
            std::make_shared<platform::SpawnProcessLauncher>(), kHome);
        launcher.OpenUrl(address);
        EXPECT_TRUE(messages.messages.empty());
        // The probe writes its report when it runs, so the test waits for the file before reading
        // it.
        ASSERT_TRUE(testsupport::waitForFile(report)) << "the browser did not start";
        const auto probe = testsupport::readProbeReport(report);
        // The script must get exactly one argument, the encoded address, and run in the bin folder
        // as a session leader.
        EXPECT_EQ(probe.args, std::vector<std::string>{preview::encodeAddressForCommandLine(address)});
        EXPECT_EQ(probe.cwd + "/", bin);
        EXPECT_TRUE(probe.sessionLeader);
    }
}
