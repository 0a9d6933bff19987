// The URL-to-file download against the photo-service simulator: a file appears under its name only after
// a complete 2xx reply; every failure leaves the name as it was and no temporary file behind.
#include "support/PhotoService.h"
#include "support/TempDir.h"
#include "transport/Http.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

using testsupport::PhotoService;
using testsupport::TempDir;

namespace {

// The address of one of a photo's images, read from the service's size list.
std::string imageUrl(const PhotoService& service, const std::string& id, char suffix) {
    transport::Http http;
    const std::string sizes = http.post(service.restUrl("flickr.photos.getSizes", "&photo_id=" + id));
    std::smatch match;
    const std::regex source(std::string("source=\"([^\"]*_") + suffix + "\\.jpg)\"");
    if (!std::regex_search(sizes, match, source)) {
        throw std::runtime_error("no image in " + sizes);
    }
    return match[1];
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isJpeg(const std::string& bytes) {
    return bytes.size() > 4 && bytes.compare(0, 2, "\xff\xd8") == 0 &&
           bytes.compare(bytes.size() - 2, 2, "\xff\xd9") == 0;
}

const transport::Timeouts kShort{5, 1};
// For fetches that succeed: the simulator makes an original before its first byte, which takes seconds in
// the sanitizer builds, and the stall time-out counts that silence.
const transport::Timeouts kPatient{5, 60};

} // namespace

TEST(DownloadToFile, StoresACompleteImageUnderItsName) {
    PhotoService service;
    TempDir dir;
    const std::string target = dir.file("52000000001_o.jpg");
    ASSERT_TRUE(transport::DownloadToFile(imageUrl(service, "52000000001", 'o'), target, kPatient));
    EXPECT_TRUE(isJpeg(testsupport::readFile(target)));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"52000000001_o.jpg"});
    // A later fetch replaces the file.
    testsupport::writeFile(target, "old");
    ASSERT_TRUE(transport::DownloadToFile(imageUrl(service, "52000000001", 't'), target, kPatient));
    EXPECT_TRUE(isJpeg(testsupport::readFile(target)));
}

TEST(DownloadToFile, FollowsARedirect) {
    PhotoService service({"--redirect", "302", "--faults-on", "images"});
    TempDir dir;
    ASSERT_TRUE(transport::DownloadToFile(imageUrl(service, "52000000001", 't'), dir.file("t.jpg"), kPatient));
    EXPECT_TRUE(isJpeg(testsupport::readFile(dir.file("t.jpg"))));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u); // getSizes, the image, the image under /moved
    EXPECT_EQ(requests[2].target.rfind("/moved/", 0), 0u);
    EXPECT_EQ(requests[1].method, "GET");
}

TEST(DownloadToFile, AFailedFetchLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool missingImage; // ask for an image the service does not have
        bool stopFirst;    // nothing listens any more
    };
    const std::vector<Case> cases = {
        {"missing image (404)", {}, true, false},
        {"server error", {"--fail-status", "500", "--faults-on", "images"}, false, false},
        {"body cut short", {"--cut-short", "--faults-on", "images"}, false, false},
        {"stalled after the headers", {"--stall", "--faults-on", "images"}, false, false},
        {"connection refused", {}, false, true},
    };
    for (const Case& c : cases) {
        PhotoService service(c.options);
        std::string url = imageUrl(service, "52000000002", 'm');
        if (c.missingImage) {
            url = std::regex_replace(url, std::regex("_m\\.jpg$"), "_x.jpg");
        }
        if (c.stopFirst) {
            service.stop();
        }
        for (const bool oldFile : {false, true}) {
            TempDir dir;
            const std::string target = dir.file("52000000002_m.jpg");
            if (oldFile) {
                testsupport::writeFile(target, "the old picture");
            }
            EXPECT_FALSE(transport::DownloadToFile(url, target, kShort)) << c.name;
            if (oldFile) {
                EXPECT_EQ(testsupport::readFile(target), "the old picture") << c.name;
                EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"52000000002_m.jpg"}) << c.name;
            } else {
                EXPECT_TRUE(namesIn(dir.path()).empty()) << c.name;
            }
        }
    }
}

TEST(DownloadToFile, FailsForATargetItCannotWrite) {
    PhotoService service;
    TempDir dir;
    const std::string url = imageUrl(service, "52000000001", 't');
    EXPECT_FALSE(transport::DownloadToFile(url, dir.file("no-such-folder/t.jpg"), kShort));
    EXPECT_FALSE(transport::DownloadToFile(url, dir.path(), kShort));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}
