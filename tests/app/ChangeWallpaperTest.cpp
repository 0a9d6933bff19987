// Installing a wallpaper from the main window: the conversion, the desktop call, the active row, the log.
#include "app/ProgramOptions.h"
#include "app/TMainForm.h"
#include "library/DataFolderCleanup.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "support/FixedClock.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::TempDir;

// Each test gets a fresh temporary directory as TEMP, a main form with a recording desktop and
// message sink, a fixed clock and a 1920×1080 screen.
class ChangeWallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old TEMP is remembered so that TearDown can restore it or unset it.
        hadTemp_ = std::getenv("TEMP") != nullptr;
        oldTemp_ = hadTemp_ ? std::getenv("TEMP") : "";
        setenv("TEMP", tmp_.path().c_str(), 1);
        desktop_ = std::make_shared<testsupport::RecordingDesktopWallpaper>();
        TMainForm::Options o;
        o.messages = &messages_;
        o.core = programOptions(clock_, platform::Settings{});
        // The process id in the prefix keeps the mutex names of test processes running at the same
        // time apart.
        o.core.mutexPrefix = "MURALTO_TEST_" + std::to_string(::getpid()) + "_cw_";
        o.core.desktop = desktop_;
        // The lambda reads screen_ on each call, so a change to it in a test takes effect.
        o.core.screenSize = [this] { return screen_; };
        form_ = std::make_unique<TMainForm>(std::move(o));
        folder_ = form_->DataFolder();
    }
    void TearDown() override {
        // The form is destroyed before TEMP is restored.
        form_.reset();
        if (hadTemp_) {
            setenv("TEMP", oldTemp_.c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
    }

    // A failing ASSERT here ends only this helper, not the test that called it.
    void writeJpeg(const std::string& name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(200, 40, 90));
        ASSERT_TRUE(img.save(QString::fromStdString(folder_ + name), "JPEG"));
    }

    void importRow(const std::string& id, int w, int h) {
        library::ImportedRow r;
        r.id = id;
        r.width = w;
        r.height = h;
        r.filename = id + "_o.jpg";
        // Each import is one second later than the one before, so the import dates follow call
        // order.
        r.dateImported = clock_.now().addSecs(++imports_);
        library::AppendImportedRow(form_->state(), r);
    }

    // When name is given, it receives the filename of the last active row in order.
    int activeRows(std::string* name = nullptr) {
        int n = 0;
        auto& t = form_->state().table();
        for (auto row : t.rowsInOrder()) {
            if (t.intValue(row, library::field::isActive) == 1) {
                ++n;
                if (name) {
                    *name = t.text(row, library::field::filename);
                }
            }
        }
        return n;
    }

    TempDir tmp_;
    std::string oldTemp_;
    bool hadTemp_ = false;
    std::string folder_;
    testsupport::RecordingMessageSink messages_;
    testsupport::FixedClock clock_{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    std::shared_ptr<testsupport::RecordingDesktopWallpaper> desktop_;
    std::pair<int, int> screen_{1920, 1080};
    std::unique_ptr<TMainForm> form_;
    int imports_ = 0;
};

TEST_F(ChangeWallpaperTest, ConvertsInstallsAndMarksTheRowActive) {
    writeJpeg("42_o.jpg", 64, 36);
    form_->ChangeWallpaper("42_o.jpg");
    // A second call must neither add a second active row nor change the bitmap's name.
    form_->ChangeWallpaper("42_o.jpg"); // twice: same bitmap, same active row
    EXPECT_EQ(desktop_->paths, (std::vector<std::string>{folder_ + "42_o.jpg.bmp", folder_ + "42_o.jpg.bmp"}));
    EXPECT_TRUE(platform::files::isFile(folder_ + "42_o.jpg.bmp"));
    std::string active;
    EXPECT_EQ(activeRows(&active), 1);
    EXPECT_EQ(active, "42_o.jpg");
    EXPECT_EQ(form_->logText(), "");
}

TEST_F(ChangeWallpaperTest, ExistingBitmapIsInstalledWithoutDecodingAgain) {
    // The JPEG is not a picture, so this test passes only if the existing bitmap is used as it is.
    testsupport::writeFile(folder_ + "7_o.jpg", "not a jpeg at all");
    testsupport::writeFile(folder_ + "7_o.jpg.bmp", "an old bitmap");
    form_->ChangeWallpaper("7_o.jpg");
    EXPECT_EQ(desktop_->paths, std::vector<std::string>{folder_ + "7_o.jpg.bmp"});
    EXPECT_EQ(testsupport::readFile(folder_ + "7_o.jpg.bmp"), "an old bitmap");
    EXPECT_EQ(form_->logText(), "");
}

TEST_F(ChangeWallpaperTest, FailuresAreLoggedAndNothingIsMarked) {
    struct Case {
        const char* name;
        const char* content; // nullptr: no file at all
        const char* failWith;
        const char* expectedLog; // prefix; "" for no line
    };
    // A missing file logs nothing. Content that is not a picture logs a line starting with "Error:
    // ". A name that leaves the data folder is refused with its own message.
    const Case cases[] = {
        {"missing_o.jpg", nullptr, "", ""},
        {"bad_o.jpg", "garbage, not a picture", "", "Error: "},
        {"../escape_o.jpg", "x", "", "Error: not a file name in the data folder: ../escape_o.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            testsupport::writeFile(folder_ + c.name, c.content);
        }
        // Only the text added by this case is checked. A line appended after earlier text may
        // start with a newline, which is dropped before comparing.
        const size_t before = form_->logText().size();
        form_->ChangeWallpaper(c.name);
        std::string log = form_->logText().substr(before);
        if (!log.empty() && log[0] == '\n') {
            log.erase(0, 1);
        }
        if (*c.expectedLog == '\0') {
            EXPECT_EQ(log, "");
        } else {
            // rfind with position 0 returns 0 only when the log starts with the expected prefix.
            EXPECT_EQ(log.rfind(c.expectedLog, 0), 0u) << log;
        }
        EXPECT_TRUE(desktop_->paths.empty());
        EXPECT_EQ(activeRows(), 0);
        EXPECT_FALSE(platform::files::exists(folder_ + c.name + ".bmp"));
    }
}

TEST_F(ChangeWallpaperTest, DesktopRefusalIsLoggedAndTheRowIsNotMarked) {
    writeJpeg("9_o.jpg", 32, 32);
    // failWith makes the recording desktop refuse, and the form logs its message after "Error: ".
    desktop_->failWith = "no way to set the wallpaper on this desktop: nothing found";
    form_->ChangeWallpaper("9_o.jpg");
    EXPECT_EQ(form_->logText(), "Error: no way to set the wallpaper on this desktop: nothing found");
    EXPECT_EQ(activeRows(), 0);
}

// The desktop's words arrive in the system's UTF-8; the log line holds them as the program's own text, and
// only a change the desktop took is recorded as what it shows.
TEST_F(ChangeWallpaperTest, OnlyAChangeTheDesktopTookIsRecordedAsShown) {
    writeJpeg("1_o.jpg", 32, 32);
    writeJpeg("2_o.jpg", 32, 32);
    form_->ChangeWallpaper("1_o.jpg");
    EXPECT_EQ(library::ShownWallpaper(folder_), "1_o.jpg.bmp");
    // The two-byte UTF-8 sequence in the path must become the single byte 0xFC. The three-byte
    // character has no Windows-1252 byte and must become '?'.
    desktop_->failWith = "the wallpaper did not take: /home/j\xC3\xBCrgen/2_o.jpg.bmp \xE6\x97\xA5";
    form_->ChangeWallpaper("2_o.jpg");
    // The failed change leaves the recorded shown wallpaper and the active row on the first photo.
    EXPECT_EQ(library::ShownWallpaper(folder_), "1_o.jpg.bmp");
    EXPECT_EQ(form_->logText(), "Error: the wallpaper did not take: /home/j\xFCrgen/2_o.jpg.bmp ?");
    std::string active;
    EXPECT_EQ(activeRows(&active), 1);
    EXPECT_EQ(active, "1_o.jpg");
}

// On a landscape screen the tall photo is passed over. The first click installs wide1, the skip
// installs wide2, and the next click wraps back to wide1.
TEST_F(ChangeWallpaperTest, ChangeWallpaperButtonInstallsTheNextFittingPhotoInTurn) {
    importRow("wide1", 1600, 900);
    importRow("tall", 900, 1600);
    importRow("wide2", 3200, 1800);
    writeJpeg("wide1_o.jpg", 16, 9);
    writeJpeg("wide2_o.jpg", 32, 18);
    writeJpeg("tall_o.jpg", 9, 16);
    form_->bChangeWallpaperClick();
    form_->SkipWallpaper1Click();
    form_->bChangeWallpaperClick();
    EXPECT_EQ(desktop_->paths, (std::vector<std::string>{folder_ + "wide1_o.jpg.bmp", folder_ + "wide2_o.jpg.bmp",
                                                         folder_ + "wide1_o.jpg.bmp"}));
    std::string active;
    EXPECT_EQ(activeRows(&active), 1);
    EXPECT_EQ(active, "wide1_o.jpg");
    EXPECT_TRUE(messages_.messages.empty());
}

// The only photo is portrait while the screen is landscape, so nothing fits.
TEST_F(ChangeWallpaperTest, NoFittingPhotoInstallsNothingAndLogsNothing) {
    importRow("tall", 900, 1600);
    writeJpeg("tall_o.jpg", 9, 16);
    form_->bChangeWallpaperClick();
    EXPECT_TRUE(desktop_->paths.empty());
    EXPECT_EQ(form_->logText(), "");
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(ChangeWallpaperTest, ErrorOfTheWalkReachesAMessageBox) {
    importRow("wide1", 1600, 900);
    // The error of the failed wait must reach the message sink as one Error message, and nothing
    // is installed.
    form_->state().closeMutexes(); // every wait on the table's lock now fails
    form_->bChangeWallpaperClick();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].kind, platform::MessageSink::Kind::Error);
    EXPECT_TRUE(desktop_->paths.empty());
}

} // namespace
