// The clean-up of what killed processes left, with processes of the test's own making: forked children.
#include "library/DataFolderCleanup.h"
#include "library/WallpaperDb.h"

#include "library/JpegToBmp.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::vector<std::string> present(const TempDir& dir, const std::string& pattern) {
    return platform::files::list(dir.path(), pattern);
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
