// The interesting-list reader: page numbers, list entries and the awkward forms of a list reply.
#include "service/FlickrPhotoList.h"

#include "service/Flickr.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a stored reply by file name from the replies folder under the MURALTO_TEST_DATA path, so
// the stored-page test here reads the same files as the photo tests.
std::string reply(const std::string& name) {
    return testsupport::readFile(std::string(MURALTO_TEST_DATA) + "/replies/" + name);
}

// Puts a bare body inside an XML declaration and an rsp element with stat ok, so each case states
// only the part under test and the reader always sees a successful reply.
std::string wrapped(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + body + "\n</rsp>\n";
}

// The stored page holds four entries; page, pages, per-page and total come from the photos
// element's attributes, and Count with Photo(i) must give the entries in the order they appear in
// the reply.
TEST(FlickrPhotoList, ReadsAPageOfTheServiceInReplyOrder) {
    // A null client is enough here because parsing a reply sends nothing.
    TFlickrPhotoList list(nullptr);
    TFlickrError error;
    list.Parse(reply("interestingness-page.xml"), error);

    EXPECT_EQ(list.Page, 2);
    EXPECT_EQ(list.Pages, 25);
    EXPECT_EQ(list.PerPage, 4);
    EXPECT_EQ(list.Total, 100);
    ASSERT_EQ(list.Count(), 4);

    std::vector<std::string> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list.Photo(i).Id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"53120418873", "53119942417", "53121388095", "53120977281"}));

    // An entry with every attribute the program can ask for.
    const TFlickrPhoto& full = list.Photo(0);
    EXPECT_EQ(full.OwnerNsid, "41894176046@N01");
    EXPECT_EQ(full.Secret, "7d1f0c2b9a");
    EXPECT_EQ(full.OriginalSecret, "e4b1a7d39c");
    EXPECT_EQ(full.Server, "65535");
    EXPECT_EQ(full.Title, "Harbour at dusk");
    EXPECT_EQ(full.IsPublic, "1");
    EXPECT_EQ(full.IsFriend, "0");
    EXPECT_EQ(full.IsFamily, "0");
    EXPECT_EQ(full.License, "4");
    EXPECT_EQ(full.DatePosted, "1692011377");
    EXPECT_EQ(full.DateTaken, "2023-08-12 20:41:07");
    EXPECT_EQ(full.OwnerUsername, "marta.k");
    // What a list entry never carries stays not loaded.
    EXPECT_EQ(full.IsPrimary, NotLoaded);
    EXPECT_EQ(full.OwnerRealname, NotLoaded);
    EXPECT_EQ(full.Description, NotLoaded);
    // Numeric fields use -2 where text fields use NotLoaded, and the lists stay null pointers
    // until something builds them.
    EXPECT_EQ(full.Comments, -2);
    EXPECT_EQ(full.LastUpdate, -2);
    EXPECT_EQ(full.Urls, nullptr);
    EXPECT_EQ(full.Sizes, nullptr);

    // UTF-8 and references become Windows-1252; characters outside it become 0xBF.
    EXPECT_EQ(list.Photo(1).Title, "Caf\xE9 & Co \x96 \xBF\xBF");
    // The second entry has no owner-name or license attribute, so those fields keep the NotLoaded
    // marker instead of becoming empty.
    EXPECT_EQ(list.Photo(1).OwnerUsername, NotLoaded);
    EXPECT_EQ(list.Photo(1).License, NotLoaded);
    // An empty attribute is a loaded, empty value.
    EXPECT_EQ(list.Photo(2).Title, "");
    EXPECT_EQ(list.Photo(2).IsPrimary, "1");
    EXPECT_EQ(list.Photo(3).Server, "31337");
}

// icon_server is its own attribute and must not be read as server; the second photo carries only
// icon_server, so its Server keeps the NotLoaded marker.
TEST(FlickrPhotoList, IconServerDoesNotReplaceThePhotosServer) {
    TFlickrPhotoList list(nullptr);
    TFlickrError error;
    list.Parse(wrapped("<photos page=\"1\"><photo id=\"1\" server=\"65535\" icon_server=\"7372\"/>"
                       "<photo id=\"2\" icon_server=\"7372\"/></photos>"),
               error);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Photo(0).Server, "65535");
    EXPECT_EQ(list.Photo(1).Server, NotLoaded);
}

// Each photo the list creates stores the list's client pointer, so every entry refers to the same
// client as the list that read it.
TEST(FlickrPhotoList, EveryPhotoGetsTheListsClient) {
    TFlickr client("key", "secret", "http://127.0.0.1:9", transport::Timeouts{}); // never sends
    TFlickrPhotoList list(&client);
    TFlickrError error;
    list.Parse(wrapped("<photos><photo id=\"1\"/><photo id=\"2\"/></photos>"), error);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Photo(0).Flickr, &client);
    EXPECT_EQ(list.Photo(1).Flickr, &client);
}

// Replies the reader must handle without throwing: each row gives the four expected numbers and
// the ids in order, where 0 means the attribute never appeared and -1 means it was present but not
// a whole number the field can hold, as with "x", "", "4.5" or an eleven-digit total.
TEST(FlickrPhotoList, AwkwardListForms) {
    struct Case {
        const char* what;
        std::string body;
        int page, pages, perPage, total;
        std::vector<std::string> ids;
    };
    // Notable rows: a photo element with no attributes is skipped, yet one whose only attribute is
    // ID in upper case still yields an entry whose Id stays NotLoaded; a later photos element
    // overwrites only the numbers it carries, so the second one gives page 2 and total -5 while
    // pages and per-page stay 0.
    const Case cases[] = {
        {"no reply at all", "", 0, 0, 0, 0, {}},
        {"an HTML page", "<html><body><h1>502 Bad Gateway</h1></body></html>", 0, 0, 0, 0, {}},
        {"numbers that are not numbers",
         "<photos page=\"x\" pages=\"\" perpage=\"4.5\" total=\"99999999999\"/>",
         -1,
         -1,
         -1,
         -1,
         {}},
        {"photos without attributes reads no numbers", "<photos><photo id=\"7\"/></photos>", 0, 0, 0, 0, {"7"}},
        {"a photo without attributes is skipped",
         "<photos page=\"1\"><photo/><photo></photo><photo id=\"8\"/></photos>",
         1,
         0,
         0,
         0,
         {"8"}},
        {"photos outside any photos element still count",
         "<photo id=\"1\"/><x><photo id=\"2\"></photo></x>",
         0,
         0,
         0,
         0,
         {"1", "2"}},
        {"only some numbers", "<photos total=\"3\" pages=\"1\"/>", 0, 1, 0, 3, {}},
        {"a later photos element overrides", "<photos page=\"1\"/><photos page=\"2\" total=\"-5\"/>", 2, 0, 0, -5, {}},
        {"names are case-sensitive",
         "<Photos page=\"3\"><PHOTO id=\"1\"/><photo ID=\"2\"/></Photos>",
         0,
         0,
         0,
         0,
         {NotLoaded}},
    };
    // Each case gets a new list, so numbers and entries from one case cannot carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFlickrPhotoList list(nullptr);
        TFlickrError error;
        // An empty body is passed as an empty string rather than wrapped, so the first case is a
        // reply with no XML at all.
        list.Parse(c.body.empty() ? "" : wrapped(c.body), error);
        EXPECT_EQ(list.Page, c.page);
        EXPECT_EQ(list.Pages, c.pages);
        EXPECT_EQ(list.PerPage, c.perPage);
        EXPECT_EQ(list.Total, c.total);
        std::vector<std::string> ids;
        // Items is read directly, so the ids come straight from the entries with no index check,
        // including an entry whose Id was never set.
        for (const auto& photo : list.Items) {
            ids.push_back(photo->Id);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// Photo checks the index against Count and throws std::out_of_range for a negative index and for
// any index equal to or above the count, also on a list that was never parsed.
TEST(FlickrPhotoList, PhotoOutsideTheListRaisesTheIndexError) {
    TFlickrPhotoList list(nullptr);
    TFlickrError error;
    list.Parse(wrapped("<photos><photo id=\"1\"/><photo id=\"2\"/></photos>"), error);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Photo(1).Id, "2");
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(list.Photo(index), std::out_of_range);
    }
    TFlickrPhotoList empty(nullptr);
    EXPECT_THROW(empty.Photo(0), std::out_of_range);
}

// A reply with stat fail throws EFlickrError after putting the service's code into the passed
// error; the photos element after it in the same text is not read, so the list keeps zero entries
// and page 0.
TEST(FlickrPhotoList, FailedReplyRaisesAndReadsNothing) {
    TFlickrPhotoList list(nullptr);
    TFlickrError error;
    EXPECT_THROW(list.Parse("<rsp stat=\"fail\"><err code=\"1\" msg=\"Not a valid date string.\"/></rsp>"
                            "<photos page=\"1\"><photo id=\"1\"/></photos>",
                            error),
                 EFlickrError);
    EXPECT_EQ(error.Code, "1");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Page, 0);
}

// FlickrSortOrderName gives the service's hyphenated name for each of the four sort orders.
TEST(FlickrPhotoList, SortOrdersHaveTheServicesNames) {
    EXPECT_STREQ(FlickrSortOrderName(TFlickrSortOrder::DatePostedAsc), "date-posted-asc");
    EXPECT_STREQ(FlickrSortOrderName(TFlickrSortOrder::DatePostedDesc), "date-posted-desc");
    EXPECT_STREQ(FlickrSortOrderName(TFlickrSortOrder::DateTakenAsc), "date-taken-asc");
    EXPECT_STREQ(FlickrSortOrderName(TFlickrSortOrder::DateTakenDesc), "date-taken-desc");
}

} // namespace
