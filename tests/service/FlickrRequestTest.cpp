// Request building without the network: the URL, the signature entries and the permission checks.
#include "service/Flickr.h"

#include "service/MD5.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Fixed credentials keep the signature bases and digests in the expected URLs the same on every
// run.
const std::string kKey = "7c750bc14ae162daaa1014406cad08e2";
const std::string kSecret = "b84a90c4ab2aa789";
// Nothing listens here; these tests never send.
const std::string kEndpoint = "http://127.0.0.1:9";
const std::string kGetList = "flickr.interestingness.getList";

// Every client here uses the unused local endpoint and default timeouts.
TFlickr makeClient() {
    return TFlickr(kKey, kSecret, kEndpoint, transport::Timeouts{});
}

// The parameters of page 1 of the interesting list, 21 to a page, no date and no extras.
const TFlickrParamArray kFirstPage = {{"date", ""}, {"extras", ""}, {"per_page", "21"}, {"page", "1"}};

// Joins signature entries with no separator, which is how the signature base is expected to follow
// the shared secret.
std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) {
        all += p;
    }
    return all;
}

// A new client holds its key, secret, an HTTP object and the given endpoint; every authentication
// and error text starts empty.
TEST(FlickrRequest, NewClientHasOnlyItsCredentials) {
    TFlickr client = makeClient();
    EXPECT_EQ(client.ApiKey, kKey);
    EXPECT_EQ(client.SharedSecret, kSecret);
    EXPECT_NE(client.Http, nullptr);
    for (const std::string* field :
         {&client.Frob, &client.Token, &client.Perms, &client.UserNsid, &client.UserName, &client.FullName,
          &client.LastError.Response, &client.LastError.Code, &client.LastError.Msg}) {
        EXPECT_EQ(*field, "");
    }
    EXPECT_EQ(client.RestEndpoint(), kEndpoint);
}

// With no endpoint argument the client reads MURALTO_REST_ENDPOINT and drops its trailing slash;
// building it inside the lambda lets ScopedEnv restore the environment before the checks, which
// then show the endpoint was kept.
TEST(FlickrRequest, EndpointDefaultsToTheSetting) {
    const TFlickr client = [] {
        testsupport::ScopedEnv env;
        env.set("MURALTO_REST_ENDPOINT", "http://127.0.0.1:7/");
        return TFlickr(kKey, kSecret);
    }();
    EXPECT_EQ(client.RestEndpoint(), "http://127.0.0.1:7");
    EXPECT_EQ(client.RequestUrl("m", {}, fpNone), "http://127.0.0.1:7/services/rest/?method=m&api_key=" + kKey);
}

// With Perms empty, fpOptional sends unsigned: no api_sig, and the parameters follow api_key in
// array order, each empty value written as "name=".
TEST(FlickrRequest, UnsignedFirstPageOfInterestingList) {
    TFlickr client = makeClient();
    EXPECT_EQ(client.RequestUrl(kGetList, kFirstPage, fpOptional),
              "http://127.0.0.1:9/services/rest/?method=flickr.interestingness.getList"
              "&api_key=7c750bc14ae162daaa1014406cad08e2&date=&extras=&per_page=21&page=1");
}

// Setting any Perms makes the same fpOptional request signed, and api_sig is placed right after
// api_key, ahead of the parameters.
TEST(FlickrRequest, SignedFirstPageOfInterestingList) {
    TFlickr client = makeClient();
    client.Perms = "delete";

    // Empty values leave the bare name; the names come out in alphabetical order.
    const std::vector<std::string> entries = {"api_key" + kKey,    "date",  "extras",
                                              "method" + kGetList, "page1", "per_page21"};
    EXPECT_EQ(client.SignatureEntries(kGetList, kFirstPage), entries);
    EXPECT_EQ(client.SignatureBase(kGetList, kFirstPage),
              "b84a90c4ab2aa789api_key7c750bc14ae162daaa1014406cad08e2dateextras"
              "methodflickr.interestingness.getListpage1per_page21");
    // The digest of that base string, from an independent MD5 implementation.
    EXPECT_EQ(client.RequestUrl(kGetList, kFirstPage, fpOptional),
              "http://127.0.0.1:9/services/rest/?method=flickr.interestingness.getList"
              "&api_key=7c750bc14ae162daaa1014406cad08e2&api_sig=3c0e948f5be795885e9c7f36b981b822"
              "&date=&extras=&per_page=21&page=1");
}

// Parameters reach the URL in array order and unencoded, while the signature sorts them.
TEST(FlickrRequest, ParametersGoInAsTheyAreInArrayOrder) {
    // The value "x y&b=c" goes into the URL unencoded, so it reads as if a parameter b=c followed.
    TFlickr client = makeClient();
    const TFlickrParamArray params = {{"zeta", "1"}, {"alpha", "x y&b=c"}, {"mu", ""}};
    const std::string expectedBase = kSecret + "alphax y&b=c" + "api_key" + kKey + "methodm" + "mu" + "zeta1";
    EXPECT_EQ(client.SignatureBase("m", params), expectedBase);
    EXPECT_EQ(client.RequestUrl("m", params, fpSign), kEndpoint + "/services/rest/?method=m&api_key=" + kKey +
                                                          "&api_sig=" + service::MD5(expectedBase) +
                                                          "&zeta=1&alpha=x y&b=c&mu=");
}

// One sort case: the parameters given and the signature entries expected after sorting.
struct SortCase {
    const char* what;
    TFlickrParamArray params;
    std::vector<std::string> entries; // expected, including method "m" and the key
};

class FlickrSignatureOrder : public ::testing::TestWithParam<SortCase> {};

// Entries compare whole and ignoring case, so "a2" sorts before "api_key..." because '2' comes
// before 'p', and "B1" falls between "api_key..." and "methodm"; "xA" and "Xa" compare equal, so
// they keep the order given.
const SortCase kSortCases[] = {
    {"letter case is ignored", {{"B", "1"}, {"a", "2"}}, {"a2", "api_key" + kKey, "B1", "methodm"}},
    {"whole entries compare, values included", {{"x", "b"}, {"x", "a"}}, {"api_key" + kKey, "methodm", "xa", "xb"}},
    {"equal entries are both kept", {{"x", "1"}, {"x", "1"}}, {"api_key" + kKey, "methodm", "x1", "x1"}},
    {"entries equal but for case keep their order",
     {{"x", "A"}, {"X", "a"}},
     {"api_key" + kKey, "methodm", "xA", "Xa"}},
    {"same, given the other way round", {{"X", "a"}, {"x", "A"}}, {"api_key" + kKey, "methodm", "Xa", "xA"}},
    {"the operations' names come out alphabetically",
     {{"photo_id", "7"}, {"per_page", "5"}, {"page", "2"}, {"extras", ""}, {"date", "2024-01-02"}},
     {"api_key" + kKey, "date2024-01-02", "extras", "methodm", "page2", "per_page5", "photo_id7"}},
};

// Lets gtest show each parameter by its description instead of its raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlickrSignatureOrder, ::testing::ValuesIn(kSortCases));

// The base must be the shared secret followed by exactly the sorted entries, with nothing between
// them.
TEST_P(FlickrSignatureOrder, SortsWholeEntriesCaseInsensitivelyAndStably) {
    const SortCase& c = GetParam();
    TFlickr client = makeClient();
    EXPECT_EQ(client.SignatureEntries("m", c.params), c.entries) << c.what;
    EXPECT_EQ(client.SignatureBase("m", c.params), kSecret + joined(c.entries)) << c.what;
}

// Enough entries that only a stable sort keeps the order of entries equal but for case.
TEST(FlickrRequest, ManyEntriesEqualButForCaseKeepTheirOrder) {
    // All four spellings are equal ignoring case; the index formula scatters them, for example i=0
    // gives "xa", i=1 gives 7%4=3, "XA", and i=5 gives 36%4=0, "xa", and each entry is split into
    // a one-letter name and a one-letter value.
    const char* const spellings[] = {"xa", "Xa", "xA", "XA"};
    TFlickrParamArray params;
    std::vector<std::string> expected = {"api_key" + kKey, "methodm"};
    for (int i = 0; i < 64; ++i) {
        const std::string entry = spellings[(i * 7 + i / 5) % 4];
        params.push_back({entry.substr(0, 1), entry.substr(1)});
        expected.push_back(entry);
    }
    EXPECT_EQ(makeClient().SignatureEntries("m", params), expected);
}

// What a request carries between api_key and its parameters, by level and authentication state.
struct AuthCase {
    const char* what;
    std::string method;
    TFlickrPermission level;
    std::string perms, token, frob;
    std::string base;  // expected signature base, empty for an unsigned request
    std::string extra; // expected URL text after api_sig (or after api_key when unsigned)
};

class FlickrAuthParts : public ::testing::TestWithParam<AuthCase> {};

const std::string kGetToken = "flickr.auth.getToken";

// Token and frob are added only to signed requests, frob only when the method is exactly
// flickr.auth.getToken and the frob is not empty, with auth_token ahead of frob; fpNone stays
// unsigned even with Perms "delete".
const AuthCase kAuthCases[] = {
    {"unsigned: no token even when set", "m", fpOptional, "", "TOK", "FROB", "", ""},
    {"unsigned getToken: no frob", kGetToken, fpOptional, "", "TOK", "FROB", "", ""},
    {"fpNone never signs", kGetToken, fpNone, "delete", "TOK", "FROB", "", ""},
    {"signed with token", "m", fpSign, "", "TOK", "FROB", kSecret + "api_key" + kKey + "auth_tokenTOK" + "methodm",
     "&auth_token=TOK"},
    {"signed getToken: frob after token", kGetToken, fpOptional, "read", "TOK", "FROB",
     kSecret + "api_key" + kKey + "auth_tokenTOK" + "frobFROB" + "method" + kGetToken, "&auth_token=TOK&frob=FROB"},
    {"signed getToken without token", kGetToken, fpSign, "", "", "FROB",
     kSecret + "api_key" + kKey + "frobFROB" + "method" + kGetToken, "&frob=FROB"},
    {"getToken with empty frob", kGetToken, fpSign, "", "", "", kSecret + "api_key" + kKey + "method" + kGetToken, ""},
    {"method name differing in case is not getToken", "flickr.auth.gettoken", fpSign, "", "", "FROB",
     kSecret + "api_key" + kKey + "methodflickr.auth.gettoken", ""},
};

void PrintTo(const AuthCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlickrAuthParts, ::testing::ValuesIn(kAuthCases));

// Each case sends one parameter q=1, and the case's extra text must sit between api_sig (or
// api_key) and that parameter.
TEST_P(FlickrAuthParts, TokenAndFrobTravelOnlyWhenSigned) {
    const AuthCase& c = GetParam();
    TFlickr client = makeClient();
    client.Perms = c.perms;
    client.Token = c.token;
    client.Frob = c.frob;
    const TFlickrParamArray params = {{"q", "1"}};
    std::string expected = kEndpoint + "/services/rest/?method=" + c.method + "&api_key=" + kKey;
    if (!c.base.empty()) {
        // "q1" sorts after every entry in these bases, so it goes at the end of the case's base.
        const std::string base = c.base + "q1";
        EXPECT_EQ(client.SignatureBase(c.method, params), base) << c.what;
        expected += "&api_sig=" + service::MD5(base);
    }
    expected += c.extra + "&q=1";
    EXPECT_EQ(client.RequestUrl(c.method, params, c.level), expected) << c.what;
}

// Every level against every granted permission: 'U' unsigned, 'S' signed, else the permission that
// the refusal names.
const char* const kPermsColumns[] = {"", "read", "write", "delete", "other", "Read"};

struct LevelRow {
    TFlickrPermission level;
    std::vector<std::string> outcome; // one per column of kPermsColumns
};

// Refusals: fpRead only when Perms is empty, fpWrite for empty or "read", fpDelete for empty,
// "read" or "write"; any other text, even "other" or "Read", passes both.
const LevelRow kLevelRows[] = {
    {fpNone, {"U", "U", "U", "U", "U", "U"}},
    {fpSign, {"S", "S", "S", "S", "S", "S"}},
    {fpOptional, {"U", "S", "S", "S", "S", "S"}},
    {fpRead, {"read", "S", "S", "S", "S", "S"}},
    {fpDelete, {"delete", "delete", "delete", "S", "S", "S"}},
    {fpWrite, {"write", "write", "S", "S", "S", "S"}},
};

// For every level and granted permission, FlickrRequestIsSigned must agree with the table, allowed
// requests carry api_sig only when signed, and a refused one must throw a std::runtime_error
// naming the method and the required permission; EFlickrError is caught first so a service error
// cannot pass as a refusal.
TEST(FlickrRequest, PermissionLevelsAgainstGrantedPermission) {
    for (const LevelRow& row : kLevelRows) {
        for (size_t col = 0; col < std::size(kPermsColumns); ++col) {
            const std::string& want = row.outcome[col];
            SCOPED_TRACE("level " + std::to_string(row.level) + ", Perms \"" + kPermsColumns[col] + "\"");
            TFlickr client = makeClient();
            client.Perms = kPermsColumns[col];
            EXPECT_EQ(FlickrRequestIsSigned(row.level, client.Perms), want != "U");
            if (want == "U" || want == "S") {
                const std::string url = client.RequestUrl("flickr.test.echo", {}, row.level);
                EXPECT_EQ(url.find("&api_sig=") != std::string::npos, want == "S") << url;
                continue;
            }
            try {
                client.RequestUrl("flickr.test.echo", {}, row.level);
                ADD_FAILURE() << "no permission error";
            } catch (const EFlickrError& e) {
                ADD_FAILURE() << "a permission error is not a service error: " << e.what();
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Not enough permissions to run flickr.test.echo (" + want + " required)");
            }
        }
    }
}

} // namespace
