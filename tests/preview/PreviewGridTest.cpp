// The preview window's grid and paging, driven by clicks as a user would, against the simulator.
#include "PreviewWindowFixture.h"

#include "platform/Text.h"
#include "service/FlickrPhotoList.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <set>

using previewtest::Env;
using previewtest::Window;
using testsupport::photoIdAt;
using testsupport::photoIdOf;
using testsupport::positionOf;
using testsupport::Quirk;

namespace {

// The colour an arrow shows while it can be clicked; an inactive arrow is compared against
// previewtest::kSilver instead.
const QColor kBlack(Qt::black);

// Positions in the catalogue of the photos whose threads end early.
const std::set<int> kFailingOnPageOne = {positionOf(Quirk::NoUrls), positionOf(Quirk::NoSizes),
                                         positionOf(Quirk::ThumbNotJpeg), positionOf(Quirk::InfoFails)};

// Counts the turns of the GUI thread's event loop, every 10 ms while started.
struct TickCounter {
    // The timer belongs to the GUI thread, so each timeout only fires while that thread's event
    // loop runs. A rising count during a click shows that events were processed while the page
    // loaded.
    TickCounter() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
    }
    // With a 10 ms interval, ten ticks mean at least about 100 ms during which the event loop
    // turned.
    void start() { timer.start(10); }
    void stop() { timer.stop(); }
    QTimer timer;
    int ticks = 0;
};

} // namespace

TEST(PreviewGrid, APageFillsEverySlotInTagOrderAndLabelsThePage) {
    Env env;
    Window w(env);
    // Before activation no page is held, so every slot shows the placeholder and none animates.
    for (int slot = 1; slot <= TF_Preview::kSlotCount; ++slot) {
        EXPECT_TRUE(w.showsPlaceholder(slot)) << "slot " << slot << " before the first page";
        EXPECT_FALSE(w.animating(slot));
    }
    w.activate();
    // Activation returns only after every download thread has finished, so the shared counter is
    // already back to zero.
    EXPECT_EQ(DownloadThreadCount.load(), 0) << "LoadPage returned while threads ran";
    ASSERT_NE(w.form->PhotoList(), nullptr);
    // Page 1 holds 21 photos, one per slot.
    ASSERT_EQ(w.form->PhotoList()->Count(), 21);

    for (int slot = 1; slot <= TF_Preview::kSlotCount; ++slot) {
        // Slots are numbered from 1 and list indices from 0, so slot 1 shows index 0.
        const int index = slot - 1;
        SCOPED_TRACE(testing::Message() << "slot " << slot << ", " << w.thumbnail(slot)->objectName().toStdString());
        EXPECT_EQ(w.form->PhotoList()->Photo(index).Id, photoIdAt(index));
        // A photo whose thread ends early keeps the unavailable picture and shows no hint; any
        // other photo shows its thumbnail.
        if (kFailingOnPageOne.count(index) != 0) {
            EXPECT_FALSE(w.animating(slot)) << "a failed photo stops its animation";
            EXPECT_EQ(previewtest::pictureOf(w.thumbnail(slot)->pixmap()),
                      preview::unavailablePicture().convertToFormat(QImage::Format_RGB32));
            EXPECT_FALSE(w.thumbnail(slot)->showHint());
        } else {
            EXPECT_FALSE(w.animating(slot));
            EXPECT_TRUE(w.showsThumbnailOf(slot, photoIdAt(index)));
            EXPECT_TRUE(w.thumbnail(slot)->showHint());
            // The hint is "by " followed by the owner's real name, decoded from CP1252 as the
            // service returns it.
            EXPECT_EQ(w.thumbnail(slot)->hint(),
                      "by " + platform::fromCp1252(env.field(photoIdAt(index), "OwnerRealName")));
        }
    }
    // Photos with no name or no owner fall back to "unknown Artist". Adding 1 turns a catalogue
    // position into a slot number.
    for (const Quirk nameless : {Quirk::NoNames, Quirk::NoOwner}) {
        EXPECT_EQ(w.thumbnail(positionOf(nameless) + 1)->hint().toStdString(), "by unknown Artist");
    }
    EXPECT_EQ(env.field(photoIdOf(Quirk::FirstUrlEmpty), "OwnerURL"), "N/A");

    EXPECT_EQ(w.text("lPages"), "Page 1 of 3");
    // QRect::right() is left + width - 1, so adding 1 gives the pixel just past the label, which
    // must be 673.
    EXPECT_EQ(w.control("lPages")->geometry().right() + 1, 673) << "right edge";
    // The busy cursor that loading sets has been removed again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.messages.messages.empty());
}

TEST(PreviewGrid, ArrowsPageThroughTheListAndShowTheirState) {
    // 45 photos at 21 per page give three pages, and the last one holds 3 photos.
    Env env({"--photos", "45"}); // pages of 21, 21 and 3 photos
    Window w(env);
    // Counts list requests, one for each page actually fetched.
    const auto listRequests = [&] { return env.requestsFor("flickr.interestingness.getList"); };
    auto expectArrow = [&](const char* name, bool active) {
        SCOPED_TRACE(name);
        EXPECT_EQ(w.colour(name), active ? kBlack : previewtest::kSilver);
        EXPECT_EQ(w.cursor(name), active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };

    w.activate();
    expectArrow("NavPrev", false);
    expectArrow("NavNext", true); // no page was held when the arrows were set
    // The back arrow on page 1 leaves the page number at 1 and sends no request.
    w.click("NavPrev");
    EXPECT_EQ(w.form->PageNumber(), 1);
    EXPECT_EQ(listRequests(), 1) << "a click on page 1's back arrow fetches nothing";

    w.click("NavNext");
    EXPECT_EQ(w.form->PageNumber(), 2);
    expectArrow("NavPrev", true);
    expectArrow("NavNext", true);
    EXPECT_EQ(w.text("lPages"), "Page 2 of 3");
    // Page 2 starts at index 21, so slot 17 shows index 21 + 16 = 37.
    EXPECT_TRUE(w.showsThumbnailOf(17, photoIdAt(21 + 16)));

    w.click("NavNext");
    EXPECT_EQ(w.form->PageNumber(), 3);
    expectArrow("NavNext", false);
    EXPECT_EQ(w.text("lPages"), "Page 3 of 3");
    // Page 3 holds indices 42 to 44 in slots 1 to 3. Slots 4 to 21 go back to an idle placeholder
    // with no hint.
    for (int slot = 1; slot <= 21; ++slot) {
        SCOPED_TRACE(slot);
        if (slot <= 3) {
            EXPECT_TRUE(w.showsThumbnailOf(slot, photoIdAt(42 + slot - 1)));
        } else {
            EXPECT_TRUE(w.showsPlaceholder(slot)) << "a slot past the end of a short page";
            EXPECT_FALSE(w.animating(slot));
            EXPECT_FALSE(w.thumbnail(slot)->showHint());
        }
    }
    // The next arrow on page 3 does nothing, so the count stays at the three page fetches.
    w.click("NavNext");
    EXPECT_EQ(w.form->PageNumber(), 3);
    EXPECT_EQ(listRequests(), 3) << "a click on the last page's next arrow fetches nothing";

    w.click("NavPrev");
    EXPECT_EQ(w.form->PageNumber(), 2);
    expectArrow("NavNext", true);
    // Back on page 2, the last slot shows index 21 + 20 = 41.
    EXPECT_TRUE(w.showsThumbnailOf(21, photoIdAt(21 + 20)));
    EXPECT_TRUE(w.messages.messages.empty());
}

// With every request slowed down, a thread is certainly running from its information request until its
// thumbnail request: more than five such at any point of the simulator's log would break the limit.
TEST(PreviewGrid, NeverRunsMoreThanFiveThreadsAndKeepsProcessingEvents) {
    // Slow replies keep each thread alive long enough for overlaps to show in the request log.
    Env env({"--photos", "60", "--latency", "60", "--faults-on", "all"});
    Window w(env);
    w.activate();

    TickCounter ticker;
    ticker.start();
    w.click("NavNext"); // page 2: only ordinary photos
    ticker.stop();
    ASSERT_EQ(w.form->PageNumber(), 2);

    const auto requests = env.service.requests();
    // Finds the list request for page 2. The character after "&page=2" (7 characters long) must be
    // absent or a non-digit, so a request for page 20 does not match.
    auto pageTwo = std::find_if(requests.begin(), requests.end(), [](const testsupport::ServiceRequest& r) {
        const size_t page = r.target.find("&page=2");
        return r.target.find("interestingness.getList") != std::string::npos && page != std::string::npos &&
               (page + 7 == r.target.size() || !std::isdigit(static_cast<unsigned char>(r.target[page + 7])));
    });
    ASSERT_NE(pageTwo, requests.end());
    int running = 0;
    int peak = 0;
    int started = 0;
    // Each info request marks a thread starting and each "_t.jpg" thumbnail request marks one
    // ending. The running count's highest value is the peak concurrency.
    for (auto r = pageTwo; r != requests.end(); ++r) {
        if (r->target.find("flickr.photos.getInfo") != std::string::npos) {
            ++started;
            peak = std::max(peak, ++running);
        } else if (r->target.find("_t.jpg") != std::string::npos) {
            --running;
        }
    }
    // One thread per photo on the page.
    EXPECT_EQ(started, 21);
    EXPECT_EQ(peak, 5) << "at most five at once, and five were used";
    EXPECT_GE(ticker.ticks, 10) << "the GUI thread processed its events while the page loaded";
    for (int slot = 1; slot <= 21; ++slot) {
        // Slot s on page 2 shows index 21 + s - 1.
        EXPECT_TRUE(w.showsThumbnailOf(slot, photoIdAt(21 + slot - 1))) << slot;
    }
}

TEST(PreviewGrid, ALoadStartedWhileAnotherWaitsTakesOver) {
    Env env({"--photos", "60", "--latency", "50", "--faults-on", "all"});
    Window w(env);
    w.activate();

    // The second click arrives while page 2's threads are still being started and waited for.
    QTimer::singleShot(150, [&] { w.click("NavNext"); });
    w.click("NavNext");
    EXPECT_EQ(DownloadThreadCount.load(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The later click wins: the window ends on page 3 and no thread is left behind.
    EXPECT_EQ(w.form->PageNumber(), 3);
    ASSERT_NE(w.form->PhotoList(), nullptr);
    EXPECT_EQ(w.form->PhotoList()->Page, 3);
    EXPECT_EQ(w.text("lPages"), "Page 3 of 3");
    for (int slot = 1; slot <= 21; ++slot) {
        SCOPED_TRACE(slot);
        // 60 photos leave 60 - 42 = 18 on page 3, so slots 19 to 21 stay placeholders.
        if (slot <= 18) {
            EXPECT_TRUE(w.showsThumbnailOf(slot, photoIdAt(42 + slot - 1)));
            EXPECT_FALSE(w.animating(slot));
        } else {
            EXPECT_TRUE(w.showsPlaceholder(slot));
        }
    }
    std::set<std::string> pageTwoStarted;
    for (const auto& r : env.service.requests()) {
        // Collects the page 2 photos whose info request was sent. Fewer than 21 shows that the
        // superseded load stopped starting threads.
        for (int i = 21; i < 42; ++i) {
            if (r.target.find("flickr.photos.getInfo") != std::string::npos &&
                r.target.find("photo_id=" + photoIdAt(i)) != std::string::npos) {
                pageTwoStarted.insert(photoIdAt(i));
            }
        }
    }
    EXPECT_LT(pageTwoStarted.size(), 21u) << "the page that was taken over went on starting threads";
    EXPECT_TRUE(w.messages.messages.empty());
}

// The list request runs beside the event loop: a click while its reply is awaited is served at once, and
// the page it asks for replaces the one still on its way, whose reply starts no thread.
TEST(PreviewGrid, ALoadStartedWhileTheListRequestWaitsTakesOver) {
    // A 250 ms latency keeps the page 2 list reply pending when the second click arrives at 50 ms.
    Env env({"--photos", "60", "--latency", "250", "--faults-on", "rest"});
    Window w(env);
    w.activate();

    TickCounter ticker;
    // The ticker starts only with the second click, so its ticks count event processing while list
    // replies were outstanding.
    QTimer::singleShot(50, [&] {
        ticker.start();
        w.click("NavNext");
    });
    w.click("NavNext");
    ticker.stop();

    EXPECT_GE(ticker.ticks, 10) << "events were processed while the list requests waited";
    EXPECT_EQ(w.form->PageNumber(), 3);
    ASSERT_NE(w.form->PhotoList(), nullptr);
    EXPECT_EQ(w.form->PhotoList()->Page, 3);
    EXPECT_EQ(w.text("lPages"), "Page 3 of 3");
    EXPECT_TRUE(w.showsThumbnailOf(1, photoIdAt(42)));
    EXPECT_EQ(DownloadThreadCount.load(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.messages.messages.empty());
    // Page 2's list was requested once and never again.
    EXPECT_EQ(env.requestsFor("&page=2"), 1);
    // Once page 2's list reply had been superseded, no photo of that page was asked for.
    for (int i = 21; i < 42; ++i) {
        EXPECT_EQ(env.requestsFor("photo_id=" + photoIdAt(i)), 0) << "a thread ran for the page that was taken over";
    }
}

// The service refusing the key (code 100): the message box says where the key is set.
TEST(PreviewGrid, ARefusedKeyNamesTheSettingInTheMessage) {
    Env env;
    Window w(env);
    // A copy of the working settings with only the key changed; the client factory below builds
    // each client from it.
    platform::Settings wrongKey = env.settings;
    wrongKey.apiKey = "0000";
    w.clients = [&] { return library::makeFlickrClient(wrongKey); };
    w.form->FormActivate(); // as the window's activation does, errors shown
    ASSERT_EQ(w.messages.messages.size(), 1u);
    const std::string& text = w.messages.messages[0].text;
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the service's error.
    EXPECT_EQ(text.rfind("100=Invalid API Key", 0), 0u) << text;
    // The message names both places the key can be set: the environment variable and the
    // configuration file section.
    EXPECT_NE(text.find("MURALTO_API_KEY"), std::string::npos) << text;
    EXPECT_NE(text.find("api_key under [service] in " + platform::Settings::configFilePath()), std::string::npos)
        << text;
}

TEST(PreviewGrid, AFailedListRequestShowsOneMessageAndKeepsThePreviousPage) {
    Env env;
    // A second simulator that answers REST requests with status 500. It is used only after page 1
    // has loaded from the working one.
    testsupport::PhotoService failing({"--faults-on", "rest", "--fail-status", "500"});
    Window w(env);
    w.activate();

    // From here on the window's clients talk to the failing simulator.
    w.clients = [&] { return library::makeFlickrClient(previewtest::settingsFor(failing)); };
    w.click("NavNext");
    ASSERT_EQ(w.messages.messages.size(), 1u);
    EXPECT_EQ(w.messages.messages[0].kind, platform::MessageSink::Kind::Error);
    EXPECT_NE(w.messages.messages[0].text.find("500"), std::string::npos) << w.messages.messages[0].text;
    EXPECT_EQ(w.messages.messages[0].text.find("MURALTO_API_KEY"), std::string::npos) << "not a key problem";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The arrow has already advanced the page number, but the held list and label still describe
    // page 1.
    EXPECT_EQ(w.form->PageNumber(), 2) << "the arrow's page number stays";
    ASSERT_NE(w.form->PhotoList(), nullptr);
    EXPECT_EQ(w.form->PhotoList()->Page, 1);
    EXPECT_EQ(w.text("lPages"), "Page 1 of 3");
    EXPECT_TRUE(w.showsThumbnailOf(1, photoIdAt(0)));

    // The page is still usable.
    w.clickSlot(1);
    EXPECT_EQ(w.form->SelectedId(), photoIdAt(0));
    EXPECT_EQ(w.messages.messages.size(), 1u);
}
