// Photos shaped like the ones cameras and phones make: stray bytes and odd segments that libjpeg warns about
// but decodes in full, Exif orientations, and very large progressive pictures.
#include "library/ExifOrientation.h"
#include "library/JpegDecode.h"
#include "library/JpegToBmp.h"

#include "support/JpegTestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

using namespace testsupport::jpeg;
using library::Orientation;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Writes the shape to a fixed name in the given folder and returns the bytes, so each later call
// replaces the previous file of that name.
std::string makeJpeg(const TempDir& dir, const JpegShape& shape) {
    writeJpeg(dir.file("made.jpg"), shape);
    return readFile(dir.file("made.jpg"));
}

// A marker segment: the marker, its length (counting itself) and the payload.
std::string segment(unsigned char marker, const std::string& payload) {
    return std::string{'\xFF', static_cast<char>(marker)} + be16(static_cast<unsigned>(payload.size() + 2)) + payload;
}

// The JPEG with segments put right after its start-of-image marker.
std::string withSegments(const std::string& jpeg, const std::string& segments) {
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// Each call overwrites photo_o.jpg and its bitmap in the same folder, so cases sharing a folder
// see only their own result.
std::string converted(const TempDir& dir, const std::string& jpegBytes) {
    const std::string path = dir.file("photo_o.jpg");
    writeFile(path, jpegBytes);
    library::ConvertJpegToBmp(path);
    return readFile(path + ".bmp");
}

// One folder serves every case here, because converted() rewrites the same two files each time.
TEST(JpegShapes, HarmlessWarningsPassAndTheBitmapEqualsDjpegs) {
    TempDir dir;
    JpegShape shape;
    shape.width = 45;
    shape.height = 29;
    const std::string plain = makeJpeg(dir, shape);
    shape.progressive = true;
    const std::string progressive = makeJpeg(dir, shape);
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    const Case cases[] = {
        {"3 stray bytes before the frame header",
         [&] {
             std::string b = plain;
             // insert returns a reference to b, which is copied out as the case's bytes.
             return b.insert(b.find("\xFF\xC0"), "abc");
         }},
        {"stray bytes before a progressive frame header",
         [&] {
             std::string b = progressive;
             return b.insert(b.find("\xFF\xC2"), "\x01\x02\x03\x04");
         }},
        {"JFIF revision 2.01",
         [&] {
             std::string b = plain;
             // The two bytes after "JFIF" and its terminating zero hold the major and minor
             // version; setting them to 2 and 1 makes the revision 2.01.
             const size_t jfif = b.find(std::string("JFIF\0", 5));
             b[jfif + 5] = 2;
             b[jfif + 6] = 1;
             return b;
         }},
        {"odd application segments and a comment",
         [&] {
             return withSegments(plain, segment(0xE2, "not a profile") + segment(0xEC, std::string(300, '\x7F')) +
                                            segment(0xFE, "made by a phone"));
         }},
        {"an Exif segment that is no TIFF", [&] { return withSegments(plain, segment(0xE1, "Exif\0\0garbage")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        std::string bmp;
        // bmp is compared only if the conversion did not throw; ASSERT ends this test at the first
        // failing case.
        ASSERT_NO_THROW(bmp = converted(dir, bytes));
        // djpeg reads the same file just written by converted(), so both decoders see identical
        // bytes.
        EXPECT_EQ(bmp, djpegBmp(dir.file("photo_o.jpg")));
        // The preview's decoder shows it too.
        EXPECT_NO_THROW(library::DecodeJpegFile(dir.file("photo_o.jpg")));
    }
}

TEST(JpegShapes, WarningsOfLostPictureDataStillFail) {
    TempDir dir;
    JpegShape shape;
    shape.width = 64;
    shape.height = 64;
    // restartRows = 1 puts restart markers into the scan, which the out-of-order case needs.
    shape.restartRows = 1;
    const std::string good = makeJpeg(dir, shape);
    std::string lostRestart = good;
    // find returns the first match, which is the second restart marker because the first one is
    // numbered RST0.
    const size_t restart = lostRestart.find("\xFF\xD1");
    lostRestart[restart + 1] = '\xD5'; // the second restart marker numbered as the sixth
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"the scan cut off", good.substr(0, good.size() * 2 / 3), "Premature end of JPEG file"},
        {"a restart marker out of order", lostRestart, "instead of RST1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
        // runtime_error; a different exception type or no exception fails it.
        EXPECT_THROW(
            {
                try {
                    converted(dir, c.bytes);
                } catch (const std::runtime_error& e) {
                    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                    throw;
                }
            },
            std::runtime_error);
        // No bitmap is left after a failure, not even a partial one.
        EXPECT_FALSE(std::ifstream(dir.file("photo_o.jpg.bmp")).good());
    }
}

// Where pixel (x, y) of the picture as stored (width w, height h) lands when shown turned.
struct Turned {
    int x, y;
};
// Example for Turn90 with the 37 x 21 picture below: stored pixel (0, 0) lands at (20, 0), so the
// top-left corner goes to the top right of the 21-wide result.
Turned turn(Orientation o, int x, int y, int w, int h) {
    switch (o) {
    case Orientation::Normal:
        return {x, y};
    case Orientation::Mirror:
        return {w - 1 - x, y};
    case Orientation::Turn180:
        return {w - 1 - x, h - 1 - y};
    case Orientation::Flip:
        return {x, h - 1 - y};
    case Orientation::Transpose:
        return {y, x};
    case Orientation::Turn90:
        return {h - 1 - y, x};
    case Orientation::Transverse:
        return {h - 1 - y, w - 1 - x};
    case Orientation::Turn270:
        return {y, w - 1 - x};
    }
    // Reached only for a value outside the eight enumerators, and keeps the compiler from warning
    // about a missing return.
    return {x, y};
}

TEST(JpegShapes, ThePictureIsTurnedAsItsExifOrientationSays) {
    TempDir dir;
    JpegShape shape;
    shape.width = 37; // odd sides: the bitmap's rows are padded in both shapes
    shape.height = 21;
    shape.lumaH = 1;
    shape.lumaV = 1;
    const std::string jpeg = makeJpeg(dir, shape);
    writeFile(dir.file("stored.jpg"), jpeg);
    // The reference is djpeg's output for the file with no Exif segment, so it holds the pixels as
    // stored.
    const Bitmap stored = readBitmap(djpegBmp(dir.file("stored.jpg")));
    ASSERT_EQ(stored.width, 37);
    for (int o = 1; o <= 8; ++o) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(o) + (bigEndian ? ", big-endian" : ", little-endian"));
            const Orientation orientation = static_cast<Orientation>(o);
            const Bitmap bmp = readBitmap(converted(dir, withSegments(jpeg, segment(0xE1, exifPayload(o, bigEndian)))));
            // Orientations 5 to 8 swap the axes, so the 37 x 21 picture becomes 21 x 37.
            const bool swapped = o >= 5;
            ASSERT_EQ(bmp.width, swapped ? 21 : 37);
            ASSERT_EQ(bmp.height, swapped ? 37 : 21);
            int wrong = 0;
            for (int y = 0; y < stored.height; ++y) {
                for (int x = 0; x < stored.width; ++x) {
                    const Turned t = turn(orientation, x, y, stored.width, stored.height);
                    // Each stored pixel's three bytes must match the pixel it is mapped to; wrong
                    // counts the mismatches, so a failure reports one number rather than hundreds
                    // of lines.
                    wrong += std::equal(stored.at(x, y), stored.at(x, y) + 3, bmp.at(t.x, t.y)) ? 0 : 1;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ExifOrientation, ReadsTheTagAndTakesAnythingDamagedAsNormal) {
    const std::string good = exifPayload(6, false);
    struct Case {
        const char* name;
        std::string payload;
        Orientation expected;
    };
    std::string wrongType = good;
    // The index passes the 6-byte Exif header, the 8-byte TIFF header, the 2-byte entry count and
    // one 12-byte entry, then 2 tag bytes; in this little-endian payload it reaches the low byte
    // of a type field.
    wrongType[6 + 8 + 2 + 12 + 2] = 4; // LONG instead of SHORT
    std::string outOfRange = exifPayload(9, true);
    std::string farDirectory = good;
    // Byte 4 of the TIFF header is the low byte of the little-endian offset of the first
    // directory.
    farDirectory[6 + 4] = 'x'; // the first directory's offset past the end
    const Case cases[] = {
        {"little-endian", good, Orientation::Turn90},
        {"big-endian", exifPayload(8, true), Orientation::Turn270},
        {"cut inside the entries", good.substr(0, 30), Orientation::Normal},
        {"no Exif header", "JFIF" + good.substr(4), Orientation::Normal},
        {"unknown byte order", good.substr(0, 6) + "XX" + good.substr(8), Orientation::Normal},
        {"directory past the end", farDirectory, Orientation::Normal},
        {"wrong type", wrongType, Orientation::Normal},
        {"value 9", outOfRange, Orientation::Normal},
        {"empty", "", Orientation::Normal},
    };
    for (const Case& c : cases) {
        // The bytes are passed with their size, so the empty payload is read as zero bytes and
        // must also give Normal.
        EXPECT_EQ(library::ExifOrientation(reinterpret_cast<const unsigned char*>(c.payload.data()), c.payload.size()),
                  c.expected)
            << c.name;
    }
}

// A real 102-megapixel progressive 4:4:4 photo needs 612 MB of coefficients to decode; its file is large
// enough to vouch for them, where a few hundred bytes claiming as much are refused (FaultImage).
TEST(JpegShapes, AVeryLargeProgressivePhotoConverts) {
    TempDir dir;
    JpegShape shape;
    shape.width = 11700;
    shape.height = 8750;
    shape.lumaH = 1;
    shape.lumaV = 1;
    shape.progressive = true;
    shape.quality = 92;
    const std::string path = dir.file("huge_o.jpg");
    // The sample pattern is varied so that the coded file is large, as it would be for a real
    // photo of this size.
    writeJpeg(path, shape, [](int x, int y, unsigned char* s) {
        s[0] = static_cast<unsigned char>(x * 13 + y * 7);
        s[1] = static_cast<unsigned char>((x ^ y) * 3);
        s[2] = static_cast<unsigned char>(x * y);
    });
    ASSERT_NO_THROW(library::ConvertJpegToBmp(path));
    std::ifstream bmp(path + ".bmp", std::ios::binary | std::ios::ate);
    // A row is 11700 x 3 = 35100 bytes, a multiple of 4, so there is no padding: 54 + 35100 x 8750
    // = 307125054 bytes.
    EXPECT_EQ(static_cast<long long>(bmp.tellg()), 54LL + 11700LL * 3 * 8750);
}

} // namespace
