#include "library/DataFolderCleanup.h"
#include "library/WallpaperDb.h"

#include "library/JpegToBmp.h"
#include "library/NextWallpaper.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_EQ(::mkdir(dir.file("a_t.jpg").c_str(), 0700), 0);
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
    ASSERT_EQ(::mkdir(dir.file("folder.bmp").c_str(), 0700), 0);

    library::CleanupDataFolder(dir.path(), "p1_o.jpg");
    EXPECT_EQ(present(dir, "*"), (std::vector<std::string>{"notes.txt", "p1_o.jpg", "p1_o.jpg.BMP", "p1_o.jpg.bmp"}));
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

// A process id that no process has now: a child that has ended and been waited for.
pid_t endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(RemoveAbandonedFiles, RemovesOnlyLeftoversOfEndedProcessesAndStaleDownloads) {
    struct Entry {
        std::string name;
        long ageSeconds;
        bool kept;
    };
    const std::string table = std::string(".") + library::kTableFileName + ".part-";
    const std::string ended = std::to_string(endedProcessId());
    const long day = 24 * 60 * 60;
    const Entry entries[] = {
        {table + ended + "-a1B2c3", 60, false},                          // a killed save
        {table + std::to_string(::getpid()) + "-a1B2c3", 2 * day, true}, // this process is saving
        {".52000000005_o.jpg.bmp.part-" + std::to_string(::getppid()) + "-Qw12er", 2 * day, true}, // another copy
        {".52000000005_o.jpg.bmp.part-" + ended + "-Qw12er", 60, false}, // a killed conversion
        {".52000000006_o.jpg.part-" + ended + "-Zz9Yy8", 60, false},     // a killed download
        {".52000000001_o.jpg.part-Ab12Cd", 2 * day, false}, // an earlier build's download, untouched for a day
        {".52000000002_o.jpg.part-Xy34Zw", 60, true},       // ... which may still be writing it
        {".52000000007_o.jpg.part-12ab-a1B2c3", 60, true},  // names no process
        {library::kTableFileName, 2 * day, true},
        {"52000000003_o.jpg", 2 * day, true},
        {"52000000004_o.jpg.part-" + ended + "-Ab12Cd", 2 * day, true}, // not hidden: not a temporary file
    };
    TempDir dir;
    const time_t now = ::time(nullptr);
    for (const Entry& e : entries) {
        writeFile(dir.file(e.name), "x");
        const struct timespec times[2] = {{now - e.ageSeconds, 0}, {now - e.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(e.name).c_str(), times, 0), 0) << e.name;
    }
    library::RemoveAbandonedFiles(dir.path());
    for (const Entry& e : entries) {
        EXPECT_EQ(platform::files::exists(dir.file(e.name)), e.kept) << e.name;
    }
}

// A conversion killed half-way (its photo arrives through a pipe that stops mid-file) leaves its temporary
// bitmap behind; the clean-up removes it once the process is gone, and nothing else.
TEST(RemoveAbandonedFiles, ClearsWhatAConversionKilledHalfWayLeft) {
    TempDir dir;
    const std::string photo = dir.file("52000000001_o.jpg");
    ASSERT_EQ(::mkfifo(photo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            library::ConvertJpegToBmp(photo);
        } catch (...) {
        }
        ::_exit(0);
    }
    const std::string bytes = testsupport::readFile(MURALTO_TEST_DATA "/jpeg/baseline-420.jpg");
    const int fifo = ::open(photo.c_str(), O_WRONLY); // returns once the conversion has opened the photo
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
    std::vector<std::string> partial;
    for (int i = 0; i < 1000 && partial.empty(); ++i) {
        ::usleep(10000);
        partial = present(dir, ".*.part-*");
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(fifo);
    ASSERT_EQ(partial.size(), 1u) << "the conversion never began writing its bitmap";
    EXPECT_EQ(platform::temporaryFileWriter(partial[0]), std::optional<long>(child));
    EXPECT_EQ(partial[0].rfind(".52000000001_o.jpg.bmp.part-", 0), 0u) << partial[0];

    library::RemoveAbandonedFiles(dir.path());
    EXPECT_EQ(present(dir, "*"), std::vector<std::string>{"52000000001_o.jpg"});
}

} // namespace
