// `muralto import` and `muralto next` on a bare X server: the program asks the display for its size, picks
// a stored photo of the screen's shape and the X11 fallback puts it on the root window.
#include "Desktop.h"
#include "library/TableFile.h"
#include "support/PhotoService.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

// The share of points of a grid over the screen where the screen shows the photo as the fallback lays
// it out: scaled to cover the screen, keeping its shape, centred, the overhang cut off.
double shareShowing(const QImage& screen, const QImage& photo) {
    const double scale = std::max(double(kScreenWidth) / photo.width(), double(kScreenHeight) / photo.height());
    const double offsetX = (photo.width() * scale - kScreenWidth) / 2;
    const double offsetY = (photo.height() * scale - kScreenHeight) / 2;
    constexpr int kColumns = 32, kRows = 18;
    int same = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int x = (2 * column + 1) * kScreenWidth / (2 * kColumns);
            const int y = (2 * row + 1) * kScreenHeight / (2 * kRows);
            const int px = std::min(photo.width() - 1, int((x + offsetX) / scale));
            const int py = std::min(photo.height() - 1, int((y + offsetY) / scale));
            same += e2e::closeColours(screen.pixel(x, y), photo.pixel(px, py), 40) ? 1 : 0;
        }
    }
    return double(same) / (kColumns * kRows);
}

// The file name of the active row, or "" when none is active.
std::string activeFile(const std::string& tablePath) {
    library::WallpaperDataSet table;
    library::loadTableFile(table, tablePath);
    for (auto row : table.rowsInOrder()) {
        if (table.intValue(row, library::field::isActive) == 1) {
            return table.text(row, library::field::filename);
        }
    }
    return {};
}

TEST(NextWallpaper, TheRootWindowShowsEachInstalledPhotoInTurn) {
    e2e::XServer x(kScreenWidth, kScreenHeight);
    ASSERT_FALSE(x.display().empty());
    // Eight photos: the ninth has no sizes, which ends an import. Two of the eight are of a wide shape.
    testsupport::PhotoService service({"--photos", "8"});
    e2e::User user;
    QProcessEnvironment env = user.environment(x.display());
    env.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(service.baseUrl()));
    env.insert("MURALTO_IMAGE_HOST", QString::fromStdString(service.baseUrl()));

    const auto muralto = [&](const QString& command) {
        e2e::Child program(QStringLiteral(MURALTO_BIN), {command}, env);
        const int status = program.wait(60000);
        EXPECT_EQ(status, 0) << command.toStdString() << ": " << program.output();
        return status;
    };
    ASSERT_EQ(muralto("import"), 0);

    QImage screens[2], bitmaps[2];
    std::string installed[2];
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(testing::Message() << "next, turn " << turn + 1);
        ASSERT_EQ(muralto("next"), 0);
        ASSERT_NO_THROW(installed[turn] = activeFile(user.tableFile()));
        ASSERT_FALSE(installed[turn].empty()) << "no photo fits a 1920 x 1080 screen";
        bitmaps[turn].load(QString::fromStdString(user.dataFolder() + installed[turn] + ".bmp"));
        const QImage& bitmap = bitmaps[turn];
        ASSERT_FALSE(bitmap.isNull()) << "the active photo's bitmap is gone: " << installed[turn];
        // Only a wide photo suits the screen's shape.
        const double ratio = double(bitmap.width()) / bitmap.height();
        EXPECT_GE(ratio * 1.15, double(kScreenWidth) / kScreenHeight);
        EXPECT_LE(ratio * 0.85, double(kScreenWidth) / kScreenHeight);

        screens[turn] = e2e::grabRoot(env);
        ASSERT_EQ(screens[turn].size(), QSize(kScreenWidth, kScreenHeight));
        EXPECT_GT(shareShowing(screens[turn], bitmap), 0.9);
    }
    EXPECT_NE(installed[0], installed[1]);
    EXPECT_LT(shareShowing(screens[1], bitmaps[0]), 0.5) << "the first photo is still on the screen";
}

} // namespace
