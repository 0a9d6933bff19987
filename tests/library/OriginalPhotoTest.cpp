// A photo's row agrees with its original as it will be installed: a photo stored on its side with an Exif
// orientation is listed by the service in its stored shape, while its wallpaper is turned; the walk's fit
// test must see the turned shape.
#include "library/OriginalPhoto.h"

#include "FaultCore.h"
#include "LibraryTestUtil.h"
#include "library/WallpaperDb.h"
#include "service/Flickr.h"
#include "service/FlickrPhotoList.h"
#include "support/JpegTestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace field = library::field;
using testsupport::TempDir;
using testsupport::jpeg::JpegShape;
using testsupport::jpeg::writeJpeg;

namespace {

// A 37 x 21 picture stored with this Exif orientation (0: no Exif segment).
std::string storedPhoto(const TempDir& dir, int orientation) {
    JpegShape shape;
    shape.width = 37;
    shape.height = 21;
    shape.exifOrientation = orientation;
    const std::string path = dir.file("photo" + std::to_string(orientation) + "_o.jpg");
    writeJpeg(path, shape);
    return path;
}

TEST(InstalledPictureSize, IsTheStoredSizeTurnedAsTheOrientationSays) {
    TempDir dir;
    for (int orientation = 0; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::optional<library::PictureSize> size = library::InstalledPictureSize(storedPhoto(dir, orientation));
        ASSERT_TRUE(size);
        const bool turned = orientation >= 5;
        EXPECT_EQ(size->width, turned ? 21 : 37);
        EXPECT_EQ(size->height, turned ? 37 : 21);
    }
    testsupport::writeFile(dir.file("text_o.jpg"), "not a picture");
    EXPECT_FALSE(library::InstalledPictureSize(dir.file("text_o.jpg")));
    EXPECT_FALSE(library::InstalledPictureSize(dir.file("missing_o.jpg")));
}

class ReconcilePhotoSizeTest : public ::testing::Test {
protected:
    ReconcilePhotoSizeTest() : state_(prefix_.value) { state_.openMutexes(); }

    std::optional<std::pair<std::int32_t, std::int32_t>> sizeOf(const std::string& id) {
        const auto row = state_.table().findById(id);
        if (!row || state_.table().isBlank(*row, field::width) || state_.table().isBlank(*row, field::height)) {
            return std::nullopt;
        }
        return std::make_pair(state_.table().intValue(*row, field::width),
                              state_.table().intValue(*row, field::height));
    }

    TempDir dir_;
    librarytest::MutexPrefix prefix_;
    library::AppState state_;
};

TEST_F(ReconcilePhotoSizeTest, CorrectsOnlyARowWhoseSizeDisagreesWithTheInstalledPicture) {
    using Size = std::optional<std::pair<std::int32_t, std::int32_t>>;
    const std::string turned = storedPhoto(dir_, 6);
    const std::string upright = storedPhoto(dir_, 1);
    testsupport::writeFile(dir_.file("text_o.jpg"), "not a picture");
    struct Case {
        const char* name;
        Size row; // nothing: a row without width and height, as the preview adds it
        std::string file;
        bool changed;
        Size after;
    };
    const Case cases[] = {
        {"listed as stored, installed turned", std::make_pair(37, 21), turned, true, std::make_pair(21, 37)},
        {"already the installed shape", std::make_pair(21, 37), turned, false, std::make_pair(21, 37)},
        {"upright and listed so", std::make_pair(37, 21), upright, false, std::make_pair(37, 21)},
        {"a size list of another size", std::make_pair(1600, 1200), upright, true, std::make_pair(37, 21)},
        {"no size in the row", std::nullopt, turned, false, std::nullopt},
        {"not a picture", std::make_pair(37, 21), dir_.file("text_o.jpg"), false, std::make_pair(37, 21)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "4200000000" + std::to_string(++n);
        if (c.row) {
            library::ImportedRow row;
            row.id = id;
            row.width = c.row->first;
            row.height = c.row->second;
            library::AppendImportedRow(state_, row);
        } else {
            library::SetPhotoField(state_, id, "filename", id + "_o.jpg");
        }
        EXPECT_EQ(library::ReconcilePhotoSize(state_, id, c.file), c.changed);
        EXPECT_EQ(sizeOf(id), c.after);
    }
    // A photo without a row gets none.
    const size_t rows = state_.table().rowCount();
    EXPECT_FALSE(library::ReconcilePhotoSize(state_, "43000000001", turned));
    EXPECT_EQ(state_.table().rowCount(), rows);
}

// The import fetches the originals from the simulator: the landscape photo keeps the size the service lists,
// the photo stored on its side gets its turned shape, and the walk chooses it for a portrait screen, where
// the service's size list alone would have it fit no screen of that shape.
TEST(OriginalPhoto, AnImportedTurnedPhotoIsChosenForAPortraitScreen) {
    // Every original 1600 x 1200 as stored: only the turned one is portrait once installed.
    faulttest::CoreOptions options;
    options.service = {"--photos", "21", "--original-size", "1600x1200"};
    options.screen = {1200, 1600};
    faulttest::FaultCore f(options);
    f.start({});
    const std::string landscape = testsupport::photoIdAt(0);
    const std::string turned = testsupport::photoIdOf(testsupport::Quirk::TurnedOriginal);

    auto client = f.core().GetFlickr();
    auto list = client->InterestingnessGetList("", "", 21, 1);
    std::vector<std::unique_ptr<TFlickrPhoto>>& photos = list->Items;
    photos.erase(std::remove_if(photos.begin(), photos.end(),
                                [&](const auto& p) { return p->Id != landscape && p->Id != turned; }),
                 photos.end());
    ASSERT_EQ(list->Count(), 2);
    f.core().ImportPhotos(*list);

    library::WallpaperDataSet& table = f.table();
    const auto sizeOf = [&](const std::string& id) {
        const auto row = table.findById(id);
        return row ? std::make_pair(table.intValue(*row, field::width), table.intValue(*row, field::height))
                   : std::make_pair(-1, -1);
    };
    EXPECT_EQ(sizeOf(landscape), std::make_pair(1600, 1200));
    EXPECT_EQ(sizeOf(turned), std::make_pair(1200, 1600));

    f.core().NextWallpaper();
    ASSERT_EQ(f.desktop().paths.size(), 1u);
    EXPECT_EQ(f.desktop().paths[0], f.folder() + turned + "_o.jpg.bmp");
    const auto bitmap = testsupport::jpeg::readBitmap(testsupport::readFile(f.desktop().paths[0]));
    EXPECT_EQ(std::make_pair(bitmap.width, bitmap.height), std::make_pair(1200, 1600));
    for (const std::string& line : f.takeLog()) {
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    }
}

} // namespace
