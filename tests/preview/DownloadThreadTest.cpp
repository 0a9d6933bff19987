// The download thread against the photo-service simulator: what it stores in the table, what it fetches,
// and what it hands the GUI thread for the slot, including the catalogue's awkward photos.
#include "preview/u_dlthread.h"

#include "PreviewTestEnv.h"
#include "service/Flickr.h"
#include "service/FlickrPhoto.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

using testsupport::photoIdAt;
using testsupport::photoIdOf;
using testsupport::Quirk;

namespace {

// One call of the slot update, as the GUI thread saw it.
struct SlotCall {
    int slot = 0;
    std::string path;
    std::string owner;
    bool onGuiThread = false;
    std::string error; // the picture could not be loaded
};

class DownloadThreadTest : public ::testing::Test {
protected:
    // Loads the picture as the window does, so an unreadable file raises the window's error.
    TFlickrDLThread::Context context() {
        TFlickrDLThread::Context c;
        c.state = &env.state();
        c.settings = env.settings;
        // The lambda records the call whether or not the picture loads: on failure it stores the
        // exception text and rethrows, so the thread meets the same exception the window would
        // raise, and each call is pushed exactly once.
        c.updateSlot = [this](int slot, const std::string& path, const std::string& owner) {
            // The thread check is taken before the load, comparing the calling thread with the
            // application's own; every case that reaches the slot expects it to be true.
            SlotCall call{slot, path, owner, QThread::currentThread() == QCoreApplication::instance()->thread(), ""};
            try {
                preview::loadJpegPicture(path);
            } catch (const std::exception& e) {
                call.error = e.what();
                calls.push_back(call);
                throw;
            }
            calls.push_back(call);
        };
        return c;
    }

    // The thread is created with new and its pointer dropped; it must delete itself. The record
    // carries only the id and a null client.
    void runFor(const std::string& id, int slot) {
        const TFlickrPhoto record(nullptr, id);
        new TFlickrDLThread(record, slot, context());
        ASSERT_TRUE(previewtest::waitForDownloadThreads()) << "thread for " << id << " did not end";
        // The shared count dropping back to zero after the wait shows that each started thread has
        // finished, not just this one.
        EXPECT_EQ(DownloadThreadCount.load(), 0);
    }

    // Counts requests whose target holds both "/<id>_" and "_t.jpg", so a target like
    // "/123_abc_t.jpg" counts once for id 123; each comparison adds 1 or 0.
    int thumbnailRequests(const std::string& id) {
        int n = 0;
        for (const auto& r : env.service.requests()) {
            n += r.target.find("/" + id + "_") != std::string::npos && r.target.find("_t.jpg") != std::string::npos;
        }
        return n;
    }

    previewtest::Env env;
    // Cleared at the start of each table case, so a case sees only its own slot updates.
    std::vector<SlotCall> calls;
};

// The photo as the service describes it, read through the service classes on their own.
struct Truth {
    std::string server, secret, largest, realname, username, firstUrl;
};

// Builds the expected values through a separate client, so nothing that is checked comes through
// the download thread itself.
Truth truthOf(const previewtest::Env& env, const std::string& id) {
    TFlickr client(env.settings.apiKey, env.settings.sharedSecret, env.settings.restEndpoint, {5, 10});
    TFlickrPhoto photo(&client, id);
    Truth t;
    t.server = photo.GetServer();
    t.secret = photo.GetSecret();
    t.realname = photo.OwnerRealname;
    t.username = photo.OwnerUsername;
    // Urls may be null or empty; firstUrl then stays empty, which the FirstUrl cases reject with
    // ASSERT_FALSE so an empty expectation cannot pass unnoticed.
    if (photo.Urls && photo.Urls->Count() > 0) {
        t.firstUrl = photo.Urls->Item(0).Url;
    }
    TFlickrSizeList& sizes = photo.GetSizes();
    if (sizes.Count() > 0) {
        // The largest size is taken as the last entry of the size list; with no sizes, largest
        // stays empty.
        t.largest = sizes.Item(sizes.Count() - 1).Source;
    }
    return t;
}

} // namespace

TEST_F(DownloadThreadTest, StoresTheDetailsFetchesTheThumbnailAndFillsTheSlot) {
    enum class Owner { RealName, UserName, Unknown, None };
    enum class Link { FirstUrl, NotAvailable, None };
    enum class Slot { Shown, PictureFails, Untouched };
    struct Case {
        const char* name;
        Quirk quirk; // None: the catalogue's first, ordinary photo
        Owner owner;
        Link link;
        Slot slot;
        bool largest;   // URL_large stored
        bool thumbnail; // thumbnail fetched
    };
    // Each row is one catalogue photo with a quirk, and what the thread should store, fetch and
    // hand the slot for it.
    const Case cases[] = {
        {"ordinary photo", Quirk::None, Owner::RealName, Link::FirstUrl, Slot::Shown, true, true},
        {"owner without a real name", Quirk::NoRealName, Owner::UserName, Link::FirstUrl, Slot::Shown, true, true},
        {"owner with neither name", Quirk::NoNames, Owner::Unknown, Link::FirstUrl, Slot::Shown, true, true},
        {"reply without an owner", Quirk::NoOwner, Owner::Unknown, Link::FirstUrl, Slot::Shown, true, true},
        {"first URL entry empty", Quirk::FirstUrlEmpty, Owner::RealName, Link::NotAvailable, Slot::Shown, true, true},
        {"no URL entries", Quirk::NoUrls, Owner::RealName, Link::None, Slot::Untouched, true, true},
        {"no sizes", Quirk::NoSizes, Owner::None, Link::None, Slot::Untouched, false, false},
        {"thumbnail is a GIF", Quirk::ThumbNotJpeg, Owner::RealName, Link::FirstUrl, Slot::PictureFails, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quirk::None has no quirk id of its own, so it uses the catalogue's first photo.
        const std::string id = c.quirk == Quirk::None ? photoIdAt(0) : photoIdOf(c.quirk);
        const Truth truth = truthOf(env, id);
        calls.clear();
        // Every case uses slot 4, which is checked against the recorded call below.
        runFor(id, 4);

        EXPECT_EQ(env.field(id, "server"), truth.server);
        EXPECT_EQ(env.field(id, "secret"), truth.secret);
        // With no sizes the thread stores nothing in URL_large, so the expected value is the empty
        // string instead of the truth.
        EXPECT_EQ(env.field(id, "URL_large"), c.largest ? truth.largest : "");
        const std::string owner = env.field(id, "OwnerRealName");
        switch (c.owner) {
        case Owner::RealName:
            ASSERT_FALSE(truth.realname.empty());
            EXPECT_EQ(owner, truth.realname);
            break;
        case Owner::UserName:
            ASSERT_FALSE(truth.username.empty());
            EXPECT_EQ(owner, truth.username);
            break;
        case Owner::Unknown:
            EXPECT_EQ(owner, "unknown Artist");
            break;
        case Owner::None:
            EXPECT_EQ(owner, "");
            break;
        }
        switch (c.link) {
        case Link::FirstUrl:
            ASSERT_FALSE(truth.firstUrl.empty());
            EXPECT_EQ(env.field(id, "OwnerURL"), truth.firstUrl);
            break;
        case Link::NotAvailable:
            EXPECT_EQ(env.field(id, "OwnerURL"), "N/A");
            break;
        case Link::None:
            EXPECT_EQ(env.field(id, "OwnerURL"), "");
            break;
        }
        // Exactly one thumbnail request where one is expected, so a repeat fetch fails as well as
        // a missing one.
        EXPECT_EQ(thumbnailRequests(id), c.thumbnail ? 1 : 0);
        EXPECT_EQ(platform::files::exists(env.dataFile(id + "_t.jpg")), c.thumbnail);

        // Cases with no URL entries or no sizes end without a slot update; continue skips the slot
        // checks.
        if (c.slot == Slot::Untouched) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].slot, 4);
        EXPECT_EQ(calls[0].path, env.dataFile(id + "_t.jpg"));
        // The owner handed to the slot is the one just stored in OwnerRealName, including "unknown
        // Artist".
        EXPECT_EQ(calls[0].owner, owner);
        EXPECT_TRUE(calls[0].onGuiThread);
        if (c.slot == Slot::PictureFails) {
            // The GIF thumbnail makes the picture load throw; the lambda still recorded the call
            // with the error text.
            EXPECT_NE(calls[0].error.find("Not a JPEG file"), std::string::npos) << calls[0].error;
        } else {
            EXPECT_EQ(calls[0].error, "");
        }
    }
}

TEST_F(DownloadThreadTest, AFailedInformationRequestEndsSilentlyAndStoresNothing) {
    // A failed information request must leave no row, no thumbnail request and no slot call.
    const std::string id = photoIdOf(Quirk::InfoFails);
    runFor(id, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(env.hasRow(id));
    EXPECT_EQ(thumbnailRequests(id), 0);
}

TEST_F(DownloadThreadTest, AThumbnailFileAlreadyThereIsShownAndNotFetchedAgain) {
    const std::string id = photoIdAt(0);
    QImage mine(100, 75, QImage::Format_RGB32);
    mine.fill(QColor(10, 200, 30));
    // The file is written before the thread runs; the thread must show it as it is instead of
    // fetching.
    ASSERT_TRUE(mine.save(QString::fromStdString(env.dataFile(id + "_t.jpg")), "JPEG"));
    // JPEG is lossy, so the expectation is the decoded file, not the fill colour.
    const QImage expected = previewtest::pictureOf(env.dataFile(id + "_t.jpg"));

    runFor(id, 2);
    EXPECT_EQ(thumbnailRequests(id), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(previewtest::pictureOf(calls[0].path), expected);
}

TEST_F(DownloadThreadTest, OwnerDataAlreadyInTheRowIsUsedAsItIs) {
    const std::string id = photoIdAt(0);
    // Owner fields present beforehand must reach the slot and stay unchanged in the row.
    ASSERT_TRUE(library::SetPhotoField(env.state(), id, "OwnerRealName", "Stored Name"));
    ASSERT_TRUE(library::SetPhotoField(env.state(), id, "OwnerURL", "http://owner.example/stored"));
    runFor(id, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, "Stored Name");
    EXPECT_EQ(env.field(id, "OwnerRealName"), "Stored Name");
    EXPECT_EQ(env.field(id, "OwnerURL"), "http://owner.example/stored");
}

TEST_F(DownloadThreadTest, ANegativeSlotRunsTheWholeBodyButUpdatesNoSlot) {
    const std::string id = photoIdAt(0);
    // Slot -1 still stores the details and fetches the thumbnail, but the slot callback is never
    // called.
    runFor(id, -1);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(env.field(id, "OwnerURL"), "");
    EXPECT_TRUE(platform::files::exists(env.dataFile(id + "_t.jpg")));
}

TEST_F(DownloadThreadTest, RunsAtTheLowestPriorityAndDeletesItselfWhenDone) {
    const TFlickrPhoto record(nullptr, photoIdAt(0));
    // The QPointer turns null once the thread object is deleted, which is how self-deletion is
    // observed.
    QPointer<TFlickrDLThread> thread = new TFlickrDLThread(record, 0, context());
    // It cannot end before this thread has run its slot update, so it is still there to ask.
    EXPECT_EQ(thread->priority(), QThread::LowestPriority);
    // The count includes this thread while it runs.
    EXPECT_EQ(DownloadThreadCount.load(), 1);
    ASSERT_TRUE(previewtest::waitForDownloadThreads());
    EXPECT_EQ(calls.size(), 1u);
    // Up to 50 rounds of 5 ms; deferred deletions run only when such posted events are dispatched,
    // so they are sent explicitly each round.
    for (int i = 0; i < 50 && !thread.isNull(); ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    EXPECT_TRUE(thread.isNull());
}
