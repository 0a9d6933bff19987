// Service text that would be dangerous in a path or on a command line: the download thread refuses a photo
// whose id is no plain file name before it stores or fetches anything, and an owner address full of quotes,
// blanks and "--" reaches the browser as exactly one argument.
#include "preview/BrowserLaunch.h"
#include "preview/u_dlthread.h"

#include "PreviewTestEnv.h"

#include "service/FlickrPhoto.h"
#include "support/LaunchProbe.h"
#include "support/RecordingMessageSink.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kHostileIds = {"../../escaped", "sub/dir", "with space", "with\"quote"};

TEST(HostileServiceText, TheDownloadThreadRefusesAnIdThatIsNoFileName) {
    previewtest::Env env({"--hostile-ids", "--photos", "1"});
    const std::string folder = env.state().DataFolder;
    int updates = 0;
    for (const std::string& id : kHostileIds) {
        SCOPED_TRACE(id);
        TFlickrDLThread::Context context;
        context.state = &env.state();
        context.settings = env.settings;
        context.updateSlot = [&updates](int, const std::string&, const std::string&) { ++updates; };
        new TFlickrDLThread(TFlickrPhoto(nullptr, id), 0, context);
        ASSERT_TRUE(previewtest::waitForDownloadThreads());
        // The service was asked about the photo, so the refusal is the thread's own.
        EXPECT_GT(env.requestsFor("flickr.photos.getInfo"), 0);
        EXPECT_FALSE(env.hasRow(id));
        EXPECT_FALSE(std::filesystem::exists(folder + id + "_t.jpg"));
    }
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(env.requestsFor("_t.jpg"), 0);
    // Nothing in the data folder but the folder itself.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // An ordinary photo of the same catalogue goes through.
    TFlickrDLThread::Context context;
    context.state = &env.state();
    context.settings = env.settings;
    context.updateSlot = [&updates](int, const std::string&, const std::string&) { ++updates; };
    new TFlickrDLThread(TFlickrPhoto(nullptr, testsupport::photoIdAt(0)), 0, context);
    ASSERT_TRUE(previewtest::waitForDownloadThreads());
    EXPECT_EQ(updates, 1);
}

class FixedBrowser : public platform::DefaultBrowser {
public:
    explicit FixedBrowser(std::string command) : command_(std::move(command)) {}
    std::optional<std::string> command() override { return command_; }

private:
    std::string command_;
};

TEST(HostileServiceText, AnOwnerAddressReachesTheBrowserAsOneArgument) {
    testsupport::PlainTempDir dir;
    const std::string probe = dir.path() + "webprobe";
    const std::string addresses[] = {
        "http://www.example.com/photos/a\" --new-window \"http://evil.example/",
        "http://www.example.com/photos/ --incognito",
        "http://www.example.com/--help",
        "http://www.example.com/photos/x\\\" -x \\\\\"",
        "http://www.example.com/photos/\t--tab\n--line",
    };
    int n = 0;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const std::string report = dir.path() + "report" + std::to_string(++n);
        testsupport::writeProbeScript(probe, report);
        testsupport::RecordingMessageSink messages;
        preview::BrowserLauncher launcher(messages, std::make_shared<FixedBrowser>("\"" + probe + "\" -- %1"),
                                          std::make_shared<platform::SpawnProcessLauncher>(), "http://home.example/");
        launcher.OpenUrl(address);
        EXPECT_TRUE(messages.messages.empty());
        ASSERT_TRUE(testsupport::waitForFile(report)) << "the browser did not start";
        const auto args = testsupport::readProbeReport(report).args;
        ASSERT_EQ(args.size(), 1u);
        EXPECT_EQ(args[0], preview::encodeAddressForCommandLine(address));
        EXPECT_EQ(args[0].rfind("http://www.example.com/", 0), 0u);
    }
}

} // namespace
