// The program's start and exit steps with the table file, as the main window and the command line run them.
#include "library/ProgramCore.h"

#include "LibraryTestUtil.h"
#include "library/WallpaperDb.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using testsupport::readFile;
using testsupport::writeFile;
namespace field = library::field;

namespace {

// Runs of the core with "TEMP", and so the data folder, in a private folder.
class ProgramCoreTest : public ::testing::Test {
protected:
    ProgramCoreTest() { env_.set("TEMP", temp_.path()); }

    std::unique_ptr<library::ProgramCore> start() {
        library::ProgramCore::Options o;
        o.clock = &clock_;
        o.mutexPrefix = prefix_.value;
        o.log = [this](const std::string& line) { log_.push_back(line); };
        auto core = std::make_unique<library::ProgramCore>(std::move(o));
        core->openMutexes();
        return core;
    }

    // What the program makes of "TEMP" (on Windows with a backslash).
    std::string dataFolder() const { return platform::dataFolderFromEnvironment(); }
    std::string tableFile() const { return dataFolder() + library::kTableFileName; }

    testsupport::TempDir temp_;
    testsupport::ScopedEnv env_;
    librarytest::MutexPrefix prefix_;
    platform::SystemClock clock_;
    std::vector<std::string> log_;
};

TEST_F(ProgramCoreTest, LoadsOnlyAnExistingTableFileAndSavesItAtExit) {
    auto first = start();
    library::WallpaperDataSet& table = first->state().table();
    table.setText(table.append(), field::Id, "before");

    // No file yet: the data folder is made and the table left as it is.
    first->openDataFolder();
    EXPECT_EQ(first->state().DataFolder, dataFolder());
    EXPECT_TRUE(platform::files::exists(dataFolder()));
    EXPECT_EQ(table.rowCount(), 1u);
    EXPECT_FALSE(platform::files::exists(tableFile()));

    first->shutDown();
    EXPECT_TRUE(platform::files::isFile(tableFile()));
    first.reset();

    // The next run finds the row again.
    auto next = start();
    next->openDataFolder();
    EXPECT_EQ(next->state().table().rowCount(), 1u);
    EXPECT_TRUE(next->state().table().findById("before"));

    // An unreadable file: the start throws, saying where the file was kept, and the table stays as it was.
    writeFile(tableFile(), "junk");
    try {
        next->openDataFolder();
        ADD_FAILURE() << "an unreadable table file was loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(tableFile() + ".damaged"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(next->state().table().findById("before"));
    EXPECT_FALSE(platform::files::exists(tableFile()));
    EXPECT_EQ(readFile(tableFile() + ".damaged"), "junk");
}

// Text from outside that reaches the log (here a file name in an error) keeps each log line one line.
TEST_F(ProgramCoreTest, ControlCharactersInALogLinePrintAsSpaces) {
    auto core = start();
    core->openDataFolder();
    EXPECT_EQ(library::OneLine(std::string("\x01\x1F ok \x80\xE9", 8)), std::string("   ok \x80\xE9", 8));
    const std::string name = "a title\r\nwith\tbreaks\x7F_o.jpg";
    try {
        writeFile(dataFolder() + name, "not a picture");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "this system's file names cannot hold control characters (Windows)";
    }
    core->ChangeWallpaper(name);
    ASSERT_FALSE(log_.empty());
    for (const std::string& line : log_) {
        EXPECT_EQ(line.find_first_of("\r\n\t\x7F"), std::string::npos) << line;
    }
    EXPECT_NE(log_[0].find("a title  with breaks _o.jpg"), std::string::npos) << log_[0];
}

} // namespace
