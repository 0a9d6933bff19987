// The photo record without the network: construction, Reset and the full-information reader.
#include "service/FlickrPhoto.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a stored reply by file name from the replies folder under the MURALTO_TEST_DATA path.
std::string reply(const std::string& name) {
    return testsupport::readFile(std::string(MURALTO_TEST_DATA) + "/replies/" + name);
}

// Puts a body inside an XML declaration and an rsp element with stat ok, so every case below is a
// successful reply.
std::string wrapped(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + body + "\n</rsp>\n";
}

// Every text field that Reset marks as not loaded.
std::vector<std::string*> resetTexts(TFlickrPhoto& p) {
    // Id, Secret and IsPrimary are not in this list because Reset keeps them; a new text field
    // that Reset clears belongs here too, or expectNothingLoaded will not check it.
    return {&p.OwnerNsid,   &p.OwnerUsername, &p.OwnerRealname, &p.OwnerLocation, &p.OriginalSecret,   &p.Server,
            &p.Title,       &p.Description,   &p.IsPublic,      &p.IsFriend,      &p.IsFamily,         &p.IsFavorite,
            &p.License,     &p.Rotation,      &p.DatePosted,    &p.DateTaken,     &p.TakenGranularity, &p.PermComment,
            &p.PermAddMeta, &p.CanComment,    &p.CanAddMeta};
}

// Checks the whole not-loaded state: every listed text equals NotLoaded, LastUpdate and Comments
// hold -2, and all four owned lists are null.
void expectNothingLoaded(TFlickrPhoto& p) {
    for (const std::string* field : resetTexts(p)) {
        EXPECT_EQ(*field, NotLoaded);
    }
    EXPECT_EQ(p.LastUpdate, -2);
    EXPECT_EQ(p.Comments, -2);
    EXPECT_EQ(p.Notes, nullptr);
    EXPECT_EQ(p.Tags, nullptr);
    EXPECT_EQ(p.Sizes, nullptr);
    EXPECT_EQ(p.Urls, nullptr);
}

// The marker's exact bytes are pinned because every loaded check in the photo compares against
// NotLoaded.
TEST(FlickrPhoto, NotLoadedIsTheFiveBytesOneToFive) {
    EXPECT_EQ(NotLoaded, std::string("\x01\x02\x03\x04\x05", 5));
}

// Neither constructor sets anything but Id: the one without an id leaves even Id as NotLoaded, and
// the one with an id sets only that.
TEST(FlickrPhoto, ConstructorsLeaveEverythingNotLoaded) {
    TFlickrPhoto unknown(nullptr);
    EXPECT_EQ(unknown.Id, NotLoaded);
    EXPECT_EQ(unknown.Secret, NotLoaded);
    EXPECT_EQ(unknown.IsPrimary, NotLoaded);
    expectNothingLoaded(unknown);

    TFlickrPhoto byId(nullptr, "52000000001");
    EXPECT_EQ(byId.Id, "52000000001");
    EXPECT_EQ(byId.Secret, NotLoaded);
    EXPECT_EQ(byId.IsPrimary, NotLoaded);
    expectNothingLoaded(byId);
}

// After a full read, a hand-made Sizes list and a hand-set IsPrimary, Reset must return every
// other field to the not-loaded state and null all four lists.
TEST(FlickrPhoto, ResetForgetsAllButIdSecretAndIsPrimary) {
    TFlickrPhoto photo(nullptr, "53120418873");
    TFlickrError error;
    // The full reply supplies the Secret that Reset must keep.
    photo.Parse(reply("getinfo-full.xml"), error);
    photo.Sizes = std::make_unique<TFlickrSizeList>(nullptr);
    photo.IsPrimary = "1";
    ASSERT_NE(photo.Title, NotLoaded);
    ASSERT_NE(photo.Notes, nullptr);

    photo.Reset();
    EXPECT_EQ(photo.Id, "53120418873");
    EXPECT_EQ(photo.Secret, "7d1f0c2b9a");
    EXPECT_EQ(photo.IsPrimary, "1");
    expectNothingLoaded(photo);
}

// IsPrimary is preset to "0" and must come out unchanged after the read, and Sizes stays null
// because this reader never builds it.
TEST(FlickrPhoto, ReadsTheServicesFullInformation) {
    TFlickrPhoto photo(nullptr, "53120418873");
    photo.IsPrimary = "0";
    TFlickrError error;
    photo.Parse(reply("getinfo-full.xml"), error);

    // The "photo" element names the id "id", which this reader does not take: the id stays as created.
    EXPECT_EQ(photo.Id, "53120418873");
    EXPECT_EQ(photo.Secret, "7d1f0c2b9a");
    EXPECT_EQ(photo.OriginalSecret, "e4b1a7d39c");
    EXPECT_EQ(photo.Server, "65535");
    EXPECT_EQ(photo.IsFavorite, "0");
    EXPECT_EQ(photo.License, "4");
    EXPECT_EQ(photo.Rotation, "90");
    EXPECT_EQ(photo.OwnerNsid, "41894176046@N01");
    EXPECT_EQ(photo.OwnerUsername, "marta.k");
    EXPECT_EQ(photo.OwnerRealname, "Marta Kowalska");
    // The character of the location that Windows-1252 lacks arrives as the byte 0xBF.
    EXPECT_EQ(photo.OwnerLocation, "Gda\xBFsk, Poland");
    EXPECT_EQ(photo.Title, "Harbour at dusk");
    EXPECT_EQ(photo.Description, "Long exposure <30 s> from the \"old\" pier");
    EXPECT_EQ(photo.IsPublic, "1");
    EXPECT_EQ(photo.IsFriend, "0");
    EXPECT_EQ(photo.IsFamily, "0");
    EXPECT_EQ(photo.DatePosted, "1692011377");
    EXPECT_EQ(photo.DateTaken, "2023-08-12 20:41:07");
    EXPECT_EQ(photo.TakenGranularity, "0");
    // LastUpdate is kept as a number, while DatePosted and DateTaken stay text as received.
    EXPECT_EQ(photo.LastUpdate, 1692120441);
    EXPECT_EQ(photo.PermComment, "3");
    EXPECT_EQ(photo.PermAddMeta, "2");
    // "publiceditability" (cancomment="1") is another element and must not overwrite these.
    EXPECT_EQ(photo.CanComment, "0");
    EXPECT_EQ(photo.CanAddMeta, "0");
    // Comments holds the number read from the comments element's text.
    EXPECT_EQ(photo.Comments, 17);
    EXPECT_EQ(photo.IsPrimary, "0");
    EXPECT_EQ(photo.Sizes, nullptr);

    ASSERT_NE(photo.Notes, nullptr);
    ASSERT_EQ(photo.Notes->Items.size(), 2u);
    const TFlickrNote& first = *photo.Notes->Items[0];
    EXPECT_EQ(first.Id, "72157721612");
    EXPECT_EQ(first.Author, "41894176046@N01");
    EXPECT_EQ(first.AuthorName, "marta.k");
    // Note geometry is compared as one group of X, Y, W and H.
    EXPECT_EQ((std::vector<int32_t>{first.X, first.Y, first.W, first.H}), (std::vector<int32_t>{10, 20, 50, 40}));
    EXPECT_EQ(first.Text, "the old crane");
    const TFlickrNote& second = *photo.Notes->Items[1];
    EXPECT_EQ((std::vector<int32_t>{second.X, second.Y, second.W, second.H}), (std::vector<int32_t>{130, -1, 65, 33}));
    EXPECT_EQ(second.Text, "gulls <here>");

    ASSERT_NE(photo.Tags, nullptr);
    ASSERT_EQ(photo.Tags->Items.size(), 3u);
    std::vector<std::string> raws;
    for (const auto& tag : photo.Tags->Items) {
        raws.push_back(tag->Raw);
        EXPECT_EQ(tag->Author, "41894176046@N01");
        // Each tag takes its author from the reply; a tag with no count attribute gets Count 0.
        EXPECT_EQ(tag->Count, 0);
    }
    // "raw" wins over the content; without it, or with an empty one, the content fills it.
    EXPECT_EQ(raws, (std::vector<std::string>{"Long Exposure", "harbour", "gda\xBFsk"}));
    // A tag id is kept whole as one string.
    EXPECT_EQ(photo.Tags->Items[0]->Id, "41894176046-53120418873-1252");

    ASSERT_NE(photo.Urls, nullptr);
    ASSERT_EQ(photo.Urls->Count(), 1);
    EXPECT_EQ(photo.Urls->Item(0).UrlType, "photopage");
    EXPECT_EQ(photo.Urls->Item(0).Url, "https://www.flickr.com/photos/marta.k/53120418873/");
    // Item checks its index the same way as the photo list's Photo.
    EXPECT_THROW(photo.Urls->Item(1), std::out_of_range);
}

// Each row reads one wrapped body into a photo created with id "start"; blanks alone make an empty
// title while CDATA keeps its blanks, comments without digits give -1 against -2 when the element
// is absent, the photo element's nsid attribute replaces Id, a repeated title keeps the last one,
// and text after the title's closing tag replaces the title's text.
TEST(FlickrPhoto, AwkwardInformationForms) {
    struct Case {
        const char* what;
        std::string body;
        std::string title, description, realname, id;
        int32_t comments;
    };
    const std::string nl = NotLoaded;
    const Case cases[] = {
        {"nothing known", "<photo/>", nl, nl, nl, "start", -2},
        {"empty title and description elements", "<photo><title/><description></description></photo>", "", "", nl,
         "start", -2},
        {"title of blanks only", "<title>  \n\t </title>", "", nl, nl, "start", -2},
        {"comments without a number", "<comments>many</comments>", nl, nl, nl, "start", -1},
        {"empty comments element", "<comments/>", nl, nl, nl, "start", -1},
        {"comments in CDATA", "<comments><![CDATA[12]]></comments>", nl, nl, nl, "start", 12},
        {"title in CDATA keeps its blanks", "<title><![CDATA[ two  blanks ]]></title>", " two  blanks ", nl, nl,
         "start", -2},
        {"owner without attributes reads nothing", "<owner></owner><owner/>", nl, nl, nl, "start", -2},
        {"owner with an empty realname", "<owner nsid=\"1@N01\" realname=\"\"/>", nl, nl, "", "start", -2},
        {"nsid of the photo element replaces the id", "<photo nsid=\"99@N01\" secret=\"s\"/>", nl, nl, nl, "99@N01",
         -2},
        {"two titles: the last one counts", "<title>one</title><title>two</title>", "two", nl, nl, "start", -2},
        {"text after the title's end tag still belongs to the title", "<title>a</title>b", "b", nl, nl, "start", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFlickrPhoto photo(nullptr, "start");
        TFlickrError error;
        // Every body is wrapped, so no case is a failed reply.
        photo.Parse(wrapped(c.body), error);
        EXPECT_EQ(photo.Title, c.title);
        EXPECT_EQ(photo.Description, c.description);
        EXPECT_EQ(photo.OwnerRealname, c.realname);
        EXPECT_EQ(photo.Id, c.id);
        EXPECT_EQ(photo.Comments, c.comments);
        // Every read leaves the three lists present, if empty.
        ASSERT_NE(photo.Notes, nullptr);
        ASSERT_NE(photo.Tags, nullptr);
        ASSERT_NE(photo.Urls, nullptr);
    }
}

// Text content goes to the most recently created note, tag or url; the last note element has no
// attributes, so it creates no note and its text replaces the second note's empty text.
TEST(FlickrPhoto, ContentGoesToTheLastNoteTagOrUrl) {
    const std::string body = "<notes><note id=\"1\">first</note><note id=\"2\"/></notes>"
                             "<tags><tag id=\"t1\">one</tag><tag id=\"t2\"></tag></tags>"
                             "<urls><url type=\"a\"></url><url type=\"b\">https://b/</url></urls>"
                             "<note>orphan</note>";
    TFlickrPhoto photo(nullptr, "1");
    TFlickrError error;
    photo.Parse(wrapped(body), error);
    ASSERT_EQ(photo.Notes->Items.size(), 2u);
    EXPECT_EQ(photo.Notes->Items[0]->Text, "first");
    // The note element without attributes creates no note; its content lands on the last one.
    EXPECT_EQ(photo.Notes->Items[1]->Text, "orphan");
    ASSERT_EQ(photo.Tags->Items.size(), 2u);
    // A tag with neither raw nor content gets an empty Raw, a loaded value and not NotLoaded.
    EXPECT_EQ(photo.Tags->Items[1]->Raw, "");
    ASSERT_EQ(photo.Urls->Count(), 2);
    EXPECT_EQ(photo.Urls->Item(0).Url, "");
    EXPECT_EQ(photo.Urls->Item(1).Url, "https://b/");
}

// A second Parse builds new notes, tags and urls lists from the new reply alone, while Sizes,
// which Parse never builds, keeps the same object.
TEST(FlickrPhoto, SecondReadReplacesNotesTagsAndUrlsButKeepsSizes) {
    TFlickrPhoto photo(nullptr, "53120418873");
    TFlickrError error;
    photo.Parse(reply("getinfo-full.xml"), error);
    photo.Sizes = std::make_unique<TFlickrSizeList>(nullptr);
    const TFlickrSizeList* sizes = photo.Sizes.get();

    // This reply carries no notes and no urls, yet both lists come out present and empty rather
    // than keeping the first reply's entries.
    photo.Parse(wrapped("<photo><tags><tag id=\"x\" raw=\"only\"/></tags></photo>"), error);
    EXPECT_EQ(photo.Notes->Items.size(), 0u);
    ASSERT_EQ(photo.Tags->Items.size(), 1u);
    EXPECT_EQ(photo.Tags->Items[0]->Raw, "only");
    EXPECT_EQ(photo.Urls->Count(), 0);
    EXPECT_EQ(photo.Sizes.get(), sizes);
    // Fields the second reply did not mention keep the first reply's values.
    EXPECT_EQ(photo.Title, "Harbour at dusk");
}

// On a fail reply Parse throws before changing anything: the title in that reply is ignored, and
// the urls list keeps its object and the tags list its three tags.
TEST(FlickrPhoto, FailedReplyLeavesThePhotoAsItWas) {
    TFlickrPhoto photo(nullptr, "53120418873");
    TFlickrError error;
    photo.Parse(reply("getinfo-full.xml"), error);
    const TFlickrUrlList* urls = photo.Urls.get();
    EXPECT_THROW(
        photo.Parse("<rsp stat=\"fail\"><err code=\"1\" msg=\"Photo not found\"/><title>x</title></rsp>", error),
        EFlickrError);
    EXPECT_EQ(photo.Title, "Harbour at dusk");
    EXPECT_EQ(photo.Urls.get(), urls);
    EXPECT_EQ(photo.Tags->Items.size(), 3u);
}

// Once a field is loaded its getter returns it as is; Sizes is set by hand so GetSizes finds it,
// and a photo with nothing loaded throws std::logic_error from GetTitle.
TEST(FlickrPhoto, GettersOfLoadedFieldsSendNothing) {
    // No client: a getter that tried to load would throw.
    TFlickrPhoto photo(nullptr, "53120418873");
    TFlickrError error;
    photo.Parse(reply("getinfo-full.xml"), error);
    photo.Sizes = std::make_unique<TFlickrSizeList>(nullptr);
    EXPECT_EQ(photo.GetTitle(), "Harbour at dusk");
    EXPECT_EQ(photo.GetSecret(), "7d1f0c2b9a");
    EXPECT_EQ(photo.GetServer(), "65535");
    EXPECT_EQ(photo.GetOwnerRealname(), "Marta Kowalska");
    EXPECT_EQ(photo.GetOwnerUsername(), "marta.k");
    EXPECT_EQ(photo.GetUrls().Count(), 1);
    EXPECT_EQ(photo.GetSizes().Count(), 0);

    TFlickrPhoto bare(nullptr, "1");
    EXPECT_THROW(bare.GetTitle(), std::logic_error);
}

// The author of a tag is the id of the last who element with an id, and it persists after that who
// closes; a tag before any who gets an empty author, a count that is not a number gives -1, and no
// count gives 0.
TEST(FlickrTagList, ReadsTagsGroupedByWho) {
    const std::string body =
        "<tags><tag>early</tag>"
        "<who id=\"1@N01\"><tag count=\"3\" raw=\"Sea Side\">seaside</tag><tag count=\"x\">sky</tag>"
        "</who><who><tag/></who><who id=\"2@N02\"/><tag count=\"7\"></tag></tags>";
    TFlickrTagList tags(nullptr);
    TFlickrError error;
    tags.Parse(wrapped(body), error);
    struct Expected {
        const char* author;
        const char* raw;
        int32_t count;
    };
    const Expected expected[] = {
        {"", "early", 0}, {"1@N01", "Sea Side", 3}, {"1@N01", "sky", -1}, {"1@N01", "", 0}, {"2@N02", "", 7},
    };
    // Five entries are expected because a tag element without attributes still creates a tag,
    // unlike a note or photo element.
    ASSERT_EQ(tags.Items.size(), std::size(expected));
    for (size_t i = 0; i < tags.Items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tags.Items[i]->Author, expected[i].author);
        EXPECT_EQ(tags.Items[i]->Raw, expected[i].raw);
        EXPECT_EQ(tags.Items[i]->Count, expected[i].count);
    }
}

} // namespace
