// The authentication reader and what the fields it fills do to later requests.
#include "service/FlickrAuth.h"

#include "service/Flickr.h"
#include "service/FlickrPhoto.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The same key string is handed to the client and built into the expected URL prefix in
// TokenReplyFillsTheClient, so the two cannot drift apart.
const std::string kKey = "7c4e19a0b25d83f6e1a9c07d4b3f5e28";

// A client that never sends: these tests only read replies and build URLs.
struct OfflineClient : TFlickr {
    OfflineClient() : TFlickr(kKey, "b81f0d6c3a9e2754", "http://127.0.0.1:9", transport::Timeouts{}) {}
};

// Puts a body inside an ok rsp element with an XML declaration, so Parse can be fed only the
// elements under test; the failure test writes its own text because it needs stat="fail".
std::string wrapped(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + body + "\n</rsp>\n";
}

// Each client gets its own Auth, pointing back to that client: the readers of a and b point to
// different objects.
TEST(FlickrAuth, EveryClientHasItsOwnReaderPointingBack) {
    OfflineClient a;
    OfflineClient b;
    ASSERT_NE(a.Auth, nullptr);
    EXPECT_EQ(a.Auth->Flickr, &a);
    EXPECT_EQ(b.Auth->Flickr, &b);
}

TEST(FlickrAuth, TokenReplyFillsTheClient) {
    OfflineClient client;
    // Parse writes its error record into the LastError it is given, here the client's own.
    client.Auth->Parse(testsupport::readFile(std::string(MURALTO_TEST_DATA) + "/replies/auth-token.xml"),
                       client.LastError);
    EXPECT_EQ(client.Token, "45-76598454353455");
    EXPECT_EQ(client.Perms, "write");
    EXPECT_EQ(client.UserNsid, "12037949754@N01");
    EXPECT_EQ(client.UserName, "Bees");
    EXPECT_EQ(client.FullName, "Cal H");
    EXPECT_EQ(client.Frob, "");

    // From now on optional requests are signed and carry the token right after the signature.
    const std::string url = client.RequestUrl("flickr.photos.getInfo", {{"photo_id", "1"}}, fpOptional);
    const std::string prefix =
        "http://127.0.0.1:9/services/rest/?method=flickr.photos.getInfo&api_key=" + kKey + "&api_sig=";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    // The 32 characters skipped after the prefix are the signature, whose value is not checked
    // here; the token comes right after it, and the call's own parameters follow the token.
    EXPECT_EQ(url.substr(prefix.size() + 32), "&auth_token=45-76598454353455&photo_id=1");
    // "write" satisfies read and write, not delete.
    EXPECT_NO_THROW(client.RequestUrl("m", {}, fpWrite));
    EXPECT_THROW(client.RequestUrl("m", {}, fpDelete), std::runtime_error);
}

TEST(FlickrAuth, FirstFrobTokenAndPermsStayUserIsOverwritten) {
    OfflineClient client;
    client.Frob = NotLoaded; // a frob marked not loaded counts as missing
    client.Token = "old-token";
    // The frob is taken because the field counts as missing, and perms is filled because it was
    // empty, but the token is not replaced because one is already held.
    client.Auth->Parse(wrapped("<frob>f-1</frob><auth><token>new-token</token><perms>read</perms>"
                               "<user nsid=\"1@N01\" username=\"one\" fullname=\"One\"/></auth>"),
                       client.LastError);
    EXPECT_EQ(client.Frob, "f-1");
    EXPECT_EQ(client.Token, "old-token");
    EXPECT_EQ(client.Perms, "read");

    // Frob, perms and token are all set by now, so they stay as they are, even against a token
    // nested deep inside CDATA. Each user element overwrites only the attributes it carries, so
    // the empty one changes nothing and the second one replaces nsid and username.
    client.Auth->Parse(wrapped("<frob>f-2</frob><perms>delete</perms><user/>"
                               "<deep><er><token><![CDATA[cdata-token]]></token></er></deep>"
                               "<user nsid=\"2@N02\" username=\"two\"/>"),
                       client.LastError);
    EXPECT_EQ(client.Frob, "f-1");
    EXPECT_EQ(client.Perms, "read");
    EXPECT_EQ(client.Token, "old-token");
    EXPECT_EQ(client.UserNsid, "2@N02");
    EXPECT_EQ(client.UserName, "two");
    EXPECT_EQ(client.FullName, "One"); // absent from the second user element

    // "read" lets read requests through and refuses write and delete.
    EXPECT_NO_THROW(client.RequestUrl("m", {}, fpRead));
    EXPECT_THROW(client.RequestUrl("m", {}, fpWrite), std::runtime_error);
}

TEST(FlickrAuth, TokenIsTakenWhereverItStands) {
    OfflineClient client;
    // Whitespace inside the token is trimmed at both ends and collapsed to single spaces, so "
    // spaced \n token " becomes "spaced token".
    client.Auth->Parse(wrapped("<a><b><token> spaced \n token </token></b></a>"), client.LastError);
    EXPECT_EQ(client.Token, "spaced token");
}

TEST(FlickrAuth, DeleteGrantPassesEveryLevelAndFrobGoesWithGetToken) {
    OfflineClient client;
    client.Auth->Parse(wrapped("<frob>abc</frob><perms>delete</perms>"), client.LastError);
    EXPECT_NO_THROW(client.RequestUrl("m", {}, fpDelete));
    const std::string url = client.RequestUrl("flickr.auth.getToken", {}, fpOptional);
    EXPECT_NE(url.find("&api_sig="), std::string::npos);
    // The 9 characters are exactly "&frob=abc": with a frob held, getToken at fpOptional is signed
    // and carries the frob last.
    EXPECT_EQ(url.substr(url.size() - 9), "&frob=abc");
    // At fpNone the same method carries no frob.
    EXPECT_EQ(client.RequestUrl("flickr.auth.getToken", {}, fpNone).find("frob"), std::string::npos);
}

TEST(FlickrAuth, FailedReplyChangesNothing) {
    OfflineClient client;
    // A stat="fail" reply throws even though it contains a token, perms and a user. The error code
    // is recorded in LastError, and none of the six fields is filled.
    EXPECT_THROW(client.Auth->Parse("<rsp stat=\"fail\"><err code=\"108\" msg=\"Invalid frob\"/>"
                                    "<token>t</token><perms>write</perms><user nsid=\"n\"/></rsp>",
                                    client.LastError),
                 EFlickrError);
    EXPECT_EQ(client.LastError.Code, "108");
    for (const std::string* field :
         {&client.Frob, &client.Token, &client.Perms, &client.UserNsid, &client.UserName, &client.FullName}) {
        EXPECT_EQ(*field, "");
    }
}

} // namespace
