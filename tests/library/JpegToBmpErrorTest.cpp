/*
 * Checks that ConvertJpegToBmp throws a runtime_error naming both the reason and the JPEG's path
 * for missing, empty, foreign, cut-off, corrupted and oversized input. The same checks also run
 * with an older bitmap beside the JPEG, which must stay untouched, and the folder listing must
 * come out unchanged. ConvertJpegToBmpFile must throw when the target folder is missing, and leave
 * nothing behind. Good JPEGs are made in a scratch folder, then cut or altered at places found
 * from the first scan's header.
 */
#include "library/JpegToBmp.h"

#include "support/JpegTestImages.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace testsupport::jpeg;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator throws if the folder is missing, and its order is unspecified, hence the
    // sort below.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A good JPEG's bytes, made in a scratch folder.
std::string goodJpeg(bool progressive) {
    // The scratch folder is removed on return, so only the bytes survive.
    TempDir scratch;
    JpegShape s;
    s.width = 64;
    s.height = 64;
    s.progressive = progressive;
    writeJpeg(scratch.file("good.jpg"), s);
    return readFile(scratch.file("good.jpg"));
}

// Where the entropy-coded data of the first scan begins.
size_t scanStart(const std::string& jpeg) {
    const size_t sos = jpeg.find("\xFF\xDA");
    // The two bytes after the marker give the header's length, counting themselves; with the
    // marker at 600 and a length of 12, the data begins at 614.
    const size_t length = static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

size_t scanMiddle(const std::string& jpeg) {
    // Example: scan data from 614 in a 2000-byte file gives 1307, a cut well inside the
    // entropy-coded data.
    return (scanStart(jpeg) + jpeg.size()) / 2;
}

} // namespace

// Every failure is an exception that names the reason, and no bitmap comes of it: neither a new one nor a
// change to one already there, nor a temporary file left behind.
TEST(JpegToBmpErrors, BadInputThrowsAndLeavesNoBitmap) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> bytes; // no value: no file at all
        const char* reason;                                // part of the error's text
    };
    const Case cases[] = {
        {"missing file", [] { return std::nullopt; }, "No such file"},
        {"empty file", [] { return std::string(); }, "Empty input file"},
        {"not a JPEG", [] { return std::string("<html><body>Not found</body></html>"); }, "Not a JPEG file"},
        {"cut off in the headers",
         [] {
             const std::string j = goodJpeg(false);
             return j.substr(0, j.find("\xFF\xDA"));
         },
         "JPEG"},
        {"cut off in the scan",
         [] {
             const std::string j = goodJpeg(false);
             return j.substr(0, scanMiddle(j));
         },
         "Premature end of JPEG file"},
        {"progressive, cut off",
         [] {
             const std::string j = goodJpeg(true);
             return j.substr(0, scanMiddle(j));
         },
         "Premature end of JPEG file"},
        {"bytes flipped in the scan",
         [] {
             std::string j = goodJpeg(false);
             // XOR with 0xFF inverts all bits of eight consecutive scan bytes; the file size and
             // the scan header stay unchanged.
             for (size_t i = scanMiddle(j); i < scanMiddle(j) + 8; ++i) {
                 j[i] = static_cast<char>(j[i] ^ 0xFF);
             }
             return j;
         },
         "Corrupt JPEG data"},
        {"end marker inside the scan",
         [] {
             std::string j = goodJpeg(false);
             // Overwrites two scan bytes with the end-of-image marker, so the scan stops early
             // without shortening the file.
             j.replace(scanMiddle(j), 2, "\xFF\xD9");
             return j;
         },
         "Corrupt JPEG data"},
        {"size too large for a bitmap",
         [] {
             // 65500 x 65500 pixels need about 12.9 GB, more than a bitmap's 32-bit sizes can describe.
             std::string j = goodJpeg(false);
             const size_t sof = j.find("\xFF\xC0");
             // The four bytes after the frame marker's length and precision byte are the height
             // and width.
             j.replace(sof + 5, 4, "\xFF\xDC\xFF\xDC");
             return j;
         },
         "too large"},
    };
    for (const Case& c : cases) {
        // Each case runs twice so that a failure is shown to neither create a bitmap nor replace
        // an existing one.
        for (bool oldBitmap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oldBitmap ? ", old bitmap present" : ""));
            TempDir dir;
            const std::string jpeg = dir.file("5_o.jpg");
            if (auto bytes = c.bytes()) {
                writeFile(jpeg, *bytes);
            }
            if (oldBitmap) {
                writeFile(jpeg + ".bmp", "the old bitmap");
            }
            // Taken after the setup, so the listing includes the old bitmap when there is one.
            const std::vector<std::string> before = folderNames(dir.path());
            try {
                library::ConvertJpegToBmp(jpeg);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                // The message must contain the full path given, not just the file name.
                EXPECT_NE(std::string(e.what()).find(jpeg), std::string::npos) << "names the file: " << e.what();
            }
            EXPECT_EQ(folderNames(dir.path()), before);
            if (oldBitmap) {
                EXPECT_EQ(readFile(jpeg + ".bmp"), "the old bitmap");
            }
        }
    }
}

TEST(JpegToBmpErrors, UnwritableTargetThrows) {
    TempDir dir;
    const std::string jpeg = dir.file("7_o.jpg");
    writeFile(jpeg, goodJpeg(false));
    // The target's folder does not exist, so the write itself fails after the JPEG has decoded.
    EXPECT_THROW(library::ConvertJpegToBmpFile(jpeg, dir.file("no such folder/7_o.jpg.bmp")), std::runtime_error);
    // Neither the missing folder nor any temporary file may appear; only the JPEG remains.
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"7_o.jpg"});
}
