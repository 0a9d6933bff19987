// Decoding a JPEG into pixels for the screen: the same pixels as the bitmap conversion, and an error for
// every file that is not a whole, good JPEG.
#include "library/JpegDecode.h"
#include "library/JpegToBmp.h"

#include "support/JpegTestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace testsupport::jpeg;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::string jpegBytes(const JpegShape& shape) {
    TempDir scratch;
    writeJpeg(scratch.file("p.jpg"), shape);
    return readFile(scratch.file("p.jpg"));
}

// Where the entropy-coded data of the first scan begins, and a point half-way through it.
size_t scanMiddle(const std::string& jpeg) {
    const size_t sos = jpeg.find("\xFF\xDA");
    const size_t length = static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]);
    return (sos + 2 + length + jpeg.size()) / 2;
}

} // namespace

// The bitmap conversion is checked against djpeg byte for byte; the picture for the screen must show the
// very same pixels, whatever the JPEG's colour space, sampling or coding.
TEST(JpegDecode, GivesTheConversionsPixelsTopRowFirst) {
    struct Case {
        const char* name;
        JpegShape shape;
    };
    auto shape = [](Kind kind, int h, int v, bool progressive) {
        JpegShape s;
        s.width = 37;
        s.height = 21;
        s.kind = kind;
        s.lumaH = h;
        s.lumaV = v;
        s.progressive = progressive;
        return s;
    };
    const Case cases[] = {
        {"RGB 4:2:0", shape(Kind::Rgb, 2, 2, false)},
        {"RGB 4:4:4", shape(Kind::Rgb, 1, 1, false)},
        {"RGB progressive", shape(Kind::Rgb, 2, 1, true)},
        {"gray", shape(Kind::Gray, 1, 1, false)},
        {"CMYK with Adobe marker", shape(Kind::Cmyk, 1, 1, false)},
        {"YCCK", shape(Kind::Ycck, 1, 1, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string jpeg = dir.file("p.jpg");
        writeJpeg(jpeg, c.shape);
        library::ConvertJpegToBmp(jpeg);
        const Bitmap expected = readBitmap(readFile(jpeg + ".bmp"));

        const library::RgbPicture picture = library::DecodeJpegFile(jpeg);
        EXPECT_EQ(picture.width, c.shape.width);
        EXPECT_EQ(picture.height, c.shape.height);
        EXPECT_EQ(picture.pixels, expected.rgb);
    }
}

TEST(JpegDecode, BadFilesRaiseAnErrorNamingFileAndReason) {
    JpegShape good;
    good.width = 64;
    good.height = 64;
    JpegShape progressive = good;
    progressive.progressive = true;
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> bytes; // no value: no file at all
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", [] { return std::nullopt; }, "No such file"},
        {"empty file", [] { return std::string(); }, "Empty input file"},
        // What the service's image host sends for a photo whose thumbnail is a GIF.
        {"a GIF", [] { return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13); }, "Not a JPEG file"},
        {"cut off in the headers",
         [&] {
             const std::string j = jpegBytes(good);
             return j.substr(0, j.find("\xFF\xDA"));
         },
         "JPEG"},
        {"cut off in the scan",
         [&] {
             const std::string j = jpegBytes(good);
             return j.substr(0, scanMiddle(j));
         },
         "Premature end of JPEG file"},
        {"progressive, cut off",
         [&] {
             const std::string j = jpegBytes(progressive);
             return j.substr(0, scanMiddle(j));
         },
         "Premature end of JPEG file"},
        {"claims 65500 x 65500 pixels",
         [&] {
             std::string j = jpegBytes(good);
             j.replace(j.find("\xFF\xC0") + 5, 4, "\xFF\xDC\xFF\xDC");
             return j;
         },
         "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("1_t.jpg");
        if (auto bytes = c.bytes()) {
            writeFile(path, *bytes);
        }
        try {
            library::DecodeJpegFile(path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Cannot load the picture " + path), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}
