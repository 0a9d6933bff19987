// The simulator's options for awkward services: bodies that are not what they should be, very large
// replies, very large originals and photos whose ids are no file names.
#include "SimulatorClient.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using simtest::get;
using simtest::rest;
using simtest::runSimulator;
using testsupport::PhotoService;

namespace {

// The path of a photo's image of this size label, taken from its size list.
std::string imagePath(const PhotoService& service, const std::string& id, const std::string& label) {
    const auto sizes =
        simtest::named(simtest::elements(get(service, rest("flickr.photos.getSizes", "&photo_id=" + id)).body), "size");
    for (const auto& size : sizes) {
        if (size.attr("label") == label) {
            return size.attr("source").substr(service.baseUrl().size());
        }
    }
    return "";
}

// Waits up to five seconds for the simulator to end by itself; after that it is stopped by force. The exit
// status is left in status either way.
bool endsWithinFiveSeconds(pid_t simulator, int& status) {
    for (int i = 0; i < 500; ++i) {
        if (waitpid(simulator, &status, WNOHANG) == simulator) {
            return true;
        }
        usleep(10000);
    }
    kill(simulator, SIGKILL);
    waitpid(simulator, &status, 0);
    return false;
}

} // namespace

TEST(SimulatorFaults, BodyFaultsReplaceTheBodyWithStatus200WhereTheyAreAsked) {
    // The catalogue does not change from run to run: the real replies and the image's path are the same.
    std::string listReply;
    std::string image;
    std::string thumbPath;
    {
        PhotoService plain({"--photos", "2"});
        listReply = get(plain, rest("flickr.interestingness.getList")).body;
        thumbPath = imagePath(plain, "52000000001", "Thumbnail");
        image = get(plain, thumbPath).body;
    }
    ASSERT_GT(image.size(), 100u);
    struct Case {
        std::string kind;
        std::string scope;
    };
    for (const Case& c : {Case{"html", "rest"}, Case{"empty", "images"}, Case{"truncated", "all"}}) {
        SCOPED_TRACE(c.kind + " on " + c.scope);
        PhotoService service({"--photos", "2", "--body", c.kind, "--faults-on", c.scope});
        const auto list = get(service, rest("flickr.interestingness.getList"));
        const auto thumb = get(service, thumbPath);
        EXPECT_EQ(list.status, 200);
        EXPECT_EQ(thumb.status, 200);
        const bool onRest = c.scope != "images";
        const bool onImages = c.scope != "rest";
        const auto expected = [&c](const std::string& real) {
            return c.kind == "empty" ? std::string() : c.kind == "truncated" ? real.substr(0, real.size() / 2) : real;
        };
        if (c.kind == "html") {
            EXPECT_EQ(list.body.rfind("<!DOCTYPE html>", 0), 0u) << list.body;
            EXPECT_EQ(list.contentType.rfind("text/html", 0), 0u);
        } else {
            EXPECT_EQ(list.body, onRest ? expected(listReply) : listReply);
        }
        // Compared as a whole, not printed: the bytes are a JPEG's.
        EXPECT_TRUE(thumb.body == (onImages ? expected(image) : image)) << thumb.body.size() << " bytes";
    }
}

TEST(SimulatorFaults, PaddedRepliesStayValidAndHaveTheirSize) {
    PhotoService plain({"--photos", "2"});
    PhotoService padded({"--photos", "2", "--rest-padding", "5242880"});
    const std::string path = rest("flickr.interestingness.getList");
    const std::string small = get(plain, path).body;
    const std::string large = get(padded, path).body;
    EXPECT_EQ(large.size(), small.size() + 5242880u);
    EXPECT_EQ(large.compare(0, small.size(), small), 0);
    EXPECT_EQ(simtest::named(simtest::elements(large), "photo").size(), 2u); // still well-formed XML
}

TEST(SimulatorFaults, OriginalSizeSetsTheListedAndTheServedSize) {
    PhotoService service({"--photos", "1", "--original-size", "10000x10000"});
    const auto sizes = simtest::named(
        simtest::elements(get(service, rest("flickr.photos.getSizes", "&photo_id=52000000001")).body), "size");
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().attr("label"), "Original");
    EXPECT_EQ(sizes.back().attr("width"), "10000");
    EXPECT_EQ(sizes.back().attr("height"), "10000");
    const auto original = get(service, imagePath(service, "52000000001", "Original"));
    EXPECT_EQ(simtest::decodeJpeg(original.body), std::make_pair(10000, 10000));
    EXPECT_LT(original.body.size(), 8u << 20);
    // The smaller sizes follow the original's shape.
    EXPECT_EQ(simtest::decodeJpeg(get(service, imagePath(service, "52000000001", "Thumbnail")).body),
              std::make_pair(100, 100));
}

TEST(SimulatorFaults, HostileIdsLeadTheListAndAreAnsweredLikeOtherPhotos) {
    PhotoService service({"--photos", "2", "--hostile-ids"});
    const auto photos =
        simtest::named(simtest::elements(get(service, rest("flickr.interestingness.getList")).body), "photo");
    const std::vector<std::string> hostile = {"../../escaped", "sub/dir", "with space", "with\"quote"};
    ASSERT_EQ(photos.size(), hostile.size() + 2);
    for (size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(photos[i].attr("id"), hostile[i]);
    }
    EXPECT_EQ(photos[hostile.size()].attr("id"), "52000000001");
    // Asked for by its id (percent-encoded in the query), a hostile photo has its information and sizes.
    const auto info = simtest::elements(get(service, rest("flickr.photos.getInfo", "&photo_id=sub%2Fdir")).body);
    EXPECT_EQ(simtest::named(info, "photo").at(0).attr("id"), "sub/dir");
    const auto sizes = simtest::named(
        simtest::elements(get(service, rest("flickr.photos.getSizes", "&photo_id=with%22quote")).body), "size");
    EXPECT_EQ(sizes.size(), 4u);
}

TEST(SimulatorFaults, OptionsAreInTheHelpAndBadValuesAreRefused) {
    const auto [help, helpCode] = runSimulator("--help");
    EXPECT_EQ(helpCode, 0);
    for (const char* option : {"--body", "--rest-padding", "--original-size", "--hostile-ids", "--exit-with-parent",
                               "--exit-when-gone", "--output"}) {
        EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    for (const char* arguments : {"--body", "--body gzip", "--rest-padding -1", "--original-size 10000",
                                  "--original-size 0x10", "--original-size 40000x10"}) {
        const auto [output, code] = runSimulator(arguments);
        EXPECT_EQ(code, 2) << arguments;
        EXPECT_NE(output.find("muralto-photo-service: "), std::string::npos) << arguments;
    }
}

// A test that dies leaves no simulator behind: started with --exit-with-parent by a process that then ends,
// the simulator stops as on SIGTERM. This process takes in the orphan (as a subreaper) to see how it ends.
TEST(SimulatorFaults, ExitsCleanlyWhenItsParentEnds) {
    testsupport::TempDir dir;
    const std::string portFile = dir.file("port");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // Only plain system calls here: starts the simulator, says its pid, waits for it to listen, ends.
        std::string bin = MURALTO_PHOTO_SERVICE_BIN;
        std::string port = portFile;
        char* argv[] = {bin.data(),
                        const_cast<char*>("--port"),
                        const_cast<char*>("0"),
                        const_cast<char*>("--port-file"),
                        port.data(),
                        const_cast<char*>("--exit-with-parent"),
                        nullptr};
        pid_t simulator = -1;
        if (posix_spawn(&simulator, argv[0], nullptr, nullptr, argv, environ) != 0) {
            _exit(1);
        }
        (void)!write(pipeFds[1], &simulator, sizeof simulator);
        for (int i = 0; i < 1000 && access(port.c_str(), F_OK) != 0; ++i) {
            usleep(10000);
        }
        _exit(0);
    }
    pid_t simulator = -1;
    ASSERT_EQ(read(pipeFds[0], &simulator, sizeof simulator), static_cast<ssize_t>(sizeof simulator));
    close(pipeFds[0]);
    close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(portFile)) << "the simulator never listened";

    // Its parent gone, the simulator ends by itself, cleanly; after five seconds it is stopped by force.
    const bool ended = endsWithinFiveSeconds(simulator, status);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A program that can neither signal the simulator nor give it a standard error (a Windows test under wine)
// has its messages written to a file, and stops it by removing another: the simulator ends cleanly, and
// runs on while the file is there.
TEST(SimulatorFaults, WritesItsMessagesToAFileAndEndsCleanlyOnceItsFileIsGone) {
    testsupport::TempDir dir;
    const std::string portFile = dir.file("port");
    std::string watched = dir.file("running");
    testsupport::writeFile(watched, "");
    std::string output = dir.file("output.txt");
    std::string bin = MURALTO_PHOTO_SERVICE_BIN;
    char* argv[] = {bin.data(),
                    const_cast<char*>("--output"),
                    output.data(),
                    const_cast<char*>("--port"),
                    const_cast<char*>("0"),
                    const_cast<char*>("--port-file"),
                    const_cast<char*>(portFile.c_str()),
                    const_cast<char*>("--exit-when-gone"),
                    watched.data(),
                    nullptr};
    pid_t simulator = -1;
    ASSERT_EQ(posix_spawn(&simulator, argv[0], nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 1000 && !std::filesystem::exists(portFile); ++i) {
        usleep(10000);
    }
    int status = 0;
    ASSERT_TRUE(std::filesystem::exists(portFile)) << "the simulator never listened";
    // Several looks at the file later it still runs.
    usleep(500000);
    EXPECT_EQ(waitpid(simulator, &status, WNOHANG), 0);
    EXPECT_EQ(testsupport::readFile(output), "muralto-photo-service: listening on http://127.0.0.1:" +
                                                 std::to_string(std::stoi(testsupport::readFile(portFile))) + "\n");

    std::filesystem::remove(watched);
    const bool ended = endsWithinFiveSeconds(simulator, status);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
