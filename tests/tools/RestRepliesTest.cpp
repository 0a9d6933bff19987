// The simulator's REST replies: the list's paging and dates, the information and size forms, the special
// photos of the catalogue and the failure form.
#include "SimulatorClient.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using simtest::Element;
using simtest::elements;
using simtest::get;
using simtest::named;
using simtest::rest;
using testsupport::photoIdOf;
using testsupport::PhotoService;
using testsupport::Quirk;

namespace {

// The declaration every reply has to start with; the checks use rfind(kDeclaration, 0), which can
// only match at position 0.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// Returns the ids of the photo entries in one getList reply, in reply order. The query is appended
// after the key, so it starts with "&". A failure reply has no photo elements and gives an empty
// list, while XML that is not well formed makes elements() throw.
std::vector<std::string> listIds(const PhotoService& service, const std::string& query) {
    const auto list = elements(get(service, rest("flickr.interestingness.getList", query)).body);
    std::vector<std::string> ids;
    for (const Element& photo : named(list, "photo")) {
        ids.push_back(photo.attr("id"));
    }
    return ids;
}

// Asks for getInfo with an empty secret. It records a non-fatal failure unless the body holds an
// ok rsp, then returns every element so that callers can pick any of them out with named().
std::vector<Element> info(const PhotoService& service, const std::string& id) {
    const std::string body = get(service, rest("flickr.photos.getInfo", "&photo_id=" + id + "&secret=")).body;
    EXPECT_NE(body.find("<rsp stat=\"ok\">"), std::string::npos) << body;
    return elements(body);
}

} // namespace

// The demo's catalogue: the special photos listed from a later place, none of them on the first page, none
// lost, each still itself.
TEST(RestReplies, AwkwardPhotosCanBeListedFurtherOn) {
    // With 60 photos and the special ones placed from 21 on, a page of 21 can be made up of plain
    // photos only, and the special ones start the second page.
    PhotoService service({"--photos", "60", "--awkward-from", "21"});
    // Empty date and extras, so the pages follow the undated order.
    const auto page = [&](int n) { return listIds(service, "&date=&extras=&per_page=21&page=" + std::to_string(n)); };
    const std::vector<std::string> first = page(1), second = page(2), third = page(3);
    // Eleven consecutive ids. The second page has to open with exactly these, in any order.
    const std::set<std::string> special = {"52000000003", "52000000004", "52000000005", "52000000006",
                                           "52000000007", "52000000008", "52000000009", "52000000010",
                                           "52000000011", "52000000012", "52000000013"};
    ASSERT_EQ(first.size(), 21u);
    for (const std::string& id : first) {
        EXPECT_EQ(special.count(id), 0u) << id << " on the first page";
    }
    // Ids 3 to 13 have moved out, so third place on page one goes to 52000000014: the plain photos
    // keep their order and fill the gap.
    EXPECT_EQ(first[2], "52000000014") << "the plain photos close up";
    ASSERT_GE(second.size(), special.size());
    // Compared as sets, so the order of the special photos among themselves is left open.
    EXPECT_EQ(std::set<std::string>(second.begin(), second.begin() + static_cast<long>(special.size())), special);
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    all.insert(third.begin(), third.end());
    // Three pages of 21 hold up to 63 entries. Their union must reach all 60 ids, so moving the
    // special photos loses none.
    EXPECT_EQ(all.size(), 60u);
    // The NoSizes photo still lists no sizes after it has been moved.
    const auto sizes =
        elements(get(service, rest("flickr.photos.getSizes", "&photo_id=" + photoIdOf(Quirk::NoSizes))).body);
    EXPECT_TRUE(named(sizes, "size").empty()) << "a special photo keeps its quirk";
}

TEST(RestReplies, ListPagesThroughTheCatalogue) {
    // The raw per_page and page strings that are sent, then the expected entry count, the page,
    // pages and perpage attributes, and the first id ("" when no entry is expected).
    struct Case {
        std::string perPage, page;
        int count, replyPage, pages, replyPerPage;
        std::string firstId;
    };
    // For 50 photos at 21 per page, pages is 3 (21 + 21 + 8). Page 3 holds the 8 entries from id
    // 43 on, and page 4 is empty but still echoed as 4. An empty or non-numeric per_page gives
    // 100, 600 is capped at 500, page 0 or "x" becomes 1, and 7 per page gives 8 pages.
    const std::vector<Case> cases = {
        {"21", "1", 21, 1, 3, 21, "52000000001"},
        {"21", "3", 8, 3, 3, 21, "52000000043"},
        {"21", "4", 0, 4, 3, 21, ""},
        {"", "", 50, 1, 1, 100, "52000000001"},
        {"600", "1", 50, 1, 1, 500, "52000000001"},
        {"7", "0", 7, 1, 8, 7, "52000000001"},
        {"abc", "x", 50, 1, 1, 100, "52000000001"},
        {"1", "50", 1, 50, 50, 1, "52000000050"},
    };
    // Every case expects total="50", whichever page is asked for.
    PhotoService service({"--photos", "50"});
    for (const Case& c : cases) {
        const auto reply = get(service, rest("flickr.interestingness.getList",
                                             "&date=&extras=&per_page=" + c.perPage + "&page=" + c.page));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.rfind(kDeclaration, 0), 0u);
        const auto list = elements(reply.body);
        // Exactly one rsp with stat ok, even for a page past the end.
        ASSERT_EQ(named(list, "rsp").size(), 1u);
        EXPECT_EQ(named(list, "rsp")[0].attr("stat"), "ok");
        const auto photos = named(list, "photos");
        ASSERT_EQ(photos.size(), 1u);
        // Names the failing case in messages, e.g. "21/4".
        const std::string label = c.perPage + "/" + c.page;
        EXPECT_EQ(photos[0].attr("page"), std::to_string(c.replyPage)) << label;
        EXPECT_EQ(photos[0].attr("pages"), std::to_string(c.pages)) << label;
        EXPECT_EQ(photos[0].attr("perpage"), std::to_string(c.replyPerPage)) << label;
        EXPECT_EQ(photos[0].attr("total"), "50") << label;
        const auto entries = named(list, "photo");
        ASSERT_EQ(entries.size(), static_cast<size_t>(c.count)) << label;
        // A page past the end has no first entry to compare.
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].attr("id"), c.firstId) << label;
        }
        for (const Element& e : entries) {
            // These attributes are present on every entry, whatever extras are asked for.
            for (const char* name : {"id", "owner", "secret", "server", "title", "ispublic", "isfriend", "isfamily"}) {
                EXPECT_TRUE(e.has(name)) << name;
            }
        }
    }
}

TEST(RestReplies, PagesTogetherListEveryPhotoOnce) {
    // 45 photos at 21 per page gives 21 + 21 + 3. The count shows none are missing, and the set
    // size shows none are repeated. No date or extras are sent at all.
    PhotoService service({"--photos", "45"});
    std::vector<std::string> all;
    for (const char* page : {"1", "2", "3"}) {
        const auto ids = listIds(service, std::string("&per_page=21&page=") + page);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), 45u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 45u);
}

TEST(RestReplies, EachDateListsTheSamePhotosInAnOrderOfItsOwn) {
    PhotoService service({"--photos", "30"});
    // per_page 100 exceeds the 30 photos, so this single page is the whole catalogue in undated
    // order.
    const auto undated = listIds(service, "&date=&per_page=100");
    const std::set<std::string> catalogue(undated.begin(), undated.end());
    int reordered = 0;
    // 2020-02-29 is a real leap day and has to be accepted, unlike 2023-02-29 among the failures.
    for (const char* date : {"2023-01-05", "2023-01-06", "2020-02-29", "2011-07-31"}) {
        const auto ids = listIds(service, std::string("&date=") + date + "&per_page=100");
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), catalogue) << date;
        // The same date asked twice gives the same order, so the order follows from the date
        // alone.
        EXPECT_EQ(listIds(service, std::string("&date=") + date + "&per_page=100"), ids) << date;
        reordered += ids != undated;
    }
    // One of the four dates may still match the undated order.
    EXPECT_GE(reordered, 3);
}

TEST(RestReplies, ExtrasAddTheirAttributes) {
    struct Case {
        std::string extras;
        std::vector<std::string> present, absent;
    };
    // The third case shows that extras is comma-separated and tolerates a space after a comma,
    // since date_taken must still appear. original_format brings both originalsecret and
    // originalformat.
    const std::vector<Case> cases = {
        {"", {}, {"originalsecret", "owner_name", "date_upload", "date_taken", "license"}},
        {"original_format", {"originalsecret", "originalformat"}, {"owner_name", "license"}},
        {"owner_name,date_upload, date_taken,license",
         {"owner_name", "date_upload", "date_taken", "license"},
         {"originalsecret"}},
    };
    // Only the first entry is checked, and each case must still list all three photos.
    PhotoService service({"--photos", "3"});
    for (const Case& c : cases) {
        const auto photos =
            named(elements(get(service, rest("flickr.interestingness.getList", "&extras=" + c.extras)).body), "photo");
        ASSERT_EQ(photos.size(), 3u);
        for (const std::string& name : c.present) {
            EXPECT_TRUE(photos[0].has(name)) << c.extras << ": " << name;
        }
        for (const std::string& name : c.absent) {
            EXPECT_FALSE(photos[0].has(name)) << c.extras << ": " << name;
        }
    }
}

TEST(RestReplies, FailuresUseTheFailureForm) {
    struct Case {
        std::string path;
        std::string code;
    };
    const std::string key = PhotoService::kApiKey;
    // The codes as these cases give them: a wrong or missing key gets 100; a method in the wrong
    // case or no method at all gets 112; malformed or impossible dates and unknown or empty photo
    // ids get 1; the InfoFails photo gets 2.
    const std::vector<Case> cases = {
        {"/services/rest/?method=flickr.interestingness.getList&api_key=0000", "100"},
        {"/services/rest/?method=flickr.interestingness.getList", "100"},
        {rest("flickr.interestingness.getlist"), "112"},
        {"/services/rest/?api_key=" + key, "112"},
        {rest("flickr.interestingness.getList", "&date=2023-13-01"), "1"},
        {rest("flickr.interestingness.getList", "&date=2023-02-29"), "1"},
        {rest("flickr.interestingness.getList", "&date=2023-1-05"), "1"},
        {rest("flickr.interestingness.getList", "&date=yesterday"), "1"},
        {rest("flickr.photos.getInfo", "&photo_id=1"), "1"},
        {rest("flickr.photos.getInfo", "&photo_id="), "1"},
        {rest("flickr.photos.getSizes", "&photo_id=52000000099"), "1"},
        {rest("flickr.photos.getInfo", "&photo_id=" + photoIdOf(Quirk::InfoFails)), "2"},
    };
    PhotoService service({"--photos", "20"});
    for (const Case& c : cases) {
        const auto reply = get(service, c.path);
        // Failures still come with HTTP 200; only the body marks them.
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_EQ(reply.body.rfind(kDeclaration, 0), 0u) << c.path;
        EXPECT_NE(reply.body.find("<rsp stat=\"fail\">"), std::string::npos) << c.path;
        const auto errors = named(elements(reply.body), "err");
        ASSERT_EQ(errors.size(), 1u) << c.path;
        EXPECT_EQ(errors[0].attr("code"), c.code) << c.path;
        // Each failure carries exactly one err, with a non-empty msg.
        EXPECT_FALSE(errors[0].attr("msg").empty()) << c.path;
    }
    // The special photo whose information fails still has its sizes.
    EXPECT_NE(
        get(service, rest("flickr.photos.getSizes", "&photo_id=" + photoIdOf(Quirk::InfoFails))).body.find("<size "),
        std::string::npos);
}

TEST(RestReplies, TheExpectedKeyIsAnOption) {
    // Replaces the expected key, so the built-in kApiKey is now rejected with code 100 and only
    // 0123abcd is accepted.
    PhotoService service({"--api-key", "0123abcd"});
    const std::string list = "/services/rest/?method=flickr.interestingness.getList&api_key=";
    EXPECT_NE(get(service, list + PhotoService::kApiKey).body.find("code=\"100\""), std::string::npos);
    EXPECT_NE(get(service, list + "0123abcd").body.find("<rsp stat=\"ok\">"), std::string::npos);
}

TEST(RestReplies, InfoCarriesWhatThePhotoReaderReads) {
    PhotoService service({"--photos", "5"});
    // The first list entry, against which getInfo has to agree on secret, server and owner.
    const auto entry =
        named(elements(get(service, rest("flickr.interestingness.getList", "&per_page=1")).body), "photo");
    ASSERT_EQ(entry.size(), 1u);
    const auto list = info(service, "52000000001");
    const auto photo = named(list, "photo");
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_EQ(photo[0].attr("id"), "52000000001");
    EXPECT_EQ(photo[0].attr("secret"), entry[0].attr("secret"));
    EXPECT_EQ(photo[0].attr("server"), entry[0].attr("server"));
    // For each element, the attributes that must be present. Only a few of their values are
    // checked further down.
    const std::map<std::string, std::vector<std::string>> attributes = {
        {"photo", {"originalsecret", "isfavorite", "license", "rotation"}},
        {"owner", {"nsid", "username", "realname", "location"}},
        {"visibility", {"ispublic", "isfriend", "isfamily"}},
        {"dates", {"posted", "taken", "takengranularity", "lastupdate"}},
        {"permissions", {"permcomment", "permaddmeta"}},
        {"editability", {"cancomment", "canaddmeta"}},
    };
    for (const auto& [element, names] : attributes) {
        const auto found = named(list, element);
        // Each of these elements appears exactly once in the info reply.
        ASSERT_EQ(found.size(), 1u) << element;
        for (const std::string& name : names) {
            EXPECT_TRUE(found[0].has(name)) << element << " " << name;
        }
    }
    EXPECT_EQ(named(list, "owner")[0].attr("nsid"), entry[0].attr("owner"));
    EXPECT_FALSE(named(list, "owner")[0].attr("realname").empty());
    EXPECT_FALSE(named(list, "title")[0].text.empty());
    // std::stoi throws on text that is not a number, and gtest then reports the test as failed.
    EXPECT_GE(std::stoi(named(list, "comments")[0].text), 0);
    EXPECT_GT(std::stol(named(list, "dates")[0].attr("lastupdate")), 0);
    const auto tags = named(list, "tag");
    ASSERT_FALSE(tags.empty());
    EXPECT_FALSE(tags[0].attr("raw").empty());
    const auto urls = named(list, "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].attr("type"), "photopage");
    // The photopage URL has to lie under this service's base URL, and its path on its own must
    // answer 200.
    ASSERT_EQ(urls[0].text.rfind(service.baseUrl() + "/photos/", 0), 0u) << urls[0].text;
    EXPECT_EQ(get(service, urls[0].text.substr(service.baseUrl().size())).status, 200);
}

TEST(RestReplies, SpecialPhotosCarryTheirQuirks) {
    struct Case {
        Quirk quirk;
        std::function<void(const std::vector<Element>&)> check;
    };
    // at(0) throws when there is no owner element, instead of reading past the end.
    const auto owner = [](const std::vector<Element>& list) { return named(list, "owner").at(0); };
    const std::vector<Case> cases = {
        {Quirk::NoRealName,
         [&](const auto& list) {
             // NoRealName keeps its username and has an empty realname; NoNames below empties
             // both.
             EXPECT_EQ(owner(list).attr("realname"), "");
             EXPECT_NE(owner(list).attr("username"), "");
         }},
        {Quirk::NoNames,
         [&](const auto& list) {
             EXPECT_EQ(owner(list).attr("realname"), "");
             EXPECT_EQ(owner(list).attr("username"), "");
         }},
        {Quirk::NonAscii,
         [&](const auto& list) {
             // Both sides are UTF-8 bytes: elements() converts the parsed text back to UTF-8
             // before comparing.
             EXPECT_EQ(named(list, "title").at(0).text,
                       "Caf\xc3\xa9 \xe2\x80\x93 Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xe2\x9c\xa8");
             EXPECT_EQ(owner(list).attr("realname"), "Zo\xc3\xab \xc3\x91\xc3\xba\xc3\xb1"
                                                     "ez \xe5\xb1\xb1\xe7\x94\xb0");
             EXPECT_EQ(owner(list).attr("username"), "j\xc3\xbcrgen_\xc3\xb8ster");
         }},
        {Quirk::MarkupTitle,
         [&](const auto& list) { EXPECT_EQ(named(list, "title").at(0).text, "Fish & Chips <\"best\"> in 'town'"); }},
        {Quirk::NoUrls,
         [&](const auto& list) {
             // NoUrls keeps an empty urls element with no url inside.
             EXPECT_EQ(named(list, "urls").size(), 1u);
             EXPECT_TRUE(named(list, "url").empty());
         }},
        {Quirk::FirstUrlEmpty,
         [&](const auto& list) {
             // FirstUrlEmpty gives two urls, the first with empty text and the second with text.
             const auto urls = named(list, "url");
             ASSERT_EQ(urls.size(), 2u);
             EXPECT_EQ(urls[0].text, "");
             EXPECT_NE(urls[1].text, "");
         }},
    };
    PhotoService service({"--photos", "12"});
    for (const Case& c : cases) {
        const std::string id = photoIdOf(c.quirk);
        // Adds the photo id to every failure reported inside the check.
        SCOPED_TRACE(id);
        c.check(info(service, id));
    }
    // The non-ASCII title reaches the list entry as well, as raw UTF-8 bytes.
    EXPECT_NE(get(service, rest("flickr.interestingness.getList")).body.find("title=\"Caf\xc3\xa9 \xe2\x80\x93"),
              std::string::npos);
}

TEST(RestReplies, SizesListEverySizeUpToTheOriginal) {
    PhotoService service({"--photos", "12"});
    const auto sizes =
        named(elements(get(service, rest("flickr.photos.getSizes", "&photo_id=52000000002")).body), "size");
    // Photo 52000000002 has four sizes, in the order listed in expected.
    ASSERT_EQ(sizes.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Square", "_s.jpg"}, {"Thumbnail", "_t.jpg"}, {"Small", "_m.jpg"}, {"Original", "_o.jpg"}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i].attr("label"), expected[i].first);
        const std::string source = sizes[i].attr("source");
        EXPECT_EQ(source.rfind(service.baseUrl() + "/", 0), 0u) << source;
        // The last six characters of source are the size suffix, e.g. "_s.jpg" for Square.
        EXPECT_EQ(source.substr(source.size() - 6), expected[i].second);
        EXPECT_FALSE(sizes[i].attr("url").empty());
        EXPECT_GT(std::stoi(sizes[i].attr("width")), 0);
        EXPECT_GT(std::stoi(sizes[i].attr("height")), 0);
    }
    // The special photo without sizes answers "ok" with an empty list.
    const std::string none =
        get(service, rest("flickr.photos.getSizes", "&photo_id=" + photoIdOf(Quirk::NoSizes))).body;
    EXPECT_NE(none.find("<rsp stat=\"ok\">"), std::string::npos);
    EXPECT_TRUE(named(elements(none), "size").empty());
}

TEST(RestReplies, TheSeedVariesThePhotosButNotTheirIds) {
    // The same seed on two separate services gives byte-identical list bodies. Seed 8 changes the
    // body, owner names and original format included, but leaves the ids and their order
    // unchanged.
    PhotoService first({"--photos", "10", "--seed", "7"});
    PhotoService again({"--photos", "10", "--seed", "7"});
    PhotoService other({"--photos", "10", "--seed", "8"});
    const std::string path = rest("flickr.interestingness.getList", "&extras=original_format,owner_name");
    const std::string a = get(first, path).body;
    EXPECT_EQ(get(again, path).body, a);
    EXPECT_NE(get(other, path).body, a);
    EXPECT_EQ(listIds(other, ""), listIds(first, ""));
}

TEST(RestReplies, APostAnswersLikeAGet) {
    PhotoService service({"--photos", "5"});
    // Uses a client of its own to send a POST with an empty form body, whose reply has to match
    // the GET reply byte for byte.
    httplib::Client client("127.0.0.1", service.port());
    const std::string path = rest("flickr.photos.getInfo", "&photo_id=52000000002");
    auto posted = client.Post(path.c_str(), "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->body, get(service, path).body);
}
