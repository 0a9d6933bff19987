/*
 * Tests platform::AtomicFile, which writes into a hidden temporary file beside the target and
 * moves it into place only on commit. It also tests writeFileAtomically and temporaryFileWriter,
 * which reads the writing process id back from a temporary file's name. Each test uses a fresh
 * TempDir and checks the folder's listing afterwards, so any temporary file left behind fails the
 * test.
 */
#include "platform/AtomicFile.h"

#include "platform/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

namespace files = platform::files;
using platform::AtomicFile;

std::vector<std::string> entries(const TempDir& dir) {
    return files::list(dir.path(), "*");
}

// Opens the file and writes the whole text, asserting on both steps, so the caller goes on only
// with a file holding that text.
void put(AtomicFile& file, const std::string& text) {
    std::string reason;
    ASSERT_TRUE(file.open(reason)) << reason;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
}

// With Keep, a commit fails when the target already exists. Without a commit, destroying the
// AtomicFile drops the temporary file and leaves the target as it was.
TEST(AtomicFile, TheTargetChangesOnlyOnCommitAndOnlyToTheWholeFile) {
    struct Case {
        const char* name;
        bool targetExists;
        AtomicFile::Existing existing;
        bool commit;
        bool committed;
        const char* targetAfter; // nullptr: no target
    };
    const Case cases[] = {
        {"new file", false, AtomicFile::Existing::Replace, true, true, "new"},
        {"replaced", true, AtomicFile::Existing::Replace, true, true, "new"},
        {"kept: free name", false, AtomicFile::Existing::Keep, true, true, "new"},
        {"kept: name taken", true, AtomicFile::Existing::Keep, true, false, "old"},
        {"abandoned", true, AtomicFile::Existing::Replace, false, false, "old"},
        {"abandoned, no target", false, AtomicFile::Existing::Replace, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.file("photo_o.jpg.bmp");
        if (c.targetExists) {
            writeFile(target, "old");
        }
        {
            AtomicFile file(target);
            put(file, "new");
            // While it is written, the data sits under a hidden name that names this process.
            const auto names = files::list(dir.path(), ".photo_o.jpg.bmp.part-*");
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(dir.file(names[0]), file.temporaryPath());
            EXPECT_EQ(platform::temporaryFileWriter(names[0]), std::optional<long>(::getpid()));
            EXPECT_EQ(files::exists(target) ? readFile(target) : "", c.targetExists ? "old" : "");
            if (c.commit) {
                std::string reason;
                EXPECT_EQ(file.commit(reason, c.existing), c.committed);
                EXPECT_EQ(reason.empty(), c.committed) << reason;
            }
        }
        // Once the AtomicFile is destroyed, the folder holds only the target or nothing, so no
        // temporary file is left in any case.
        EXPECT_EQ(entries(dir),
                  c.targetAfter ? std::vector<std::string>{"photo_o.jpg.bmp"} : std::vector<std::string>{});
        if (c.targetAfter) {
            EXPECT_EQ(readFile(target), c.targetAfter);
        }
    }
}

TEST(AtomicFile, ACommittedFileHasTheUsualPermissions) {
    TempDir dir;
    // A umask of 027 turns the expected 0640 on; the old umask is restored before the mode is
    // read.
    const mode_t saved = ::umask(027);
    AtomicFile file(dir.file("table"));
    put(file, "rows");
    std::string reason;
    EXPECT_TRUE(file.commit(reason)) << reason;
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("table").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, FailuresLeaveNothingBehind) {
    TempDir dir;
    std::string reason;
    // No such folder: nothing to open.
    AtomicFile missing(dir.file("gone/table"));
    EXPECT_FALSE(missing.open(reason));
    EXPECT_NE(reason.find("cannot write in"), std::string::npos) << reason;
    // A folder in the target's place: the move fails and the temporary file goes.
    ASSERT_TRUE(files::createFolderWithParents(dir.file("table")));
    writeFile(dir.file("table/inside"), "x");
    AtomicFile blocked(dir.file("table"));
    put(blocked, "rows");
    EXPECT_FALSE(blocked.commit(reason));
    EXPECT_NE(reason.find("cannot move the file into place"), std::string::npos) << reason;
    // Only the folder remains, since the temporary file was removed when the move failed.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"table"});
    // writeFileAtomically says the same.
    EXPECT_FALSE(platform::writeFileAtomically(dir.file("table"), "rows", reason));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"table"});
}

// temporaryFileWriter accepts only a dot, a name, ".part-", a decimal id, a dash and exactly six
// characters, and returns that id. Any other form, including an id of ten digits, gives nullopt.
TEST(TemporaryFileWriter, ReadsTheProcessOnlyFromTheTemporaryNamesForm) {
    const struct {
        const char* name;
        std::optional<long> writer;
    } cases[] = {
        {".WallpaperDB_093.wdb.part-4242-a1B2c3", 4242},
        {".x.bmp.part-1-zzzzzz", 1},
        {".x.part-1-zzzzz", std::nullopt},           // five characters after the id
        {".x.part-Ab12Cd", std::nullopt},            // an earlier build's download
        {"x.part-4242-a1B2c3", std::nullopt},        // not hidden
        {".x.part--a1B2c3", std::nullopt},           // no id
        {".x.part-12a4-a1B2c3", std::nullopt},       // not a number
        {".part-4242-a1B2c3", std::nullopt},         // no name
        {".x.part-1234567890-a1B2c3", std::nullopt}, // more digits than an id has
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::temporaryFileWriter(c.name), c.writer) << c.name;
    }
}

} // namespace
