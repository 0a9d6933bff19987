/*
 * Checks that ConvertJpegToBmp writes the JPEG's path plus ".bmp", a 24-bit bitmap byte for byte
 * equal to djpeg's, across sampling, progressive coding, restart markers, density units and sizes.
 * Further tests check the layout directly: rows stored bottom up, colours as B, G, R, gray
 * pictures widened to 24 bits with djpeg's values, and CMYK and YCCK turned into RGB. An existing
 * bitmap is replaced, and ConvertJpegToBmpFile writes the same bytes to any other path. Pictures
 * come from writeJpeg, and readBitmap parses the results for the header checks.
 */
#include "library/JpegToBmp.h"

#include "support/JpegTestImages.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testsupport::jpeg;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Sorted, so the comparison with a fixed list does not depend on directory order.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(JpegToBmp, ColourPicturesEqualDjpegByteForByte) {
    struct Case {
        const char* name;
        int width, height;
        int lumaH, lumaV; // 2, 2 is 4:2:0; 1, 1 is 4:4:4
        bool progressive;
        int quality;
        int densityUnit, xDensity, yDensity;
        int restartRows;
    };
    // clang-format off
    const Case cases[] = {
        // name                                     w   h  sampling  prog  q   density    restart
        {"odd width 4:2:0, rows padded",            33, 17, 2, 2, false, 90, 0, 1, 1,   0},
        {"4:4:4",                                   33, 17, 1, 1, false, 90, 0, 1, 1,   0},
        {"4:2:2, odd height",                       50, 31, 2, 1, false, 90, 0, 1, 1,   0},
        {"progressive 4:2:0",                       61, 45, 2, 2, true,  90, 0, 1, 1,   0},
        {"progressive, low quality (smoothing)",    64, 40, 2, 2, true,  15, 0, 1, 1,   0},
        {"width a multiple of 4, no padding",       32,  8, 2, 2, false, 90, 0, 1, 1,   0},
        {"one pixel",                                1,  1, 2, 2, false, 90, 0, 1, 1,   0},
        {"restart markers",                         40, 40, 2, 2, false, 90, 0, 1, 1,   1},
        {"density in dots per inch",                20, 10, 2, 2, false, 90, 1, 72, 96, 0},
        {"density in dots per cm",                  20, 10, 2, 2, false, 90, 2, 28, 40, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string jpeg = dir.file("1_o.jpg");
        JpegShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.lumaH = c.lumaH;
        shape.lumaV = c.lumaV;
        shape.progressive = c.progressive;
        shape.quality = c.quality;
        shape.densityUnit = c.densityUnit;
        shape.xDensity = c.xDensity;
        shape.yDensity = c.yDensity;
        shape.restartRows = c.restartRows;
        writeJpeg(jpeg, shape);
        library::ConvertJpegToBmp(jpeg);

        const std::string ours = readFile(jpeg + ".bmp");
        const std::string theirs = djpegBmp(jpeg);
        // An empty reference would make the comparisons below meaningless, so the case stops here.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours.size(), theirs.size());
        // Compared with EXPECT_TRUE so a mismatch does not print both bitmaps; the size check
        // above shows how they differ.
        EXPECT_TRUE(ours == theirs) << "the bitmaps differ";

        const Bitmap bmp = readBitmap(ours);
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
        EXPECT_EQ(bmp.bitsPerPixel, 24);
        EXPECT_EQ(bmp.dataOffset, 54u);
        // Rows are padded to a multiple of 4 bytes: width 33 gives 99 bytes, rounded to 100, so 33
        // x 17 makes 54 + 1700 = 1754 bytes.
        const size_t rowBytes = (c.width * 3 + 3) / 4 * 4;
        EXPECT_EQ(bmp.fileSize, ours.size());
        EXPECT_EQ(ours.size(), 54 + rowBytes * c.height);
        // Only the JPEG and its bitmap may remain, so no temporary file may be left.
        EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"1_o.jpg", "1_o.jpg.bmp"}))
            << "nothing else is left in the folder";
    }
}

// The first bitmap row in the file is the bottom of the picture, and colours are stored as B, G, R.
TEST(JpegToBmp, RowsAreBottomUpAndColoursBgr) {
    TempDir dir;
    const std::string jpeg = dir.file("bands.jpg");
    JpegShape s;
    s.width = 16;
    s.height = 32;
    s.quality = 100;
    // Sampling 1, 1 stops the chroma from being averaged across the band edge.
    s.lumaH = s.lumaV = 1;
    // Red on top, blue at the bottom, in whole 16-row bands so the DCT keeps them flat.
    writeJpeg(jpeg, s, [](int, int y, unsigned char* px) {
        px[0] = y < 16 ? 255 : 0;
        px[1] = 0;
        px[2] = y < 16 ? 0 : 255;
    });
    library::ConvertJpegToBmp(jpeg);
    const std::string bytes = readFile(jpeg + ".bmp");
    // 16 pixels of 3 bytes make 48 bytes per row, a multiple of 4, so there is no padding.
    ASSERT_EQ(bytes.size(), 54u + 48 * 32);
    const auto byteAt = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
    // First stored pixel: bottom-left, blue.
    EXPECT_GE(byteAt(54), 250);
    // Two bytes on is red, which must be near zero for a blue pixel.
    EXPECT_LE(byteAt(54 + 2), 5);
    // Last stored row: the top, red.
    const size_t top = 54 + 48 * 31;
    EXPECT_LE(byteAt(top), 5);
    EXPECT_GE(byteAt(top + 2), 250);
}

TEST(JpegToBmp, GrayPicturesBecome24BitGrayWithDjpegsValues) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        TempDir dir;
        const std::string jpeg = dir.file("gray.jpg");
        JpegShape s;
        s.width = 37;
        s.height = 21;
        s.kind = Kind::Gray;
        s.progressive = progressive;
        writeJpeg(jpeg, s);
        library::ConvertJpegToBmp(jpeg);

        const Bitmap ours = readBitmap(readFile(jpeg + ".bmp"));
        // The reference bitmap uses 8 bits per pixel, so the two files cannot match byte for byte;
        // only the parsed colours are compared.
        const Bitmap theirs = readBitmap(djpegBmp(jpeg)); // 8 bits with a gray palette
        ASSERT_EQ(ours.bitsPerPixel, 24);
        ASSERT_EQ(theirs.bitsPerPixel, 8);
        ASSERT_EQ(ours.width, 37);
        ASSERT_EQ(ours.height, 21);
        EXPECT_EQ(ours.rgb, theirs.rgb);
        int distinct = 0;
        for (size_t i = 0; i + 2 < ours.rgb.size(); i += 3) {
            EXPECT_EQ(ours.rgb[i], ours.rgb[i + 1]);
            EXPECT_EQ(ours.rgb[i], ours.rgb[i + 2]);
            // Counts pixels unlike the first one, so the equality check cannot pass on a blank
            // picture.
            distinct += ours.rgb[i] != ours.rgb[0];
        }
        EXPECT_GT(distinct, 0) << "the picture is not one flat gray";
    }
}

// CMYK photos come out as RGB. Each colour fills a 16x16 tile at full quality, so the tile's centre keeps
// its colour within rounding.
TEST(JpegToBmp, CmykAndYcckPicturesBecomeRgb) {
    struct Colour {
        unsigned char ink[4]; // C, M, Y, K as amounts of ink, 255 = full
        unsigned char rgb[3];
    };
    const Colour colours[] = {
        {{0, 255, 255, 0}, {255, 0, 0}},    {{255, 0, 255, 0}, {0, 255, 0}},  {{255, 255, 0, 0}, {0, 0, 255}},
        {{0, 0, 0, 0}, {255, 255, 255}},    {{0, 0, 0, 255}, {0, 0, 0}},      {{0, 0, 0, 127}, {128, 128, 128}},
        {{55, 0, 155, 0}, {200, 255, 100}}, {{0, 0, 255, 51}, {204, 204, 0}},
    };
    // Eight colours, so the picture is 128 pixels wide with one 16-pixel tile per colour.
    constexpr int kTiles = sizeof colours / sizeof colours[0];
    struct Encoding {
        const char* name;
        Kind kind;
        bool adobe; // with the Adobe marker the samples are stored inverted, as Photoshop writes them
    };
    const Encoding encodings[] = {
        {"CMYK, Adobe (inverted)", Kind::Cmyk, true},
        {"CMYK, plain", Kind::Cmyk, false},
        {"YCCK, Adobe (inverted)", Kind::Ycck, true},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        TempDir dir;
        const std::string jpeg = dir.file("cmyk.jpg");
        JpegShape s;
        s.width = 16 * kTiles;
        s.height = 16;
        s.kind = e.kind;
        s.adobeMarker = e.adobe;
        s.quality = 100;
        writeJpeg(jpeg, s, [&](int x, int, unsigned char* px) {
            for (int i = 0; i < 4; ++i) {
                const unsigned char ink = colours[x / 16].ink[i];
                // Example with the Adobe marker: K = 127 is stored as 128, and the gray tile must
                // come out as 128, 128, 128.
                px[i] = e.adobe ? 255 - ink : ink;
            }
        });
        library::ConvertJpegToBmp(jpeg);
        const Bitmap bmp = readBitmap(readFile(jpeg + ".bmp"));
        ASSERT_EQ(bmp.bitsPerPixel, 24);
        ASSERT_EQ(bmp.width, 16 * kTiles);
        for (int t = 0; t < kTiles; ++t) {
            // Sampling the centre of each tile keeps away from its edges, where neighbouring
            // colours could bleed in.
            const unsigned char* px = bmp.at(t * 16 + 8, 8);
            for (int i = 0; i < 3; ++i) {
                // Example: C, M, Y at 0, 0, 255 with K at 51 gives red and green 255 - 51 = 204
                // and blue 0, within 3.
                EXPECT_NEAR(px[i], colours[t].rgb[i], 3) << "tile " << t << " channel " << i;
            }
        }
    }
}

TEST(JpegToBmp, ReplacesAnOlderBitmapAndWritesBesideTheJpeg) {
    TempDir dir;
    const std::string jpeg = dir.file("9_o.jpg");
    // Default shape; only where the bitmap lands matters here.
    writeJpeg(jpeg, JpegShape{});
    // The placeholder is not a bitmap, so the equality below shows that it was replaced and not
    // kept.
    testsupport::writeFile(jpeg + ".bmp", "an old bitmap");
    library::ConvertJpegToBmp(jpeg);
    EXPECT_EQ(readFile(jpeg + ".bmp"), djpegBmp(jpeg));

    const std::string elsewhere = dir.file("other name.bmp");
    // The target name contains a space and does not follow the JPEG's name plus ".bmp".
    library::ConvertJpegToBmpFile(jpeg, elsewhere);
    EXPECT_EQ(readFile(elsewhere), readFile(jpeg + ".bmp"));
}
