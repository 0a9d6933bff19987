// The size-list reader.
#include "service/FlickrSizes.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Wraps a fragment in an XML declaration and a good reply element, so each case reads as a whole
// successful reply and only the size reading is exercised.
std::string wrapped(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + body + "\n</rsp>\n";
}

TEST(FlickrSizeList, ReadsEverySizeOfTheServiceInReplyOrder) {
    TFlickrSizeList sizes(nullptr);
    TFlickrError error;
    // The reply comes from the test data directory named by the MURALTO_TEST_DATA macro.
    sizes.Parse(testsupport::readFile(std::string(MURALTO_TEST_DATA) + "/replies/getsizes.xml"), error);

    struct Expected {
        const char* label;
        int32_t width, height;
    };
    const Expected expected[] = {{"Square", 75, 75},   {"Thumbnail", 100, 67}, {"Small", 240, 160},
                                 {"Medium", 500, 333}, {"Large", 1024, 683},   {"Original", 5472, 3648}};
    // ASSERT rather than EXPECT: on a wrong count the test stops before the loop and Item(Count()
    // - 1) can index past the list.
    ASSERT_EQ(sizes.Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < sizes.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes.Item(i).Label, expected[i].label);
        EXPECT_EQ(sizes.Item(i).Width, expected[i].width);
        EXPECT_EQ(sizes.Item(i).Height, expected[i].height);
    }
    // The program takes the last size as the largest.
    const TFlickrSize& largest = sizes.Item(sizes.Count() - 1);
    EXPECT_EQ(largest.Source, "https://live.staticflickr.com/65535/53120418873_e4b1a7d39c_o.jpg");
    EXPECT_EQ(largest.Url, "https://www.flickr.com/photos/marta.k/53120418873/sizes/o/");
}

TEST(FlickrSizeList, AwkwardSizeForms) {
    struct Case {
        const char* what;
        std::string body;
        int count;
        int32_t width, height; // of the last size, when there is one
        const char* label;
    };
    // A size element with no attributes at all is not counted, but a label alone is. Absent
    // dimensions stay 0, while unreadable ones such as "abc" or "1.5" become -1. Sizes outside a
    // sizes element still count.
    const Case cases[] = {
        {"no size elements", "<sizes canblog=\"0\"></sizes>", 0, 0, 0, ""},
        {"a size without attributes adds nothing", "<sizes><size/><size></size></sizes>", 0, 0, 0, ""},
        {"dimensions absent", "<size label=\"Square\"/>", 1, 0, 0, "Square"},
        {"dimensions not numbers", "<size label=\"L\" width=\"abc\" height=\"1.5\"/>", 1, -1, -1, "L"},
        {"size outside a sizes element", "<size width=\"10\" height=\"20\"/>", 1, 10, 20, ""},
        {"start tag form with content", "<size label=\"M\" width=\"3\" height=\"4\">ignored</size>", 1, 3, 4, "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFlickrSizeList sizes(nullptr);
        TFlickrError error;
        sizes.Parse(wrapped(c.body), error);
        ASSERT_EQ(sizes.Count(), c.count);
        if (c.count > 0) {
            const TFlickrSize& last = sizes.Item(c.count - 1);
            EXPECT_EQ(last.Width, c.width);
            EXPECT_EQ(last.Height, c.height);
            EXPECT_EQ(last.Label, c.label);
        }
    }
}

TEST(FlickrSizeList, IndexOutsideTheListRaisesTheIndexError) {
    TFlickrSizeList sizes(nullptr);
    TFlickrError error;
    sizes.Parse(wrapped("<sizes></sizes>"), error);
    // The "largest size" of an empty list.
    EXPECT_THROW(sizes.Item(sizes.Count() - 1), std::out_of_range);
    // Parsing again on the same object: with two sizes, index 1 is the last and 2 lies past the
    // end.
    sizes.Parse(wrapped("<size label=\"a\"/><size label=\"b\"/>"), error);
    EXPECT_EQ(sizes.Item(1).Label, "b");
    EXPECT_THROW(sizes.Item(2), std::out_of_range);
    try {
        sizes.Item(-3);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        // The message carries the rejected index in parentheses, so Item(-3) gives "(-3)".
        EXPECT_STREQ(e.what(), "List index out of bounds (-3)");
    }
}

} // namespace
