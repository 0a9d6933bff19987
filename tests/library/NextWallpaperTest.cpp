// The next-wallpaper choice: the fit test and the walk in `dates` order with its stamps.
#include "library/NextWallpaper.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "support/FixedClock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using library::field::date_shown;

struct FitCase {
    int w, h;
    int screenW, screenH;
    bool fits;
};

TEST(FitsScreen, ComparesShapesWithBothBoundsIncluded) {
    const FitCase cases[] = {
        {1600, 1200, 1024, 768, true},   // same shape
        {1600, 1200, 1280, 1024, true},  // 1.25 within [1.1333, 1.5333]
        {1600, 1200, 1920, 1080, false}, // 1.7778 beyond 1.5333
        {1000, 1000, 900, 1000, true},   // square photo, s = 0.9
        {1000, 1000, 1100, 1000, true},  // s = 1.1
        {1000, 1000, 800, 1000, false},  // s = 0.8
        {1000, 1000, 1200, 1000, false}, // s = 1.2
        {100, 100, 85, 100, true},       // r * 0.85 == s exactly
        {100, 100, 115, 100, true},      // r * 1.15 == s exactly
        {1920, 0, 1920, 1080, false},    // no height: no ratio
        {0, 0, 1920, 1080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(c.screenW) + "x" +
                     std::to_string(c.screenH));
        EXPECT_EQ(library::FitsScreen(c.w, c.h, double(c.screenW) / double(c.screenH)), c.fits);
    }
}

TEST(IsBareFileName, RefusesAnythingThatLeavesTheFolder) {
    EXPECT_TRUE(library::IsBareFileName("123_o.jpg"));
    for (const char* bad : {"", ".", "..", "../x_o.jpg", "a/b_o.jpg", "/etc/passwd", "..\\x_o.jpg", "a\\b_o.jpg",
                            "C:x_o.jpg", "C:\\Windows\\win.ini"}) {
        EXPECT_FALSE(library::IsBareFileName(bad)) << bad;
    }
}

class ChooseNextWallpaperTest : public ::testing::Test {
protected:
    ChooseNextWallpaperTest()
        : state_("MURALTO_TEST_" + std::to_string(QCoreApplication::applicationPid()) + "_next_") {
        state_.openMutexes();
        state_.DataFolder = folder_.path();
    }

    // Appends an imported row with its file in the data folder; its import time grows with every call so the
    // order is the call order.
    void addRow(const std::string& id, int w, int h, const std::string& filename) {
        if (!filename.empty()) {
            testsupport::writeFile(folder_.file(filename), "a photo");
        }
        library::ImportedRow r;
        r.id = id;
        r.width = w;
        r.height = h;
        r.filename = filename;
        r.dateImported = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(++imports_);
        library::AppendImportedRow(state_, r);
    }

    std::string next() {
        clock_.advanceSeconds(60);
        return library::ChooseNextWallpaper(
            state_, [this] { return screen_; }, clock_);
    }

    bool stamped(const std::string& id) {
        auto row = state_.table().findById(id);
        return row && !state_.table().isBlank(*row, date_shown);
    }

    testsupport::TempDir folder_;
    library::AppState state_;
    testsupport::FixedClock clock_{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    std::pair<int, int> screen_{1920, 1080};
    int imports_ = 0;
};

TEST_F(ChooseNextWallpaperTest, RotatesThroughFittingRowsOldestFirstAndStartsOver) {
    addRow("a", 1600, 900, "a_o.jpg");
    addRow("tall", 900, 1600, "tall_o.jpg"); // never fits a wide screen
    addRow("b", 1920, 1080, "b_o.jpg");
    addRow("c", 3200, 1800, "c_o.jpg");
    EXPECT_EQ(next(), "a_o.jpg");
    EXPECT_EQ(next(), "b_o.jpg");
    EXPECT_EQ(next(), "c_o.jpg");
    EXPECT_EQ(next(), "a_o.jpg");
    EXPECT_FALSE(stamped("tall"));
}

TEST_F(ChooseNextWallpaperTest, FittingRowWithoutFileNameIsStampedAndPassedOver) {
    library::SetPhotoField(state_, "touched", "width", "1920"); // a row the preview window made
    library::SetPhotoField(state_, "touched", "height", "1080");
    addRow("a", 1600, 900, "a_o.jpg");
    EXPECT_EQ(next(), "a_o.jpg");
    EXPECT_TRUE(stamped("touched"));
    EXPECT_TRUE(stamped("a"));
}

TEST_F(ChooseNextWallpaperTest, FittingRowWhoseFileIsGoneIsStampedAndPassedOver) {
    addRow("trimmed", 1920, 1080, "trimmed_o.jpg");
    addRow("a", 1600, 900, "a_o.jpg");
    ASSERT_TRUE(platform::files::remove(folder_.file("trimmed_o.jpg"))); // the exit trim took it
    EXPECT_EQ(next(), "a_o.jpg");
    EXPECT_TRUE(stamped("trimmed"));
    EXPECT_EQ(next(), "a_o.jpg"); // and it never comes back while its file is gone
}

TEST_F(ChooseNextWallpaperTest, NoFittingRowChoosesNothingAndStampsNothing) {
    addRow("tall", 900, 1600, "tall_o.jpg");
    library::SetPhotoField(state_, "blank", "OwnerRealName", "x"); // width and height blank
    EXPECT_EQ(next(), "");
    EXPECT_FALSE(stamped("tall"));
    EXPECT_FALSE(stamped("blank"));
}

TEST_F(ChooseNextWallpaperTest, ScreenIsAskedForEveryRow) {
    addRow("a", 900, 1600, "a_o.jpg");
    addRow("b", 900, 1600, "b_o.jpg");
    int asked = 0;
    auto chosen = library::ChooseNextWallpaper(
        state_,
        [&] {
            ++asked;
            return asked == 1 ? std::pair{1920, 1080} : std::pair{1080, 1920}; // the screen turned
        },
        clock_);
    EXPECT_EQ(chosen, "b_o.jpg");
    EXPECT_EQ(asked, 2);
}

} // namespace
