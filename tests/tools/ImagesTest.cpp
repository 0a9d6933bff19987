// The simulator's images: real JPEGs at the sizes the size lists name, stable bytes, 404 for anything else.
#include "SimulatorClient.h"

#include <cmath>
#include <numeric>
#include <gtest/gtest.h>
#include <set>

using simtest::decodeJpeg;
using simtest::elements;
using simtest::get;
using simtest::named;
using simtest::rest;
using testsupport::photoIdAt;
using testsupport::photoIdOf;
using testsupport::PhotoService;
using testsupport::Quirk;

namespace {

// The photo's size elements in listed order, which the tests index as 0 Square, 1 Thumbnail, 2
// Small and 3 Original.
std::vector<simtest::Element> sizesOf(const PhotoService& service, const std::string& id) {
    return named(elements(get(service, rest("flickr.photos.getSizes", "&photo_id=" + id)).body), "size");
}

// Assumes the URL begins with the service's base URL and keeps the rest as the path for get().
std::string pathOf(const PhotoService& service, const std::string& url) {
    return url.substr(service.baseUrl().size());
}

} // namespace

TEST(Images, EverySizeDecodesAtItsListedSize) {
    PhotoService service({"--photos", "14"});
    for (int i = 0; i < 14; ++i) {
        const std::string id = photoIdAt(i);
        if (id == photoIdOf(Quirk::NoSizes) || id == photoIdOf(Quirk::ThumbNotJpeg)) {
            continue; // both tested on their own
        }
        const auto sizes = sizesOf(service, id);
        // Four entries are required because sizes[3] is read as the original just below.
        ASSERT_EQ(sizes.size(), 4u) << id;
        // The original is listed as stored; the smaller sizes have the shape of the photo as shown.
        const bool turned = id == photoIdOf(Quirk::TurnedOriginal);
        // For the turned photo the listed width and height are swapped to get the shape as shown:
        // listed 1600x1200 gives 1200 wide and 1600 high.
        const int originalWidth = std::stoi(sizes[3].attr(turned ? "height" : "width"));
        const int originalHeight = std::stoi(sizes[3].attr(turned ? "width" : "height"));
        for (const auto& size : sizes) {
            const auto image = get(service, pathOf(service, size.attr("source")));
            ASSERT_EQ(image.status, 200) << size.attr("source");
            EXPECT_EQ(image.contentType, "image/jpeg");
            const auto decoded = decodeJpeg(image.body);
            ASSERT_TRUE(decoded) << size.attr("source");
            const int width = std::stoi(size.attr("width"));
            const int height = std::stoi(size.attr("height"));
            EXPECT_EQ(decoded->first, width) << size.attr("source");
            EXPECT_EQ(decoded->second, height) << size.attr("source");
            const std::string label = size.attr("label");
            const int longest = std::max(width, height);
            if (label == "Square") {
                EXPECT_EQ(width, 75);
                EXPECT_EQ(height, 75);
            } else if (label == "Thumbnail" || label == "Small") {
                EXPECT_EQ(longest, label == "Thumbnail" ? 100 : 240) << id;
                // Scaled, not cropped: the shape of the original within a pixel.
                EXPECT_NEAR(static_cast<double>(width) / height, static_cast<double>(originalWidth) / originalHeight,
                            2.0 / std::min(width, height))
                    << id;
            }
        }
        // Read from the listed original, so each photo's original is at most 1600 on its longest
        // side.
        EXPECT_LE(std::max(originalWidth, originalHeight), 1600) << id;
    }
}

TEST(Images, OriginalsComeInSeveralShapes) {
    PhotoService service({"--photos", "40"});
    std::set<std::pair<int, int>> shapes; // reduced width:height
    bool portrait = false, landscape = false, square = false;
    for (int i = 0; i < 40; ++i) {
        const auto sizes = sizesOf(service, photoIdAt(i));
        // A photo with no sizes has nothing to measure and does not count.
        if (sizes.empty()) {
            continue;
        }
        const int w = std::stoi(sizes.back().attr("width"));
        const int h = std::stoi(sizes.back().attr("height"));
        // Reduced by the greatest common divisor, so 1600x1200 and 800x600 both give 4:3 and count
        // as one shape.
        shapes.emplace(w / std::gcd(w, h), h / std::gcd(w, h));
        portrait |= h > w;
        landscape |= w > h;
        square |= w == h;
    }
    EXPECT_GE(shapes.size(), 5u);
    EXPECT_TRUE(portrait && landscape && square);
}

// A phone's portrait photo: the original stored landscape with an Exif orientation entry of 6 (turn 90
// degrees clockwise) and listed in its stored shape, the sizes the service renders itself portrait.
TEST(Images, TheTurnedOriginalIsStoredOnItsSide) {
    PhotoService service({"--photos", "21"});
    const auto sizes = sizesOf(service, photoIdOf(Quirk::TurnedOriginal));
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[3].attr("width"), "1600");
    EXPECT_EQ(sizes[3].attr("height"), "1200");
    EXPECT_EQ(sizes[2].attr("width"), "180");
    EXPECT_EQ(sizes[2].attr("height"), "240");
    const std::string original = get(service, pathOf(service, sizes[3].attr("source"))).body;
    EXPECT_EQ(decodeJpeg(original), std::make_pair(1600, 1200));
    // Little-endian entry: tag 0x0112, type SHORT, count 1, value 6.
    const std::string entry("\x12\x01\x03\0\x01\0\0\0\x06\0", 10);
    // The entry is searched for only after the little-endian Exif header, so the same ten bytes
    // elsewhere in the file do not count.
    const size_t exif = original.find(std::string("Exif\0\0II", 8));
    ASSERT_NE(exif, std::string::npos);
    EXPECT_NE(original.find(entry, exif), std::string::npos);
    // No other photo carries an orientation.
    const std::string plain = get(service, pathOf(service, sizesOf(service, photoIdAt(0))[3].attr("source"))).body;
    EXPECT_EQ(plain.find("Exif"), std::string::npos);
}

TEST(Images, TheSameImageHasTheSameBytesAcrossRequestsAndRuns) {
    PhotoService first({"--photos", "3"});
    PhotoService second({"--photos", "3"});
    // The Small size, index 2, of the second photo.
    const std::string path = pathOf(first, sizesOf(first, photoIdAt(1))[2].attr("source"));
    const std::string bytes = get(first, path).body;
    EXPECT_EQ(get(first, path).body, bytes);
    EXPECT_EQ(get(second, path).body, bytes);
    // Another photo has another picture.
    const std::string otherPath = pathOf(first, sizesOf(first, photoIdAt(2))[2].attr("source"));
    // The Small size of the third photo, fetched from the same service, must differ byte for byte.
    EXPECT_NE(get(first, otherPath).body, bytes);
}

TEST(Images, TheAwkwardThumbnailIsNoJpeg) {
    PhotoService service({"--photos", "12"});
    const auto sizes = sizesOf(service, photoIdOf(Quirk::ThumbNotJpeg));
    ASSERT_EQ(sizes.size(), 4u);
    // The Thumbnail, index 1: served with status 200 but its bytes begin with a GIF signature.
    const auto thumbnail = get(service, pathOf(service, sizes[1].attr("source")));
    EXPECT_EQ(thumbnail.status, 200);
    EXPECT_EQ(thumbnail.body.substr(0, 4), "GIF8");
    EXPECT_FALSE(decodeJpeg(thumbnail.body));
    // The same photo's Small size still decodes, so only the thumbnail is affected.
    EXPECT_TRUE(decodeJpeg(get(service, pathOf(service, sizes[2].attr("source"))).body));
}

TEST(Images, AnAddressThatDoesNotMatchAPhotoIsNotFound) {
    PhotoService service({"--photos", "3"});
    const std::string good = pathOf(service, sizesOf(service, "52000000001")[1].attr("source"));
    ASSERT_EQ(get(service, good).status, 200);
    // The path is read as "/server/id_secret_t.jpg": server between the first two slashes, a
    // ten-character secret after the first underscore.
    const size_t slash = good.find('/', 1);
    const size_t underscore = good.find('_');
    const std::string server = good.substr(1, slash - 1);
    const std::string secret = good.substr(underscore + 1, 10);
    // Each address changes one part of a good one; cutting six characters drops "_t.jpg" and
    // cutting four drops ".jpg".
    const std::vector<std::string> bad = {
        "/1" + good.substr(1),                                                        // another server
        good.substr(0, underscore + 1) + "0000000000" + good.substr(underscore + 11), // another secret
        "/" + server + "/52000000099_" + secret + "_t.jpg",                           // no such photo
        good.substr(0, good.size() - 6) + "_x.jpg",                                   // no such size
        good.substr(0, good.size() - 4) + ".png",
    };
    for (const std::string& path : bad) {
        EXPECT_EQ(get(service, path).status, 404) << path;
    }
}
