#include "library/DataFolderCleanup.h"
#include "library/WallpaperDb.h"

#include "library/JpegToBmp.h"
#include "library/NextWallpaper.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Names whose case alternates ("f0000", "F0001", ...): sorted without regard to case they come in
// number order, sorted by bytes every upper-case name would come first.
std::vector<std::string> makeFiles(const TempDir& dir, int count, const std::string& suffix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%04d", i % 2 ? 'F' : 'f', i);
        names.push_back(buf + suffix);
        writeFile(dir.file(names.back()), "x");
    }
    return names;
}

std::vector<std::string> present(const TempDir& dir, const std::string& pattern) {
    return platform::files::list(dir.path(), pattern);
}

TEST(TrimFiles, DeletesTheSurplusThatSortsFirstIgnoringCase) {
    struct Case {
        int files;
        size_t limit;
        int deleted;
    };
    const Case cases[] = {{35, 30, 5}, {31, 30, 1}, {30, 30, 0}, {3, 30, 0}, {0, 30, 0}, {4, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, limit " + std::to_string(c.limit));
        TempDir dir;
        auto names = makeFiles(dir, c.files, "_o.jpg");
        writeFile(dir.file("a_m.jpg"), "other kind");
        writeFile(dir.file("b_o.jpeg"), "other kind");

        library::TrimFiles(dir.path(), "*_o.jpg", c.limit);
        std::vector<std::string> expected(names.begin() + c.deleted, names.end());
        EXPECT_EQ(present(dir, "*_o.jpg"), expected);
        EXPECT_EQ(present(dir, "*_m.jpg").size(), 1u);
        EXPECT_TRUE(platform::files::exists(dir.file("b_o.jpeg")));
    }
}

TEST(TrimFiles, AnUndeletableEntryStillCountsTowardsTheLimit) {
    TempDir dir;
    auto names = makeFiles(dir, 3, "_t.jpg");
    // A folder that is not empty cannot be deleted; it sorts first and takes one of the two deletions.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("a_t.jpg")));
    writeFile(dir.file("a_t.jpg/inside"), "x");
    library::TrimFiles(dir.path(), "*_t.jpg", 2);
    EXPECT_EQ(present(dir, "*_t.jpg"), (std::vector<std::string>{"a_t.jpg", names[1], names[2]}));
}

TEST(CleanupDataFolder, KeepsOnlyTheActiveBitmap) {
    TempDir dir;
    for (const char* name :
         {"p1_o.jpg.bmp", "P1_o.jpg.bmp", "p2_o.jpg.bmp", "other.bmp", "p1_o.jpg.BMP", "p1_o.jpg", "notes.txt"}) {
        writeFile(dir.file(name), "x");
    }
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.bmp")));

    // Where names differ in letter case only, Windows keeps one file of the first name.
    std::vector<std::string> kept;
    for (const std::string& name : present(dir, "*")) {
        if (name == "notes.txt" || name == "p1_o.jpg" || name == "p1_o.jpg.BMP" || name == "p1_o.jpg.bmp") {
            kept.push_back(name);
        }
    }
    ASSERT_GE(kept.size(), 3u);

    library::CleanupDataFolder(dir.path(), "p1_o.jpg");
    EXPECT_EQ(present(dir, "*"), kept);
}

// The bitmap the desktop was last seen to take outlives the clean-up beside the active one, whatever the
// table says; a record that names something outside the folder spares nothing.
TEST(CleanupDataFolder, KeepsTheBitmapTheDesktopShows) {
    struct Case {
        const char* record; // nullptr: no record
        const char* active;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"b_o.jpg.bmp", "a_o.jpg", {"a_o.jpg.bmp", "b_o.jpg.bmp"}},
        {"b_o.jpg.bmp", "", {"b_o.jpg.bmp"}},
        {"a_o.jpg.bmp", "a_o.jpg", {"a_o.jpg.bmp"}},
        {nullptr, "a_o.jpg", {"a_o.jpg.bmp"}},
        {"../b_o.jpg.bmp", "", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record ? c.record : "(no record)");
        TempDir dir;
        for (const char* name : {"a_o.jpg.bmp", "b_o.jpg.bmp", "c_o.jpg.bmp"}) {
            writeFile(dir.file(name), "x");
        }
        if (c.record) {
            library::RecordShownWallpaper(dir.path(), c.record);
            EXPECT_EQ(library::ShownWallpaper(dir.path()), library::IsBareFileName(c.record) ? c.record : "");
        }
        library::CleanupDataFolder(dir.path(), c.active);
        EXPECT_EQ(present(dir, "*.bmp"), c.kept);
        EXPECT_EQ(platform::files::isFile(dir.file(library::kShownWallpaperFile)), c.record != nullptr);
    }
}

TEST(CleanupDataFolder, WithNoActiveWallpaperEveryBitmapGoes) {
    TempDir dir;
    for (const char* name : {"a_o.jpg.bmp", "b.bmp", "a_o.jpg"}) {
        writeFile(dir.file(name), "x");
    }
    library::CleanupDataFolder(dir.path(), "");
    EXPECT_EQ(present(dir, "*"), std::vector<std::string>{"a_o.jpg"});
}

TEST(CleanupDataFolder, TrimsEachImageKindToItsLimit) {
    TempDir dir;
    auto large = makeFiles(dir, 33, "_o.jpg");
    auto medium = makeFiles(dir, 52, "_m.jpg");
    auto thumbs = makeFiles(dir, 1501, "_t.jpg");
    writeFile(dir.file(large[0] + ".bmp"), "active bitmap");

    // The active wallpaper's large image is not protected by the trimming; its bitmap is.
    library::CleanupDataFolder(dir.path(), large[0]);
    EXPECT_EQ(present(dir, "*_o.jpg"), std::vector<std::string>(large.begin() + 3, large.end()));
    EXPECT_EQ(present(dir, "*_m.jpg"), std::vector<std::string>(medium.begin() + 2, medium.end()));
    EXPECT_EQ(present(dir, "*_t.jpg"), std::vector<std::string>(thumbs.begin() + 1, thumbs.end()));
    EXPECT_TRUE(platform::files::isFile(dir.file(large[0] + ".bmp")));
}

} // namespace
