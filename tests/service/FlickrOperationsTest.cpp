// The three service operations and the photo's lazy loading, against the photo-service simulator.
#include "platform/Settings.h"
#include "service/Flickr.h"

#include "service/FlickrPhoto.h"
#include "service/FlickrPhotoList.h"
#include "service/PhotoId.h"
#include "support/PhotoService.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::PhotoService;

// One set of timeouts shared by every client and download in this file.
const transport::Timeouts kShort{5, 10};
const std::string kGetList = "flickr.interestingness.getList";
const std::string kGetInfo = "flickr.photos.getInfo";
const std::string kGetSizes = "flickr.photos.getSizes";

// Photos of the simulator's catalogue.
const std::string kPlain = testsupport::photoIdAt(0);
// The photo ids are looked up by quirk from the simulator's catalogue, so no test depends on where
// a quirky photo sits in the list.
const std::string kNonAscii = testsupport::photoIdOf(testsupport::Quirk::NonAscii);
const std::string kNoUrls = testsupport::photoIdOf(testsupport::Quirk::NoUrls);
const std::string kNoSizes = testsupport::photoIdOf(testsupport::Quirk::NoSizes);
const std::string kInfoFails = testsupport::photoIdOf(testsupport::Quirk::InfoFails);
const std::string kNoOwner = testsupport::photoIdOf(testsupport::Quirk::NoOwner);

// One simulator serves the whole suite, so its request log grows across tests. Each test counts
// only the entries after seen_, and seen_ is moved forward each time the log is read.
class FlickrOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new PhotoService({"--photos", "30"}); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    // Requests made by earlier tests are skipped by starting the count at the current size of the
    // log.
    void SetUp() override { seen_ = service_->requests().size(); }

    // Every call builds a new client; the key can be replaced to test a refused one.
    static std::unique_ptr<TFlickr> client(const std::string& key = PhotoService::kApiKey) {
        return std::make_unique<TFlickr>(key, "b84a90c4ab2aa789", service_->baseUrl(), kShort);
    }

    // The REST targets received since the last call (or since the test began), oldest first.
    std::vector<std::string> newTargets() {
        const std::vector<testsupport::ServiceRequest> all = service_->requests();
        std::vector<std::string> targets;
        for (size_t i = seen_; i < all.size(); ++i) {
            EXPECT_EQ(all[i].method, "POST");
            targets.push_back(all[i].target);
        }
        // Moving seen_ forward means each request is reported only once, so a bare call to
        // newTargets() discards everything so far.
        seen_ = all.size();
        return targets;
    }

    // How many of the requests since the last look called this method.
    int newCalls(const std::string& method) {
        int n = 0;
        for (const std::string& target : newTargets()) {
            // Matching "?method=" plus the name plus "&" keeps a method whose name starts another
            // method's name from being counted for it.
            n += target.find("?method=" + method + "&") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // The expected target is the method, then the key, then params verbatim, so params must begin
    // with "&".
    static std::string target(const std::string& method, const std::string& params) {
        return "/services/rest/?method=" + method + "&api_key=" + PhotoService::kApiKey + params;
    }

    static PhotoService* service_;
    size_t seen_ = 0;
};

PhotoService* FlickrOperations::service_ = nullptr;

TEST_F(FlickrOperations, GetListSendsItsFourParametersInOrderEvenWhenEmpty) {
    struct Case {
        std::string date, extras;
        int perPage, page;
        std::string params;
        int count; // photos in the answer (the simulator lists 100 a page by default)
    };
    // With 30 photos and 21 a page, page 2 holds 9 photos. A per_page of 500 returns all 30. A
    // per_page of 0 and pages of 0 or -1 are sent as empty values, and the simulator then uses its
    // default of 100 a page, which also returns all 30.
    const Case cases[] = {
        {"", "", 21, 1, "&date=&extras=&per_page=21&page=1", 21},
        {"", "original_format", 21, 2, "&date=&extras=original_format&per_page=21&page=2", 9},
        {"2023-08-12", "", 500, 0, "&date=2023-08-12&extras=&per_page=500&page=", 30},
        {"", "", 0, -1, "&date=&extras=&per_page=&page=", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto flickr = client();
        std::unique_ptr<TFlickrPhotoList> list = flickr->InterestingnessGetList(c.date, c.extras, c.perPage, c.page);
        EXPECT_EQ(newTargets(), std::vector<std::string>{target(kGetList, c.params)});
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), c.count);
        // Total is the size of the whole catalogue, whatever page was asked for.
        EXPECT_EQ(list->Total, 30);
        EXPECT_EQ(list->Flickr, flickr.get());
    }
}

TEST_F(FlickrOperations, GetListReadsTheSimulatorsPage) {
    auto flickr = client();
    auto list = flickr->InterestingnessGetList("", "original_format", 21, 1);
    EXPECT_EQ(list->Page, 1);
    // 30 photos at 21 a page make 2 pages.
    EXPECT_EQ(list->Pages, 2);
    EXPECT_EQ(list->PerPage, 21);
    ASSERT_EQ(list->Count(), 21);
    for (int i = 0; i < list->Count(); ++i) {
        const TFlickrPhoto& photo = list->Photo(i);
        EXPECT_EQ(photo.Id, testsupport::photoIdAt(i));
        EXPECT_NE(photo.Secret, NotLoaded);
        EXPECT_NE(photo.Server, NotLoaded);
        // OriginalSecret is filled because the extras asked for original_format.
        EXPECT_NE(photo.OriginalSecret, NotLoaded);
        EXPECT_EQ(photo.Flickr, flickr.get());
    }
    EXPECT_TRUE(flickr->LastError.Code.empty());
}

TEST_F(FlickrOperations, FailedListRaisesAndKeepsTheErrorInTheClient) {
    struct Case {
        std::string key, date, message;
    };
    // A date in the wrong format gives code 1, and a badly formed key gives code 100; each message
    // is the code and the text joined by "=".
    const Case cases[] = {
        {PhotoService::kApiKey, "12-08-2023", "1=Not a valid date string."},
        {"0000", "", "100=Invalid API Key (Key has invalid format)"},
    };
    // A refused key also says where the key is set.
    const std::string keyHint = ". The service refused the API key: set the key of your account in the environment "
                                "variable MURALTO_API_KEY, or as api_key under [service] in " +
                                platform::Settings::configFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto flickr = client(c.key);
        try {
            flickr->InterestingnessGetList(c.date, "", 21, 1);
            ADD_FAILURE() << "no exception";
        } catch (const EFlickrError& e) {
            // The hint naming the environment variable and the settings file path is added only
            // for the refused key.
            EXPECT_EQ(std::string(e.what()), c.message + (c.key == "0000" ? keyHint : ""));
        }
        EXPECT_EQ(flickr->LastError.Code + "=" + flickr->LastError.Msg, c.message);
        // LastError keeps the raw reply in Response, shown here by a CRLF that occurs in it.
        EXPECT_NE(flickr->LastError.Response.find("\r\n"), std::string::npos);
    }
}

TEST_F(FlickrOperations, GetInfoSendsTheSecretOnceKnown) {
    auto flickr = client();
    TFlickrPhoto photo(flickr.get(), kPlain);
    // The first call sends an empty secret; the second sends the secret learnt from the first
    // reply.
    EXPECT_TRUE(flickr->PhotosGetInfo(photo));
    ASSERT_NE(photo.Secret, NotLoaded);
    EXPECT_TRUE(flickr->PhotosGetInfo(photo));
    EXPECT_EQ(newTargets(),
              (std::vector<std::string>{target(kGetInfo, "&photo_id=" + kPlain + "&secret="),
                                        target(kGetInfo, "&photo_id=" + kPlain + "&secret=" + photo.Secret)}));
    EXPECT_EQ(photo.Id, kPlain);
    EXPECT_NE(photo.OwnerRealname, NotLoaded);
    EXPECT_GE(photo.Comments, 0);
    EXPECT_GT(photo.LastUpdate, 0);
    ASSERT_EQ(photo.GetUrls().Count(), 1);
    // The one URL is the photo's page, built from the owner's nsid and the photo id under the
    // simulator's base URL.
    EXPECT_EQ(photo.Urls->Item(0).Url, service_->baseUrl() + "/photos/" + photo.OwnerNsid + "/" + kPlain + "/");
}

TEST_F(FlickrOperations, ListEntryLoadsItsInformationOnceOnFirstMissingField) {
    auto flickr = client();
    auto list = flickr->InterestingnessGetList("", "", 3, 1);
    // The list request is discarded so that only the getters' requests are counted.
    newTargets();
    TFlickrPhoto& photo = list->Photo(0);
    const std::string title = photo.GetTitle();
    photo.GetSecret();
    photo.GetServer();
    EXPECT_EQ(newCalls(kGetInfo), 0) << "title, secret and server came with the list entry";

    // The first field missing from the list entry causes a single getInfo, which fills every field
    // at once; the reads after it send nothing.
    const std::string realname = photo.GetOwnerRealname();
    EXPECT_EQ(newCalls(kGetInfo), 1);
    EXPECT_NE(realname, NotLoaded);
    EXPECT_FALSE(realname.empty());
    EXPECT_EQ(photo.GetOwnerRealname(), realname);
    EXPECT_NE(photo.GetOwnerUsername(), NotLoaded);
    EXPECT_EQ(photo.GetUrls().Count(), 1);
    EXPECT_EQ(photo.GetTitle(), title);
    EXPECT_EQ(newCalls(kGetInfo), 0);
}

TEST_F(FlickrOperations, ReplyWithoutOwnerAsksAgainOnEveryRead) {
    auto flickr = client();
    TFlickrPhoto photo(flickr.get(), kNoOwner);
    // The reply has no owner, so the realname stays NotLoaded and every read of an owner field
    // calls again: two reads here make two calls.
    EXPECT_EQ(photo.GetOwnerRealname(), NotLoaded);
    EXPECT_EQ(newCalls(kGetInfo), 1);
    EXPECT_EQ(photo.GetOwnerRealname(), NotLoaded);
    EXPECT_EQ(photo.GetOwnerUsername(), NotLoaded);
    EXPECT_EQ(newCalls(kGetInfo), 2);
    // The rest of the reply was read: these send nothing.
    photo.GetTitle();
    photo.GetUrls();
    EXPECT_EQ(newCalls(kGetInfo), 0);
}

TEST_F(FlickrOperations, GettersOfAwkwardPhotos) {
    auto flickr = client();

    TFlickrPhoto noUrls(flickr.get(), kNoUrls);
    EXPECT_EQ(noUrls.GetUrls().Count(), 0);
    // An empty URL list throws std::out_of_range for any index.
    EXPECT_THROW(noUrls.GetUrls().Item(0), std::out_of_range);

    // UTF-8 from the service arrives as Windows-1252, 0xBF for what it lacks.
    TFlickrPhoto nonAscii(flickr.get(), kNonAscii);
    // The literal is split so that the "e" after \xF1 is not read as another hex digit of the
    // escape.
    EXPECT_EQ(nonAscii.GetOwnerRealname(), "Zo\xEB \xD1\xFA\xF1"
                                           "ez \xBF\xBF");
    EXPECT_EQ(nonAscii.GetOwnerUsername(), "j\xFCrgen_\xF8ster");

    // A failing getInfo throws "code=msg" and leaves Title at NotLoaded and Urls null, so GetUrls
    // tries again and throws again.
    TFlickrPhoto fails(flickr.get(), kInfoFails);
    try {
        fails.GetTitle();
        ADD_FAILURE() << "no exception";
    } catch (const EFlickrError& e) {
        EXPECT_STREQ(e.what(), "2=Permission denied");
    }
    EXPECT_EQ(fails.Title, NotLoaded);
    EXPECT_EQ(fails.Urls, nullptr);
    EXPECT_THROW(fails.GetUrls(), EFlickrError);
}

TEST_F(FlickrOperations, SizesAreFetchedOnceEvenWhenEmpty) {
    auto flickr = client();
    TFlickrPhoto photo(flickr.get(), kPlain);
    const TFlickrSizeList& sizes = photo.GetSizes();
    ASSERT_GT(sizes.Count(), 2);
    EXPECT_EQ(sizes.Item(sizes.Count() - 1).Label, "Original");
    // A second GetSizes returns the same list object without sending anything.
    EXPECT_EQ(&photo.GetSizes(), &sizes);
    EXPECT_EQ(newTargets(), std::vector<std::string>{target(kGetSizes, "&photo_id=" + kPlain)});

    TFlickrPhoto noSizes(flickr.get(), kNoSizes);
    // An empty size list still counts as loaded. Three reads of GetSizes here make only one call,
    // and Count() - 1 is -1, which Item refuses with std::out_of_range.
    EXPECT_EQ(noSizes.GetSizes().Count(), 0);
    EXPECT_THROW(noSizes.GetSizes().Item(noSizes.GetSizes().Count() - 1), std::out_of_range);
    EXPECT_EQ(newCalls(kGetSizes), 1);
}

TEST_F(FlickrOperations, FailedSizesReplyLeavesNoSizes) {
    auto flickr = client();
    // The simulator answers this id with error code 1. The failure discards the list that was set
    // just before it and leaves Sizes null.
    TFlickrPhoto photo(flickr.get(), "1");
    photo.Sizes = std::make_unique<TFlickrSizeList>(flickr.get());
    EXPECT_THROW(flickr->PhotosGetSizes(photo), EFlickrError);
    EXPECT_EQ(photo.Sizes, nullptr);
    EXPECT_EQ(flickr->LastError.Code, "1");
    // So the next read asks again.
    EXPECT_THROW(photo.GetSizes(), EFlickrError);
    // Two calls: the direct one, and the retry through GetSizes.
    EXPECT_EQ(newCalls(kGetSizes), 2);
}

TEST_F(FlickrOperations, ImageAddressLoadsServerAndSecretFirst) {
    auto flickr = client();
    TFlickrPhoto photo(flickr.get(), kPlain);
    // The image address needs Server and Secret, so for a photo known only by its id this makes
    // one getInfo first.
    const std::string url = service::PhotoImageUrl(service_->baseUrl(), photo, service::kThumbnailSuffix);
    EXPECT_EQ(newCalls(kGetInfo), 1);
    // The thumbnail suffix gives the "_t" before ".jpg".
    EXPECT_EQ(url, service_->baseUrl() + "/" + photo.Server + "/" + kPlain + "_" + photo.Secret + "_t.jpg");
    // The simulator serves exactly the addresses it gives out, so a good address downloads.
    testsupport::TempDir dir;
    EXPECT_TRUE(transport::DownloadToFile(url, dir.file("t.jpg"), kShort));
}

// A transport failure happens before anything is read: the photo keeps its sizes and its information.
TEST(FlickrOperationsOffline, TransportFailureLeavesThePhotoAlone) {
    // This test has its own simulator because it stops it partway through, which would break the
    // suite's shared one.
    auto service = std::make_unique<PhotoService>(std::vector<std::string>{"--photos", "3"});
    TFlickr flickr(PhotoService::kApiKey, "b84a90c4ab2aa789", service->baseUrl(), kShort);
    TFlickrPhoto photo(&flickr, kPlain);
    photo.GetSizes();
    photo.GetTitle();
    // The sizes and URL lists are loaded before the stop, and raw pointers to them are kept so the
    // test can check later that they are still the same objects.
    const TFlickrSizeList* sizes = photo.Sizes.get();
    const TFlickrUrlList* urls = photo.Urls.get();
    ASSERT_EQ(service->stop(), 0);

    EXPECT_THROW(flickr.PhotosGetSizes(photo), transport::HttpError);
    EXPECT_THROW(flickr.PhotosGetInfo(photo), transport::HttpError);
    EXPECT_THROW(flickr.InterestingnessGetList("", "", 21, 1), transport::HttpError);
    // After three failed requests the photo still holds the very same size and URL lists.
    EXPECT_EQ(photo.Sizes.get(), sizes);
    EXPECT_EQ(photo.Urls.get(), urls);
}

} // namespace
