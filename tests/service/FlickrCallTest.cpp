// Call against the photo-service simulator: what reaches the wire, what comes back, what is never sent.
#include "service/Flickr.h"

#include "service/MD5.h"
#include "support/PhotoService.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using testsupport::PhotoService;

// The secret is the first part of the signature base in SignedRequestReachesTheWireAsBuilt, so it
// must be the same string the client is built with.
const std::string kSecret = "b84a90c4ab2aa789";
const std::string kGetList = "flickr.interestingness.getList";
// The four list parameters in their order; the two empty ones still go on the wire as "date=" and
// "extras=".
const TFlickrParamArray kFirstPage = {{"date", ""}, {"extras", ""}, {"per_page", "21"}, {"page", "1"}};

// Each test gets a fresh simulator with 30 photos, so its request log holds only that test's
// requests.
class FlickrCall : public ::testing::Test {
protected:
    PhotoService sim{{"--photos", "30"}};
    TFlickr client{PhotoService::kApiKey, kSecret, sim.baseUrl(), transport::Timeouts{5, 10}};

    // The request target a URL of this client puts on the wire.
    std::string targetOf(const std::string& url) const { return url.substr(sim.baseUrl().size()); }
};

TEST_F(FlickrCall, ReturnsTheReplyBodyUnchanged) {
    const std::string body = client.Call(kGetList, kFirstPage, fpOptional);

    // The same request sent straight through the transport gets the same bytes: Call adds, trims and
    // converts nothing.
    transport::Http direct;
    // The same parameter string is posted straight to the simulator and the body bytes are
    // compared, so any change Call made to the reply would show up here.
    EXPECT_EQ(body, direct.post(sim.restUrl(kGetList, "&date=&extras=&per_page=21&page=1")));
    EXPECT_NE(body.find("<rsp stat=\"ok\">"), std::string::npos) << body.substr(0, 200);

    // The log holds two requests: Call's first and then the direct one. Call's request is a POST
    // with every parameter in the query and an empty body.
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/services/rest/?method=flickr.interestingness.getList"
                                  "&api_key=7c750bc14ae162daaa1014406cad08e2&date=&extras=&per_page=21&page=1");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(FlickrCall, ServiceFailureComesBackAsText) {
    const std::string body = client.Call("flickr.no.such.method", {}, fpOptional);
    // A service failure is returned as the reply text and raises no exception.
    EXPECT_NE(body.find("<rsp stat=\"fail\">"), std::string::npos) << body;
    // Call never reads the reply, so the client's error record stays as it was.
    EXPECT_EQ(client.LastError.Code, "");
    EXPECT_EQ(client.LastError.Response, "");
}

TEST_F(FlickrCall, UnsignedRequestCarriesNoAuthenticationEvenWhenHeld) {
    client.Token = "TOK";
    client.Frob = "FROB";
    // With Perms empty, fpOptional sends no signature, token or frob, and only the call's own
    // parameter follows api_key.
    client.Call("flickr.auth.getToken", {{"q", "1"}}, fpOptional);

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/services/rest/?method=flickr.auth.getToken&api_key=" + std::string(PhotoService::kApiKey) + "&q=1");
}

TEST_F(FlickrCall, SignedRequestReachesTheWireAsBuilt) {
    client.Perms = "write";
    client.Token = "TOK";
    client.Frob = "FROB";
    const TFlickrParamArray params = {{"per_page", "3"}, {"page", "2"}};
    client.Call("flickr.auth.getToken", params, fpWrite);

    // The signature base is the secret followed by every name and value run together, with the
    // names in alphabetical order. The URL instead keeps api_sig, auth_token and frob first and
    // then the call's parameters in the order given.
    const std::string base = kSecret + "api_key" + PhotoService::kApiKey + "auth_tokenTOK" + "frobFROB" +
                             "methodflickr.auth.getToken" + "page2" + "per_page3";
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/services/rest/?method=flickr.auth.getToken&api_key=" + std::string(PhotoService::kApiKey) +
                  "&api_sig=" + service::MD5(base) + "&auth_token=TOK&frob=FROB&per_page=3&page=2");
}

struct RefusedCase {
    TFlickrPermission level;
    const char* perms;
    const char* message;
};

// Lets gtest name a case readably in failure output instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << "level " << c.level << " with Perms \"" << c.perms << "\"";
}

class FlickrCallRefused : public FlickrCall, public ::testing::WithParamInterface<RefusedCase> {};

// Each case grants one level less than it asks for; the message names the level required.
const RefusedCase kRefused[] = {
    {fpRead, "", "Not enough permissions to run flickr.photos.getInfo (read required)"},
    {fpWrite, "read", "Not enough permissions to run flickr.photos.getInfo (write required)"},
    {fpDelete, "write", "Not enough permissions to run flickr.photos.getInfo (delete required)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FlickrCallRefused, ::testing::ValuesIn(kRefused));

TEST_P(FlickrCallRefused, SendsNothing) {
    client.Perms = GetParam().perms;
    client.Token = "TOK";
    try {
        client.Call("flickr.photos.getInfo", {{"photo_id", "1"}}, GetParam().level);
        ADD_FAILURE() << "the call went through";
    } catch (const transport::HttpError& e) {
        ADD_FAILURE() << "the refusal came from the transport: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    // Refusing sends nothing and leaves Perms and Token as they were.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(client.Perms, GetParam().perms);
    EXPECT_EQ(client.Token, "TOK");

    // The log does show a request that is allowed, so the empty log above means nothing was sent.
    client.Perms = "delete";
    client.Call("flickr.photos.getInfo", {{"photo_id", "1"}}, GetParam().level);
    EXPECT_EQ(sim.requests().size(), 1u);
}

TEST(FlickrCallTransport, ErrorsPassThroughUnchanged) {
    // The simulator answers every rest request with status 503.
    PhotoService failing({"--photos", "5", "--faults-on", "rest", "--fail-status", "503"});
    TFlickr client(PhotoService::kApiKey, kSecret, failing.baseUrl(), transport::Timeouts{5, 10});
    try {
        client.Call(kGetList, kFirstPage, fpOptional);
        ADD_FAILURE() << "a 503 reply was taken as a result";
    } catch (const transport::HttpError& e) {
        EXPECT_EQ(e.status(), 503);
    }

    // Once the simulator is stopped, the connection itself fails, and HttpError reports status 0.
    failing.stop();
    try {
        client.Call(kGetList, kFirstPage, fpOptional);
        ADD_FAILURE() << "a closed port was taken as a result";
    } catch (const transport::HttpError& e) {
        EXPECT_EQ(e.status(), 0);
    }
}

} // namespace
