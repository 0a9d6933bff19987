// The REST exchange against the photo-service simulator: what goes onto the wire, and how replies and
// failures come back; the time-outs the settings give.
#include "platform/Settings.h"
#include "support/PhotoService.h"
#include "transport/Http.h"

#include <gtest/gtest.h>
#include <set>

using testsupport::PhotoService;
using transport::Http;
using transport::HttpError;

namespace {

// Runs the POST and returns the error it throws; fails the test when it does not throw.
HttpError postError(Http& http, const std::string& url) {
    try {
        const std::string body = http.post(url);
        ADD_FAILURE() << "no error; body: " << body.substr(0, 200);
    } catch (const HttpError& e) {
        return e;
    }
    return HttpError(-1, "", "");
}

} // namespace

TEST(HttpPost, SendsAnHttp10PostWithAnEmptyFormBodyOverItsOwnConnection) {
    PhotoService service;
    Http http;
    const std::string url = service.restUrl("flickr.interestingness.getList", "&date=&extras=&per_page=21&page=1");
    const std::string first = http.post(url);
    http.post(url);

    EXPECT_NE(first.find("<rsp stat=\"ok\">"), std::string::npos);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.target, url.substr(service.baseUrl().size()));
    EXPECT_EQ(r.header("Connection"), "keep-alive");
    EXPECT_EQ(r.header("Content-Length"), "0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(service.port()));
    EXPECT_FALSE(r.hasHeader("Expect"));
    EXPECT_EQ(r.body, "");
    // Two requests through one Http: two connections, even to the same host.
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

TEST(HttpPost, SendsTheTargetAsBuilt) {
    struct Case {
        const char* name;
        std::string query;    // appended to a getList URL as the caller built it
        std::string expected; // the query as it must arrive
    };
    const std::vector<Case> cases = {
        {"empty values", "&date=&extras=", "&date=&extras="},
        {"equals and ampersand in values", "&date=a=b&c&extras=x==", "&date=a=b&c&extras=x=="},
        {"percent signs stay literal", "&date=%41%2&extras=100%", "&date=%41%2&extras=100%"},
        {"bytes above 0x7F unchanged", "&date=caf\xc3\xa9\xff", "&date=caf\xc3\xa9\xff"},
        {"punctuation unchanged", "&date={}|\\^\"<>`[]'!$()*+,;:@/?", "&date={}|\\^\"<>`[]'!$()*+,;:@/?"},
        {"space encoded, the rest kept", "&date=a b&page=1", "&date=a%20b&page=1"},
        {"hash encoded instead of ending the target", "&date=a#b&page=2", "&date=a%23b&page=2"},
        {"CR and LF cannot split the request", "&date=a\r\nX-Injected: 1", "&date=a%0D%0AX-Injected:%201"},
    };
    PhotoService service;
    Http http;
    for (const Case& c : cases) {
        const std::string url = service.restUrl("flickr.interestingness.getList", c.query);
        try {
            http.post(url);
        } catch (const HttpError&) {
            // Some of these dates are refused by the service; only what arrived matters here.
        }
        const auto requests = service.requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        const std::string prefix =
            "/services/rest/?method=flickr.interestingness.getList&api_key=" + std::string(PhotoService::kApiKey);
        EXPECT_EQ(requests.back().target, prefix + c.expected) << c.name;
        EXPECT_FALSE(requests.back().hasHeader("X-Injected")) << c.name;
    }
}

TEST(HttpPost, KeepsDotSegmentsOfThePath) {
    PhotoService service;
    Http http;
    const HttpError e = postError(http, service.baseUrl() + "/services/x/../rest/?method=m");
    EXPECT_EQ(e.status(), 404);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].target, "/services/x/../rest/?method=m");
}

TEST(HttpPost, ReturnsTheBodyOfA2xxReplyUnchanged) {
    PhotoService service;
    Http http;
    // The service's own failure arrives as a 200 reply: text, not an error.
    const std::string failed = http.post(service.baseUrl() + "/services/rest/?method=flickr.photos.getInfo&api_key=x");
    EXPECT_NE(failed.find("<rsp stat=\"fail\">"), std::string::npos);
    EXPECT_NE(failed.find("code=\"100\""), std::string::npos);

    // Non-ASCII text comes back as the raw UTF-8 bytes.
    const std::string info = http.post(service.restUrl(
        "flickr.photos.getInfo", "&photo_id=" + testsupport::photoIdOf(testsupport::Quirk::NonAscii) + "&secret="));
    EXPECT_NE(info.find("<title>Caf\xc3\xa9 \xe2\x80\x93 Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xe2\x9c\xa8</title>"),
              std::string::npos);
}

TEST(HttpPost, AnyOtherStatusIsAnErrorWithCodeAndReason) {
    struct Case {
        std::vector<std::string> options;
        std::string path; // after the base URL
        int status;
        std::string reason;
    };
    const std::string rest =
        "/services/rest/?method=flickr.interestingness.getList&api_key=" + std::string(PhotoService::kApiKey);
    const std::vector<Case> cases = {
        {{}, "/no/such/place", 404, "Not Found"},
        {{"--fail-status", "500"}, rest, 500, "Internal Server Error"},
        {{"--fail-status", "503"}, rest, 503, "Service Unavailable"},
        {{"--fail-status", "304"}, rest, 304, "Not Modified"},
        {{"--redirect", "302"}, rest, 302, "Found"},
        {{"--redirect", "301"}, rest, 301, "Moved Permanently"},
        {{"--redirect", "307"}, rest, 307, "Temporary Redirect"},
    };
    for (const Case& c : cases) {
        PhotoService service(c.options);
        Http http;
        const HttpError e = postError(http, service.baseUrl() + c.path);
        EXPECT_EQ(e.status(), c.status) << c.path;
        EXPECT_EQ(e.statusText(), c.reason) << c.status;
        EXPECT_EQ(std::string(e.what()), "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason);
        // A redirect is not followed: the service saw one request only.
        EXPECT_EQ(service.requests().size(), 1u) << c.status;
    }
}

TEST(HttpPost, A204ReplyGivesEmptyText) {
    PhotoService service({"--fail-status", "204"});
    Http http;
    EXPECT_EQ(http.post(service.restUrl("flickr.interestingness.getList")), "");
}

TEST(HttpPost, AFailedConnectionIsAnErrorWithStatusZeroAndNoQuery) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool stopFirst;
    };
    const std::vector<Case> cases = {
        {"refused", {}, true},
        {"stalled after the headers", {"--stall", "--faults-on", "rest"}, false},
        {"body cut short", {"--cut-short", "--faults-on", "rest"}, false},
    };
    for (const Case& c : cases) {
        PhotoService service(c.options);
        const std::string url = service.restUrl("flickr.photos.getSizes", "&photo_id=52000000001");
        if (c.stopFirst) {
            service.stop();
        }
        Http http(transport::Timeouts{5, 1});
        const HttpError e = postError(http, url);
        EXPECT_EQ(e.status(), 0) << c.name;
        EXPECT_EQ(e.statusText(), "") << c.name;
        EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
        EXPECT_EQ(std::string(e.what()).find(PhotoService::kApiKey), std::string::npos) << c.name << ": " << e.what();
    }
}

// The stall time-out measures silence: a reply whose bytes come 1.5 s apart, under one byte a second, is
// still being received with a 3 s time-out, and ends as the server ends it (after its third byte).
TEST(HttpPost, TheStallTimeOutCountsOnlySilence) {
    PhotoService service({"--trickle-ms", "1500", "--faults-on", "rest"});
    Http http(transport::Timeouts{5, 3});
    const HttpError e = postError(http, service.restUrl("flickr.interestingness.getList"));
    EXPECT_NE(std::string(e.what()).find("transfer closed with"), std::string::npos) << e.what();
}

TEST(HttpPost, AReplyLargerThanTheCapIsRefused) {
    PhotoService service({"--rest-padding", std::to_string(transport::kMaxReplyBytes + 1)});
    Http http;
    const HttpError e = postError(http, service.restUrl("flickr.interestingness.getList"));
    EXPECT_EQ(e.status(), 0);
    EXPECT_STREQ(e.what(), "the reply is larger than 16 MB");
}

TEST(Timeouts, ComeFromTheSettings) {
    platform::Settings settings;
    settings.connectTimeoutSeconds = 7;
    settings.stallTimeoutSeconds = 11;
    const transport::Timeouts timeouts = transport::timeoutsFrom(settings);
    EXPECT_EQ(timeouts.connectSeconds, 7);
    EXPECT_EQ(timeouts.stallSeconds, 11);
}
