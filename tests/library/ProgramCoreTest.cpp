// The program's start and exit steps with the table file, as the main window and the command line run them.
#include "library/ProgramCore.h"

#include "LibraryTestUtil.h"
#include "library/WallpaperDb.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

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
        o.log = [](const std::string&) {};
        auto core = std::make_unique<library::ProgramCore>(std::move(o));
        core->openMutexes();
        return core;
    }

    std::string dataFolder() const { return temp_.path() + "Muralto/"; }
    std::string tableFile() const { return dataFolder() + library::kTableFileName; }

    testsupport::TempDir temp_;
    testsupport::ScopedEnv env_;
    librarytest::MutexPrefix prefix_;
    platform::SystemClock clock_;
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

} // namespace
