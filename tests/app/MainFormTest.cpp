// The hidden main window: start-up, exit, the popup menu and its commands, offscreen.
#include "app/ProgramOptions.h"
#include "app/TMainForm.h"
#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "support/FixedClock.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "ui_TMainForm.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// Points "TEMP" at a temporary folder for one test and puts it back afterwards.
class MainFormTest : public ::testing::Test {
protected:
    // Saves any existing "TEMP" before overwriting it, because the form builds its data folder
    // from "TEMP" when it is made. For example, a temporary path "/tmp/x/" gives the data folder
    // "/tmp/x/Muralto/".
    void SetUp() override {
        if (const char* old = std::getenv("TEMP")) {
            oldTemp_ = old;
            hadTemp_ = true;
        }
        setenv("TEMP", tmp_.path().c_str(), 1);
    }
    // If "TEMP" was unset before the test, it is removed again rather than left pointing at a
    // folder that is about to be deleted.
    void TearDown() override {
        if (hadTemp_) {
            setenv("TEMP", oldTemp_.c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
    }

    // Builds a fresh form on each call, using the fixed clock and empty settings.
    std::unique_ptr<TMainForm> makeForm() {
        TMainForm::Options o;
        o.messages = &messages_;
        o.core = programOptions(clock_, platform::Settings{});
        // The process id in the prefix gives each test process its own prefix, so test runs that
        // overlap do not share names.
        o.core.mutexPrefix = "MURALTO_TEST_" + std::to_string(::getpid()) + "_";
        return std::make_unique<TMainForm>(std::move(o));
    }

    // Assumes tmp_.path() ends in a slash, as every path built here does.
    std::string dataFolder() const { return tmp_.path() + "Muralto/"; }
    std::string tableFile() const { return dataFolder() + "WallpaperDB_093.wdb"; }

    // Writes a table file holding the given photo ids, the first marked active.
    void writeTable(const std::vector<std::string>& ids) {
        // Each id becomes a row whose file name is the id plus "_o.jpg", so "111" gives
        // "111_o.jpg". Only the row at index 0 gets isActive set.
        library::WallpaperDataSet table;
        for (size_t i = 0; i < ids.size(); ++i) {
            auto row = table.append();
            table.setText(row, library::field::Id, ids[i]);
            table.setText(row, library::field::filename, ids[i] + "_o.jpg");
            if (i == 0) {
                table.setInt(row, library::field::isActive, 1);
            }
        }
        // The folder is created first because no form has run yet to make it.
        platform::files::createFolderWithParents(dataFolder());
        library::saveTableFile(table, tableFile());
    }

    TempDir tmp_;
    testsupport::RecordingMessageSink messages_;
    // A fixed time makes any date-dependent behaviour of the form repeat from run to run.
    testsupport::FixedClock clock_{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    std::string oldTemp_;
    bool hadTemp_ = false;
};

TEST_F(MainFormTest, StartsHiddenWithDataFolderAndEmptyTableWhenNoFileExists) {
    auto form = makeForm();
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_FALSE(form->isVisible());
    // The main window stays hidden at a size of 1 by 1.
    EXPECT_EQ(form->size(), QSize(1, 1));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Muralto"));
    EXPECT_EQ(form->DataFolder(), dataFolder());
    EXPECT_TRUE(platform::files::createFolderWithParents(dataFolder())); // already there
    EXPECT_EQ(form->state().table().rowCount(), 0u);
    EXPECT_EQ(form->ui()->eSearch->text(), QString());
}

TEST_F(MainFormTest, MissingParentsOfTheDataFolderAreCreated) {
    // This replaces the "TEMP" set in SetUp, and TearDown still restores the value from before the
    // test. The data folder is then nested under the missing "a/b/c".
    setenv("TEMP", (tmp_.path() + "a/b/c").c_str(), 1);
    auto form = makeForm();
    EXPECT_EQ(form->DataFolder(), tmp_.path() + "a/b/c/Muralto/");
    // A stat result of 0 shows the folder exists on disk, not just as a string.
    struct stat st {};
    EXPECT_EQ(::stat(form->DataFolder().c_str(), &st), 0);
}

TEST_F(MainFormTest, LoadsTheTableAtStartSavesItAndCleansTheFolderAtExit) {
    writeTable({"111", "222"});
    // Writes bitmaps for both rows, one bitmap that belongs to no row, and one JPEG, so the
    // cleanup at exit has each kind to sort.
    for (const char* f : {"111_o.jpg.bmp", "222_o.jpg.bmp", "other.bmp", "111_o.jpg"}) {
        testsupport::writeFile(dataFolder() + f, "x");
    }
    {
        auto form = makeForm();
        ASSERT_EQ(form->state().table().rowCount(), 2u);
        std::string value;
        // The id "333" is not in the table, so the field is set on a new row. That row makes the
        // reloaded count 2 + 1 = 3. The closing brace destroys the form, which saves the table and
        // cleans the folder.
        ASSERT_TRUE(library::SetPhotoField(form->state(), "333", "OwnerRealName", "Ann"));
    }
    EXPECT_TRUE(messages_.messages.empty());
    // Only the active wallpaper's bitmap survives; JPEGs under their limits stay.
    EXPECT_EQ(platform::files::list(dataFolder(), "*.bmp"), std::vector<std::string>{"111_o.jpg.bmp"});
    EXPECT_TRUE(platform::files::isFile(dataFolder() + "111_o.jpg"));

    library::WallpaperDataSet reloaded;
    library::loadTableFile(reloaded, tableFile());
    EXPECT_EQ(reloaded.rowCount(), 3u);
    auto row = reloaded.findById("333");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(reloaded.text(*row, library::field::OwnerRealName), "Ann");
}

TEST_F(MainFormTest, DamagedTableIsReportedKeptAsideAndNotOverwritten) {
    writeTable({"111"});
    std::string bytes = testsupport::readFile(tableFile());
    // Changes one byte in the middle, so the file exists but does not load.
    bytes[bytes.size() / 2] ^= 0x5A;
    testsupport::writeFile(tableFile(), bytes);
    {
        auto form = makeForm();
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].kind, platform::MessageSink::Kind::Error);
        EXPECT_NE(messages_.messages[0].text.find(".damaged"), std::string::npos);
        EXPECT_EQ(form->state().table().rowCount(), 0u);
    }
    // The set-aside copy holds the corrupted bytes exactly. The table path afterwards loads
    // without throwing and has zero rows, which is the empty table the form saved at exit.
    EXPECT_EQ(testsupport::readFile(tableFile() + ".damaged"), bytes);
    library::WallpaperDataSet reloaded;
    EXPECT_NO_THROW(library::loadTableFile(reloaded, tableFile()));
    EXPECT_EQ(reloaded.rowCount(), 0u);
}

TEST_F(MainFormTest, FailedSaveAtExitIsReportedAndSkipsTheCleanup) {
    auto form = makeForm();
    // A folder where the table file should be makes the save fail.
    ASSERT_TRUE(platform::files::createFolderWithParents(tableFile()));
    testsupport::writeFile(dataFolder() + "old.bmp", "x");
    // Destroying the form runs the failing exit save. Because old.bmp survives, the cleanup did
    // not run after the error.
    form.reset();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].kind, platform::MessageSink::Kind::Error);
    EXPECT_TRUE(platform::files::isFile(dataFolder() + "old.bmp"));
}

TEST_F(MainFormTest, PopupMenuHasItsSixItemsInOrder) {
    auto form = makeForm();
    struct Item {
        const char* name;
        const char* caption;
        bool visible;
        bool separator;
    };
    // Only the first two items are hidden, and the item at index 3 is the separator.
    const Item expected[] = {
        {"DownloadNewWallpapers1", "Download New Wallpapers", false, false},
        {"SkipWallpaper1", "Skip Wallpaper", false, false},
        {"SelectWallpaper1", "Select Wallpaper", true, false},
        {"N1", "-", true, true},
        {"About1", "About...", true, false},
        {"Exit1", "Exit", true, false},
    };
    auto actions = form->PopupMenu1()->actions();
    ASSERT_EQ(actions.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // Labels any failing check with the item's name.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(actions[i]->isVisible(), expected[i].visible);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].separator);
    }
}

TEST_F(MainFormTest, SelectWallpaperTogglesThePreviewWindowAndAboutShowsTheBox) {
    auto form = makeForm();
    QWidget preview;
    QWidget about;
    // The form toggles these widgets that it does not own, so they must outlive the triggers
    // below.
    form->setPreviewWindow(&preview);
    form->setAboutBox(&about);
    preview.show();
    // The first trigger hides the preview that was shown just before, and the second trigger shows
    // it again.
    form->ui()->SelectWallpaper1->trigger();
    EXPECT_FALSE(preview.isVisible());
    form->ui()->SelectWallpaper1->trigger();
    EXPECT_TRUE(preview.isVisible());
    form->ui()->About1->trigger();
    EXPECT_TRUE(about.isVisible());
    form->ui()->About1->trigger(); // already open: stays open
    EXPECT_TRUE(about.isVisible());
}

TEST_F(MainFormTest, ExitClosesTheMainWindow) {
    auto form = makeForm();
    // Counts emissions of closed, and triggering Exit must emit it exactly once.
    QSignalSpy closed(form.get(), &TMainForm::closed);
    form->ui()->Exit1->trigger();
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
