/*
 * Tests how XdgDefaultBrowser finds the browser command. A non-empty BROWSER variable wins
 * outright. Otherwise xdg-settings is asked for the default web browser, then xdg-mime for the
 * http scheme handler, and the desktop id it names is looked up in the application folders. The
 * raw Exec value of that desktop file is returned. ScriptedRunner stands in for running the xdg
 * tools and records each call, while the fixture points XDG_DATA_HOME and XDG_DATA_DIRS at a
 * temporary folder so the real system's desktop files are never read.
 */
#include "platform/DefaultBrowser.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using platform::CommandResult;
using platform::XdgDefaultBrowser;

namespace {

// Answers for the xdg tools, keyed by program name; records what was run.
class ScriptedRunner : public platform::CommandRunner {
public:
    // Keyed by argv[0] only, so every call to the same program gets the same answer whatever its
    // arguments.
    std::map<std::string, CommandResult> answers;
    // Each argv in call order, for checking which tools ran and with which words.
    std::vector<std::vector<std::string>> calls;

    // A program with no scripted answer gets a default CommandResult, which the tests use as a
    // tool that gave no answer at all.
    CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        calls.push_back(argv);
        auto it = answers.find(argv.at(0));
        return it == answers.end() ? CommandResult{} : it->second;
    }
    // A program counts as installed exactly when it has an answer, so removing an answer also
    // hides the tool.
    bool available(const std::string& program) override { return answers.count(program) > 0; }
};

// Builds a result for a tool that started, with the given output and exit status (0 when none is
// given).
CommandResult answered(const std::string& out, int status = 0) {
    CommandResult r;
    r.started = true;
    r.exitStatus = status;
    r.out = out;
    return r;
}

// Parent folders are created first so a desktop file can be placed in a subfolder such as
// applications/vendor; the file holds a minimal Desktop Entry with the given Exec value.
void writeDesktopFile(const std::string& path, const std::string& exec) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::writeFile(path, "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n");
}

class XdgDefaultBrowserTest : public ::testing::Test {
protected:
    // BROWSER is unset so the running user's own setting cannot win; the two system data folders
    // are joined with ":" as XDG_DATA_DIRS expects.
    void SetUp() override {
        env_.unset("BROWSER");
        env_.set("XDG_DATA_HOME", home());
        env_.set("XDG_DATA_DIRS", system1() + ":" + system2());
    }
    std::string home() const { return dir_.file("home"); }
    std::string system1() const { return dir_.file("sys1"); }
    std::string system2() const { return dir_.file("sys2"); }

    testsupport::TempDir dir_;
    testsupport::ScopedEnv env_;
    // Shared so the test can read the recorded calls after XdgDefaultBrowser has used the runner.
    std::shared_ptr<ScriptedRunner> runner_ = std::make_shared<ScriptedRunner>();
};

} // namespace

// The variable's value comes back unchanged, quotes and %s included, and no tool is run even
// though xdg-settings has an answer ready.
TEST_F(XdgDefaultBrowserTest, BrowserVariableWinsUnchanged) {
    env_.set("BROWSER", "\"/opt/web browser/run\" --new %s");
    runner_->answers["xdg-settings"] = answered("other.desktop\n");
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), "\"/opt/web browser/run\" --new %s");
    EXPECT_TRUE(runner_->calls.empty());
}

// The file sits only in the second system folder and is still found; the newline that ends the
// tool's output is not part of the desktop id.
TEST_F(XdgDefaultBrowserTest, ExecLineOfTheDefaultDesktopFile) {
    writeDesktopFile(system2() + "/applications/web.desktop", "/usr/lib/web-browser/web %u");
    runner_->answers["xdg-settings"] = answered("web.desktop\n");
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), "/usr/lib/web-browser/web %u");
    ASSERT_EQ(runner_->calls.size(), 1u);
    EXPECT_EQ(runner_->calls[0], (std::vector<std::string>{"xdg-settings", "get", "default-web-browser"}));
}

TEST_F(XdgDefaultBrowserTest, AsksXdgMimeWhenXdgSettingsHasNoAnswer) {
    writeDesktopFile(home() + "/applications/web.desktop", "web %U");
    // Three xdg-settings results that count as no answer: a tool that did not start, success with
    // empty output, and a desktop id that comes with a non-zero exit status.
    const CommandResult settingsAnswers[] = {CommandResult{}, answered("", 0), answered("web.desktop\n", 1)};
    for (const CommandResult& settings : settingsAnswers) {
        runner_->calls.clear();
        runner_->answers["xdg-settings"] = settings;
        // xdg-mime may list several ids separated by ";"; the command comes from the first one,
        // web.desktop.
        runner_->answers["xdg-mime"] = answered("web.desktop;other.desktop\n");
        EXPECT_EQ(XdgDefaultBrowser(runner_).command(), "web %U");
        // Exactly two calls: xdg-settings first, then xdg-mime as the second.
        ASSERT_EQ(runner_->calls.size(), 2u);
        EXPECT_EQ(runner_->calls[1],
                  (std::vector<std::string>{"xdg-mime", "query", "default", "x-scheme-handler/http"}));
    }
}

// With no scripted answers neither tool answers; the later steps add an id with no file, then a
// file with no Exec key.
TEST_F(XdgDefaultBrowserTest, NoValueWhenNothingIsRegisteredOrFound) {
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), std::nullopt) << "neither tool answers";
    runner_->answers["xdg-settings"] = answered("absent.desktop\n");
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), std::nullopt) << "no such desktop file";
    // The file is written outside the application folders and then copied in, so it is named
    // noexec.desktop in the home applications folder.
    testsupport::writeFile(dir_.file("noexec.desktop"), "[Desktop Entry]\nName=x\n");
    std::filesystem::create_directories(home() + "/applications");
    std::filesystem::copy_file(dir_.file("noexec.desktop"), home() + "/applications/noexec.desktop");
    runner_->answers["xdg-settings"] = answered("noexec.desktop\n");
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), std::nullopt) << "desktop file without Exec";
}

// A found entry whose Exec is empty gives an empty string, not std::nullopt, so "found but empty"
// stays distinct from "not found".
TEST_F(XdgDefaultBrowserTest, EmptyExecIsAnEmptyCommand) {
    writeDesktopFile(home() + "/applications/web.desktop", "");
    runner_->answers["xdg-settings"] = answered("web.desktop\n");
    EXPECT_EQ(XdgDefaultBrowser(runner_).command(), std::string());
}

// The folders run from XDG_DATA_HOME through each XDG_DATA_DIRS entry, each with "/applications/"
// appended, and the first folder that holds the id wins: system1 over system2, then home over both
// once a home file exists.
TEST_F(XdgDefaultBrowserTest, DesktopFilesAreFoundInFolderOrder) {
    writeDesktopFile(system1() + "/applications/web.desktop", "first");
    writeDesktopFile(system2() + "/applications/web.desktop", "second");
    std::vector<std::string> folders = platform::applicationFolders();
    EXPECT_EQ(folders, (std::vector<std::string>{home() + "/applications/", system1() + "/applications/",
                                                 system2() + "/applications/"}));
    EXPECT_EQ(platform::findDesktopFile("web.desktop", folders), system1() + "/applications/web.desktop");
    writeDesktopFile(home() + "/applications/web.desktop", "home");
    EXPECT_EQ(platform::findDesktopFile("web.desktop", folders), home() + "/applications/web.desktop");
}

// With both variables unset, HOME/.local/share comes first, then /usr/local/share and /usr/share,
// each with its applications subfolder.
TEST_F(XdgDefaultBrowserTest, DefaultFoldersWhenTheVariablesAreUnset) {
    env_.unset("XDG_DATA_HOME");
    env_.unset("XDG_DATA_DIRS");
    env_.set("HOME", "/home/someone");
    EXPECT_EQ(platform::applicationFolders(),
              (std::vector<std::string>{"/home/someone/.local/share/applications/", "/usr/local/share/applications/",
                                        "/usr/share/applications/"}));
}

// The id "vendor-web.desktop" names vendor/web.desktop below an application folder. An id that
// climbs out, holds a slash, lacks the ".desktop" ending, is only that ending, or is empty finds
// nothing.
TEST_F(XdgDefaultBrowserTest, DesktopIdsNameFilesInSubfoldersButNothingOutside) {
    writeDesktopFile(system1() + "/applications/vendor/web.desktop", "vendor");
    writeDesktopFile(dir_.file("outside.desktop"), "outside");
    const std::vector<std::string> folders = platform::applicationFolders();
    EXPECT_EQ(platform::findDesktopFile("vendor-web.desktop", folders), system1() + "/applications/vendor/web.desktop");
    for (const char* id : {"../../outside.desktop", "vendor/web.desktop", "web", ".desktop", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(platform::findDesktopFile(id, folders), std::nullopt);
    }
}

// Only the plain Exec key of the [Desktop Entry] group counts. Blanks around "=" and a CR before
// the newline are dropped, but trailing blanks and backslash escapes are kept. TryExec, Exec[de],
// Execute and Exec keys in action groups before or after the entry are ignored, and an empty or
// missing file gives std::nullopt.
TEST(ReadDesktopExec, TakesTheRawExecValueOfTheDesktopEntryGroup) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<std::string> exec;
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nName=B\nExec=\"/opt/b/b\" -new \"%u\"\n", "\"/opt/b/b\" -new \"%u\""},
        {"spaces around =", "[Desktop Entry]\nExec = b %u\n", "b %u"},
        {"trailing spaces kept", "[Desktop Entry]\nExec=b %u  \n", "b %u  "},
        {"CRLF lines", "[Desktop Entry]\r\nExec=b %u\r\n", "b %u"},
        {"escapes left as they are", "[Desktop Entry]\nExec=b\\sc %u\n", "b\\sc %u"},
        {"empty value", "[Desktop Entry]\nExec=\n", ""},
        {"other keys only", "[Desktop Entry]\nTryExec=b\nExec[de]=b\nExecute=b\n", std::nullopt},
        {"action group before the entry",
         "[Desktop Action new]\nExec=b --new\n[Desktop Entry]\nExec=b %u\n[Desktop Action x]\nExec=b -x\n", "b %u"},
        {"action group only", "[Desktop Action new]\nExec=b --new\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(dir.file("b.desktop"), c.content);
        EXPECT_EQ(platform::readDesktopExec(dir.file("b.desktop")), c.exec);
    }
    EXPECT_EQ(platform::readDesktopExec(dir.file("missing.desktop")), std::nullopt);
}
