// Photos that arrive broken, or not at all, or far larger than usual: the import and the next-wallpaper
// command go on, each failure is one log line where it happens, and no half-made file is ever left in the
// data folder.
#include "FaultCore.h"

#include "library/DataFolderCleanup.h"
#include "library/JpegToBmp.h"
#include "library/WallpaperDb.h"
#include "support/JpegTestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using faulttest::CoreOptions;
using faulttest::FaultCore;
using Lines = std::vector<std::string>;
namespace field = library::field;

const std::string kSeparator = "------------------------------";

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

std::string originalOf(int n) {
    return "5200000000" + std::to_string(n) + "_o.jpg";
}

TEST(FaultImage, BrokenOrMissingPhotosEndInOneLogLineAndLeaveNoHalfFile) {
    struct Case {
        const char* name;
        std::vector<std::string> service;
        bool downloaded;       // the transfer itself succeeds, so the file is there
        std::string errorText; // the import's error line (not downloaded) or the conversion's (downloaded)
    };
    const Case cases[] = {
        {"not found", {"--fail-status", "404"}, false, "the server answered with status 404"},
        {"transfer cut short", {"--cut-short"}, false, "transfer closed with"},
        {"JPEG cut off", {"--body", "truncated"}, true, "Premature end of JPEG file"},
        {"not a JPEG", {"--body", "html"}, true, "Not a JPEG file"},
        {"no bytes", {"--body", "empty"}, true, "Empty input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreOptions options;
        options.service = c.service;
        // Every original fits the screen, so the first one imported is the next wallpaper.
        options.service.insert(options.service.end(),
                               {"--faults-on", "images", "--photos", "2", "--original-size", "1600x1200"});
        options.screen = {1600, 1200};
        FaultCore f(options);
        f.start(library::WallpaperDataSet());

        f.core().SaveInteresting();
        const Lines import = f.takeLog();
        ASSERT_EQ(import.size(), 6u);
        for (int i : {1, 2}) {
            EXPECT_EQ(import[static_cast<size_t>(2 * i - 1)], originalOf(i));
            const std::string& result = import[static_cast<size_t>(2 * i)];
            if (c.downloaded) {
                EXPECT_EQ(result, "OK.");
            } else {
                EXPECT_EQ(result.rfind("Error: could not download " + f.service().baseUrl() + "/", 0), 0u) << result;
                EXPECT_NE(result.find(c.errorText), std::string::npos) << result;
            }
        }
        EXPECT_EQ(import.back(), kSeparator);
        // The rows are recorded before their downloads, and stay.
        EXPECT_EQ(f.table().rowCount(), 2u);

        f.core().NextWallpaper();
        const Lines next = f.takeLog();
        if (c.downloaded) {
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].rfind("Error: cannot convert " + f.folder() + originalOf(1), 0), 0u) << next[0];
            EXPECT_NE(next[0].find(c.errorText), std::string::npos) << next[0];
        } else {
            EXPECT_TRUE(next.empty()); // a photo whose file is missing is passed over in silence
        }
        EXPECT_TRUE(f.desktop().paths.empty());
        EXPECT_EQ(library::GetActiveWallpaper(f.core().state()), "");

        std::set<std::string> expected = {library::kTableFileName};
        if (c.downloaded) {
            expected.insert({originalOf(1), originalOf(2)});
        }
        EXPECT_EQ(namesIn(f.folder()), expected);
    }
}

TEST(FaultImage, APhotoOfTenThousandPixelsSquareBecomesTheWallpaper) {
    // The simulator makes the 100-megapixel original before its first byte, slowly in the sanitizer builds.
    FaultCore f({{"--photos", "1", "--original-size", "10000x10000"}, 300, {1000, 1000}});
    f.start(library::WallpaperDataSet());
    f.core().SaveInteresting();
    EXPECT_EQ(f.takeLog(), (Lines{"Downloading to " + f.folder(), originalOf(1), "OK.", kSeparator}));
    f.core().NextWallpaper();
    EXPECT_TRUE(f.takeLog().empty());

    const std::string bitmap = f.folder() + originalOf(1) + ".bmp";
    ASSERT_EQ(f.desktop().paths, Lines{bitmap});
    EXPECT_EQ(std::filesystem::file_size(bitmap), 54u + 30000u * 10000u);
    const auto row = f.table().findById("52000000001");
    ASSERT_TRUE(row);
    EXPECT_EQ(f.table().intValue(*row, field::width), 10000);
    EXPECT_EQ(f.table().intValue(*row, field::isActive), 1);
    EXPECT_EQ(namesIn(f.folder()), (std::set<std::string>{library::kTableFileName, library::kShownWallpaperFile,
                                                          originalOf(1), originalOf(1) + ".bmp"}));
}

// A progressive JPEG is decoded from a buffer of all its coefficients. A few hundred bytes that claim
// 30000 x 30000 pixels would make that buffer 2.7 GB: such a file is refused before anything is allocated.
TEST(FaultImage, AProgressivePhotoTooLargeToDecodeIsRefused) {
    testsupport::TempDir dir;
    const std::string jpeg = dir.file("9_o.jpg");
    testsupport::jpeg::JpegShape shape;
    shape.width = 64;
    shape.height = 64;
    shape.progressive = true;
    testsupport::jpeg::writeJpeg(jpeg, shape);
    std::string bytes = testsupport::readFile(jpeg);
    const size_t sof = bytes.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    bytes.replace(sof + 5, 4, "\x75\x30\x75\x30"); // height and width 30000
    testsupport::writeFile(jpeg, bytes);

    try {
        library::ConvertJpegToBmp(jpeg);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("30000 x 30000 pixels needs 2574 MB to convert"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"9_o.jpg"});

    // The same picture at its true size converts as before.
    testsupport::jpeg::writeJpeg(jpeg, shape);
    EXPECT_NO_THROW(library::ConvertJpegToBmp(jpeg));
}

} // namespace
