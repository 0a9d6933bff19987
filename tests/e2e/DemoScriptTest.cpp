// The offline demo as a newcomer runs it on a machine without a display: scripts/run starts the simulator,
// an X server and the program, which saves a picture of its preview window and exits.
#include "Desktop.h"
#include "library/TableFile.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

const QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);

// Where each slot's thumbnail sits in the window, by slot number - 1; each is 100 x 80.
const QPoint kSlotPlaces[21] = {
    {12, 29},   {124, 29},  {236, 29},  {12, 125},  {124, 125}, {236, 125}, {12, 221},
    {124, 221}, {236, 221}, {12, 317},  {124, 317}, {236, 317}, {12, 415},  {124, 415},
    {236, 415}, {349, 274}, {464, 274}, {576, 274}, {349, 372}, {464, 372}, {576, 372},
};
TEST(DemoScript, WithoutADisplayItSavesThePreviewWindowWithItsFirstPage) {
    e2e::User user;
    const std::string data = user.file("demo data");
    QProcessEnvironment env = user.environment(""); // no display: the script starts its own
    env.insert("MURALTO_BUILD_DIR", MURALTO_BUILD_DIR);
    // The script configures the build it is given; keep its type as it is.
    if (!QString(MURALTO_BUILD_TYPE).isEmpty()) {
        env.insert("CMAKE_BUILD_TYPE", MURALTO_BUILD_TYPE);
    }

    e2e::Child script(QStringLiteral(MURALTO_SOURCE_DIR "/scripts/run"), {"--data", QString::fromStdString(data)}, env);
    ASSERT_TRUE(script.started());
    const int status = script.wait(100000);
    const std::string output = script.output();
    ASSERT_EQ(status, 0) << output;
    const std::string shotPath = data + "/muralto-demo.png";
    EXPECT_NE(output.find("screenshot of the preview window: " + shotPath), std::string::npos) << output;

    QImage shot(QString::fromStdString(shotPath));
    ASSERT_FALSE(shot.isNull()) << "no picture at " << shotPath << "\n" << output;
    shot = shot.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(693, 509));
    for (int slot = 1; slot <= 21; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const QRect cell(kSlotPlaces[slot - 1], QSize(100, 80));
        int pictureLike = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                pictureLike += c != kSilver && c != kWhite ? 1 : 0;
            }
        }
        // The simulator's awkward photos are listed further on: every slot of the first page has its thumbnail.
        EXPECT_GT(pictureLike, 100 * 80 * 9 / 10) << "a thumbnail fills its slot";
    }

    // The script stopped what it started (the simulator, the X server) before it ended.
    EXPECT_TRUE(e2e::waitUntil([&] { return !script.groupAlive(); }, 3000)) << "processes of the demo outlived it";
    // The program ended normally: its table saved with the page's photos.
    library::WallpaperDataSet table;
    ASSERT_NO_THROW(library::loadTableFile(table, data + "/Muralto/WallpaperDB_093.wdb"));
    // The first page: the two plain photos before the awkward ones, then the plain ones after them.
    EXPECT_TRUE(table.findById("52000000001").has_value());
    EXPECT_TRUE(table.findById("52000000032").has_value());
    EXPECT_FALSE(table.findById("52000000003").has_value()) << "the awkward photos are further on";
    EXPECT_FALSE(table.findById("52000000033").has_value()) << "only the first page was loaded";
}

} // namespace
