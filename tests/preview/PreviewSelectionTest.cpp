// Selecting a thumbnail, installing the selection as the wallpaper and saving it, driven by clicks and the
// large image's context menu, against the simulator.
#include "PreviewWindowFixture.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "service/FlickrPhotoList.h"
#include "support/JpegTestImages.h"
#include "transport/Http.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

using previewtest::Env;
using previewtest::Window;
using testsupport::photoIdAt;
using testsupport::photoIdOf;
using testsupport::positionOf;
using testsupport::Quirk;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Opens the large image's context menu as a right click does and clicks the item with that text.
void chooseFromPictureMenu(Window& w, const QString& item) {
    QWidget* bigImage = w.control("bigImage");
    // A mouse-reason event at (10, 10) with its global point mapped from the widget is what a
    // right click delivers, so the window's own context-menu handling opens the menu rather than
    // the test calling it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), bigImage->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(bigImage, &event);
    QMenu* menu = w.form->PicturePopupMenu();
    // If the popup never shows, the assertion returns from this helper and no item is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    for (QAction* action : menu->actions()) {
        if (action->text() == item) {
            // Clicking the centre of the action's geometry goes through the menu's own mouse
            // handling, so the action fires as it does for a user.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    // Reached only when no action's text equals item exactly; the test is marked failed and goes
    // on.
    FAIL() << "no menu item " << item.toStdString();
}

// Counts requests whose target holds "/" + id + "_" and also the suffix, so id 123 with "_m.jpg"
// counts ".../123_m.jpg" but not ".../1234_m.jpg"; each match adds its bool as 1.
int imageRequests(const Env& env, const std::string& id, const std::string& suffix) {
    int n = 0;
    for (const auto& r : env.service.requests()) {
        n += r.target.find("/" + id + "_") != std::string::npos && r.target.find(suffix) != std::string::npos;
    }
    return n;
}

// After every action: the busy cursor is gone and the large preview's animation hidden.
void expectIdle(Window& w) {
    // No override cursor means the busy state was ended, which one EndBusy does even after two
    // BeginBusy calls.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.control("bigAnimate")->isHidden());
}

} // namespace

TEST(PreviewSelection, AThumbnailClickShowsTheMediumImageFetchedOnceWithTheOwnersName) {
    Env env;
    Window w(env);
    // Checked before activate, so the prompt holds while no page is loaded.
    EXPECT_EQ(w.text("lInfo1"), "Click to Download and Install as Wallpaper");
    w.activate();
    const std::string id = photoIdOf(Quirk::NonAscii); // the owner's names are not plain ASCII
    // Slots count from 1 and positionOf from 0, so the photo at position 4 sits in slot 5.
    const int slot = positionOf(Quirk::NonAscii) + 1;

    w.clickSlot(slot);
    expectIdle(w);
    EXPECT_EQ(w.form->SelectedId(), id);
    const auto* bigImage = w.control<QLabel>("bigImage");
    // Both sides are decoded to RGB32, so the shown pixmap must match the data folder's medium
    // file pixel for pixel.
    EXPECT_EQ(previewtest::pictureOf(bigImage->pixmap()), previewtest::pictureOf(env.dataFile(id + "_m.jpg")));
    EXPECT_FALSE(bigImage->hasScaledContents()) << "shown at its own size";
    // The stored name is converted from CP1252, so its non-ASCII characters must come through as
    // the window converts them.
    EXPECT_EQ(w.control<QLabel>("lInfo1")->text(), "by " + platform::fromCp1252(env.field(id, "OwnerRealName")));
    // geometry().right() is the last pixel column, so adding 1 gives the label's right edge, x
    // 666.
    EXPECT_EQ(w.control("lInfo1")->geometry().right() + 1, 666) << "right edge";
    EXPECT_EQ(w.cursor("lInfo1"), Qt::PointingHandCursor);

    w.clickSlot(slot);
    // Counts across both clicks, so 1 means the second selection made no request.
    EXPECT_EQ(imageRequests(env, id, "_m.jpg"), 1) << "the second selection uses the file in the data folder";
    EXPECT_TRUE(w.messages.messages.empty());
}

TEST(PreviewSelection, TheOwnerLineFollowsWhatTheRowHolds) {
    Env env;
    Window w(env);
    w.activate();
    struct Case {
        const char* name;
        int slot;
        bool named;
        Qt::CursorShape cursor;
    };
    // The line is empty only when no owner name is stored, and the cursor is a pointing hand only
    // when an owner page is stored.
    const Case cases[] = {
        {"name and owner page", 1, true, Qt::PointingHandCursor},
        {"owner page is N/A", positionOf(Quirk::FirstUrlEmpty) + 1, true, Qt::ArrowCursor},
        {"no URL entries, so no owner page stored", positionOf(Quirk::NoUrls) + 1, true, Qt::ArrowCursor},
        {"no sizes, so no owner data stored", positionOf(Quirk::NoSizes) + 1, false, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = photoIdAt(c.slot - 1);
        w.clickSlot(c.slot);
        ASSERT_EQ(w.form->SelectedId(), id);
        const std::string name = env.field(id, "OwnerRealName");
        // The row is checked first, so a case fails here when the simulator's quirk did not yield
        // the expected row shape.
        EXPECT_EQ(!name.empty(), c.named);
        EXPECT_EQ(w.control<QLabel>("lInfo1")->text(), c.named ? "by " + platform::fromCp1252(name) : QString());
        EXPECT_EQ(w.cursor("lInfo1"), c.cursor);
    }
    EXPECT_TRUE(w.messages.messages.empty());
}

TEST(PreviewSelection, AClickOnASlotWithoutAPhotoSelectsNothing) {
    // With three photos only slots 1 to 3 hold a photo once a page loads.
    Env env({"--photos", "3"});
    Window w(env);
    w.clickSlot(1); // no page yet
    expectIdle(w);
    w.activate();
    w.clickSlot(4); // past the end of the page
    expectIdle(w);
    EXPECT_EQ(w.form->SelectedId(), "");
    EXPECT_EQ(w.text("lInfo1"), "Click to Download and Install as Wallpaper");
    EXPECT_TRUE(w.control<QLabel>("bigImage")->pixmap().isNull());
    // Counts all requests, so neither click fetched a medium image.
    EXPECT_EQ(env.requestsFor("_m.jpg"), 0);
    EXPECT_TRUE(w.messages.messages.empty());
}

TEST(PreviewSelection, AnUnreadableMediumImageIsReportedAndTheSelectionStays) {
    Env env;
    Window w(env);
    w.activate();
    w.clickSlot(1);
    const QImage shown = previewtest::pictureOf(w.control<QLabel>("bigImage")->pixmap());
    const QString line = w.control<QLabel>("lInfo1")->text();
    // The second photo's medium file now holds markup, so selecting it decodes that file and
    // fails.
    writeFile(env.dataFile(photoIdAt(1) + "_m.jpg"), "<html>not found</html>");

    w.clickSlot(2);
    expectIdle(w);
    ASSERT_EQ(w.messages.messages.size(), 1u);
    EXPECT_NE(w.messages.messages[0].text.find("Cannot load the picture"), std::string::npos);
    EXPECT_NE(w.messages.messages[0].text.find("Not a JPEG file"), std::string::npos);
    // A failed load leaves the former selection, its picture and its owner line as they were.
    EXPECT_EQ(w.form->SelectedId(), photoIdAt(0));
    EXPECT_EQ(previewtest::pictureOf(w.control<QLabel>("bigImage")->pixmap()), shown);
    EXPECT_EQ(w.control<QLabel>("lInfo1")->text(), line);
}

TEST(PreviewSelection, InstallFetchesTheFullSizeImageOnceAndMakesItTheWallpaper) {
    Env env;
    Window w(env);
    w.activate();
    const std::string id = photoIdAt(0);
    const std::string name = id + "_o.jpg";
    w.clickSlot(1);

    w.click("bigImage");
    expectIdle(w);
    EXPECT_EQ(imageRequests(env, id, "_o.jpg"), 1);
    // The original lands in the data folder under the photo's id with "_o.jpg", the name then
    // stored in the row's filename field.
    ASSERT_TRUE(platform::files::isFile(env.dataFile(name)));
    EXPECT_EQ(env.field(id, "filename"), name);
    EXPECT_EQ(env.field(id, "isActive"), "1");
    ASSERT_EQ(env.desktop->paths.size(), 1u);
    // The desktop gets a ".bmp" beside the original, e.g. 123_o.jpg becomes 123_o.jpg.bmp.
    EXPECT_EQ(env.desktop->paths[0], env.dataFile(name + ".bmp"));

    chooseFromPictureMenu(w, QStringLiteral("Install as Wallpaper"));
    expectIdle(w);
    // The menu item installs the same selection again and the desktop records a second path.
    EXPECT_EQ(imageRequests(env, id, "_o.jpg"), 1) << "the file in the data folder is used";
    EXPECT_EQ(env.desktop->paths.size(), 2u);
    EXPECT_TRUE(w.messages.messages.empty());
}

// A phone's portrait photo, stored on its side: an import whose download failed left its row with the
// stored shape that the service lists; the install fetches the original, and the row takes the shape of
// the turned wallpaper, so that the next-wallpaper walk sees a portrait photo.
TEST(PreviewSelection, InstallingATurnedPhotoGivesItsRowTheInstalledShape) {
    Env env;
    const std::string id = photoIdOf(Quirk::TurnedOriginal);
    library::ImportedRow row;
    row.id = id;
    // The row starts landscape, 1600 x 1200; after the install it must hold 1200 x 1600, the shape
    // of the bitmap checked below.
    row.width = 1600;
    row.height = 1200;
    row.filename = id + "_o.jpg";
    library::AppendImportedRow(env.state(), row);
    Window w(env);
    w.activate();
    w.clickSlot(positionOf(Quirk::TurnedOriginal) + 1);
    ASSERT_EQ(w.form->SelectedId(), id);

    w.click("bigImage");
    expectIdle(w);
    EXPECT_EQ(env.field(id, "width"), "1200");
    EXPECT_EQ(env.field(id, "height"), "1600");
    ASSERT_EQ(env.desktop->paths.size(), 1u);
    // The bitmap given to the desktop is decoded to show that it was written in portrait.
    const auto bitmap = testsupport::jpeg::readBitmap(readFile(env.desktop->paths[0]));
    EXPECT_EQ(std::make_pair(bitmap.width, bitmap.height), std::make_pair(1200, 1600));
}

// An install that cannot happen says why in one message box and installs nothing.
TEST(PreviewSelection, AnInstallThatCannotHappenSaysWhy) {
    Env env;
    Window w(env);
    w.activate();
    struct Case {
        const char* name;
        Quirk quirk;
        std::function<void(const std::string& id)> arrange;
        std::string says;
    };
    const Case cases[] = {
        {"no full-size address", Quirk::NoSizes, [](const std::string&) {}, "gave no address of its full-size image"},
        {"a failed download", Quirk::NonAscii,
         [&](const std::string& id) {
             // Points the row's full-size address at a target on the simulator for which the case
             // expects the download to fail.
             library::SetPhotoField(env.state(), id, "URL_large", env.service.baseUrl() + "/nothing-here");
         },
         "its download failed"},
        {"a failed conversion", Quirk::MarkupTitle,
         [&](const std::string& id) { writeFile(env.dataFile(id + "_o.jpg"), "not a JPEG at all"); },
         "could not be installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = photoIdOf(c.quirk);
        w.clickSlot(positionOf(c.quirk) + 1);
        ASSERT_EQ(w.form->SelectedId(), id);
        c.arrange(id);
        // Cleared per case so the count below holds only this install's box.
        w.messages.messages.clear();
        w.click("bigImage");
        expectIdle(w);
        ASSERT_EQ(w.messages.messages.size(), 1u);
        EXPECT_EQ(w.messages.messages[0].kind, platform::MessageSink::Kind::Error);
        EXPECT_NE(w.messages.messages[0].text.find(c.says), std::string::npos) << w.messages.messages[0].text;
        // A failed install leaves no converted bitmap beside the original.
        EXPECT_FALSE(platform::files::exists(env.dataFile(id + "_o.jpg.bmp")));
        EXPECT_TRUE(env.desktop->paths.empty());
    }
}

TEST(PreviewSelection, InstallAndSaveWithoutASelectionDoNothing) {
    Env env;
    Window w(env);
    w.activate();
    // With nothing selected, the click and both menu items must send no full-size request, set no
    // wallpaper and open no dialog.
    w.click("bigImage");
    chooseFromPictureMenu(w, QStringLiteral("Install as Wallpaper"));
    chooseFromPictureMenu(w, QStringLiteral("Save to Disk..."));
    expectIdle(w);
    EXPECT_EQ(env.requestsFor("_o.jpg"), 0);
    EXPECT_TRUE(env.desktop->paths.empty());
    EXPECT_TRUE(w.dialog->requests.empty()) << "the dialog does not open";
}

TEST(PreviewSelection, SaveCopiesWithoutOverwritingOrDownloadsStraightToTheChosenPath) {
    Env env;
    testsupport::TempDir elsewhere;
    Window w(env);
    w.activate();
    const std::string localBytes = readFile(env.dataFile(photoIdAt(0) + "_t.jpg")); // any JPEG will do
    // Copying the thumbnail's bytes under the full-size name makes the first photo count as
    // already in the data folder.
    writeFile(env.dataFile(photoIdAt(0) + "_o.jpg"), localBytes);
    // An existing file at the chosen path for the case that must not overwrite it.
    writeFile(elsewhere.file("taken.jpg"), "the user's own file");

    struct Case {
        const char* name;
        int slot;
        std::optional<std::string> answer;
        std::string expected; // the chosen path's content afterwards; "" for no file
        int downloads;        // of the full-size image
        std::string says;     // part of the one message shown; "" for none
    };
    const Case cases[] = {
        {"copy from the data folder", 1, elsewhere.file("copy.jpg"), localBytes, 0, ""},
        {"never over an existing file", 1, elsewhere.file("taken.jpg"), "the user's own file", 0, "exists already"},
        {"straight download when not in the data folder", 2, elsewhere.file("straight.jpg"), "<download>", 1, ""},
        {"cancelled", 3, std::nullopt, "", 0, ""},
        {"no full-size address", positionOf(Quirk::NoSizes) + 1, elsewhere.file("failed.jpg"), "", 0,
         "gave no address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = photoIdAt(c.slot - 1);
        w.clickSlot(c.slot);
        ASSERT_EQ(w.form->SelectedId(), id);
        // std::nullopt stands for a cancelled dialog.
        w.dialog->answer = c.answer;
        const size_t asked = w.dialog->requests.size();
        w.messages.messages.clear();
        const size_t requestsBefore = env.service.requests().size();

        chooseFromPictureMenu(w, QStringLiteral("Save to Disk..."));
        expectIdle(w);
        if (!c.answer) {
            EXPECT_EQ(env.service.requests().size(), requestsBefore) << "a cancelled dialog sends no request";
        }
        // The dialog opens once per save, cancelled or not, proposing the photo's full-size file
        // name.
        ASSERT_EQ(w.dialog->requests.size(), asked + 1);
        EXPECT_EQ(w.dialog->requests.back().fileName, id + "_o.jpg");
        EXPECT_EQ(imageRequests(env, id, "_o.jpg"), c.downloads);
        if (c.expected == "<download>") {
            const std::string reference = elsewhere.file("reference.jpg");
            // The reference comes from the same full-size address, so the saved file must equal
            // what the service serves.
            ASSERT_TRUE(transport::DownloadToFile(env.field(id, "URL_large"), reference));
            EXPECT_EQ(readFile(*c.answer), readFile(reference));
            EXPECT_FALSE(platform::files::exists(env.dataFile(id + "_o.jpg"))) << "the data folder gets no copy";
        } else if (c.answer && !c.expected.empty()) {
            EXPECT_EQ(readFile(*c.answer), c.expected);
        } else if (c.answer) {
            // A failed save, as with no full-size address, leaves nothing at the chosen path.
            EXPECT_FALSE(platform::files::exists(*c.answer));
        }
        if (c.says.empty()) {
            EXPECT_TRUE(w.messages.messages.empty());
        } else {
            ASSERT_EQ(w.messages.messages.size(), 1u) << "one message box";
            EXPECT_NE(w.messages.messages[0].text.find(c.says), std::string::npos) << w.messages.messages[0].text;
        }
    }

    // Every case opened the dialog, so the first request shows the options all saves use.
    const platform::SaveDialogRequest& r = w.dialog->requests.front();
    EXPECT_EQ(r.title, "Save Wallpaper to Disk");
    EXPECT_EQ(r.defaultExtension, "jpg");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].description, "Any Picture (*.jpg;*.gif;*.bmp;*.png;*.tif;*.tiff;*.psd)");
    EXPECT_EQ(r.filters[0].pattern, "*.jpg;*.gif;*.bmp;*.png;*.tif;*.tiff;*.psd");
    EXPECT_EQ(r.filters[1].description, "Any File (*.*)");
    EXPECT_EQ(r.filters[1].pattern, "*.*");
    EXPECT_TRUE(r.hideReadOnly);
    EXPECT_TRUE(r.pathMustExist);
    EXPECT_TRUE(r.resizable);
    // The window itself refuses an existing file, as the no-overwrite case shows, so no overwrite
    // prompt is asked for.
    EXPECT_FALSE(r.overwritePrompt);
}

TEST(PreviewSelection, BusyCallsDoNotNest) {
    Env env({"--photos", "0"});
    Window w(env);
    w.form->BeginBusy();
    // A second BeginBusy does not stack: one EndBusy below clears the cursor.
    w.form->BeginBusy();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    w.form->EndBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The medium and full-size downloads run beside the event loop: timers fire and the window takes input while
// they last. A click on a thumbnail meanwhile is let go: one action at a time.
TEST(PreviewSelection, SelectAndInstallKeepTheEventLoopTurningAndLetASecondClickGo) {
    // A latency of 300 lets the 20 ms ticker fire several times during each download.
    Env env({"--photos", "60", "--faults-on", "images", "--latency", "300"});
    Window w(env);
    w.activate();
    const std::string chosen = photoIdAt(1);
    const std::string other = photoIdAt(2);
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Only the first tick clicks slot 3 while the download runs; later ticks just count turns.
        if (++turns == 1) {
            w.clickSlot(3);
        }
    });
    for (const char* action : {"select", "install"}) {
        SCOPED_TRACE(action);
        // Reset so each action must turn the event loop on its own.
        turns = 0;
        ticker.start(20);
        if (std::string(action) == "select") {
            w.clickSlot(2);
        } else {
            w.click("bigImage");
        }
        ticker.stop();
        expectIdle(w);
        EXPECT_GT(turns, 1) << "the event loop turned during the download";
        // The photo of slot 2 stays selected after both actions and the slot-3 photo's medium
        // image is never requested.
        EXPECT_EQ(w.form->SelectedId(), chosen) << "the second click was let go";
        EXPECT_EQ(imageRequests(env, other, "_m.jpg"), 0);
    }
    // Only the install action reached the desktop, once.
    EXPECT_EQ(env.desktop->paths.size(), 1u);
    EXPECT_TRUE(w.messages.messages.empty());
}
