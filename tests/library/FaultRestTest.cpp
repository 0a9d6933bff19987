// The service failing in every way the transport can see: each command of the program ends in its log
// line, nothing is thrown past it, and the table keeps its rows through the faults and the save at exit.
#include "FaultCore.h"

#include "library/TableFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using faulttest::CoreOptions;
using faulttest::FaultCore;
using Lines = std::vector<std::string>;

const std::string kSeparator = "------------------------------";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// What the three commands that ask the service write under one fault.
enum class Outcome {
    Error,       // each command: one "Error: " line naming the fault, then the separator
    NothingRead, // the reply is read and holds nothing the readers know: no error, no photos
    Normal,      // the reply is read in full: the photos are imported and listed
};

struct Case {
    const char* name;
    std::vector<std::string> service;
    Outcome outcome;
    std::string errorText; // for Error: part of the error line
    long stallSeconds = 20;
};

TEST(FaultRest, EveryCommandEndsInItsLogLineAndTheTableKeepsItsRows) {
    const Case cases[] = {
        {"server error", {"--fail-status", "500"}, Outcome::Error, " 500 Internal Server Error"},
        {"not found", {"--fail-status", "404"}, Outcome::Error, " 404 Not Found"},
        {"redirect", {"--redirect", "302"}, Outcome::Error, " 302 Found"},
        {"reply cut short", {"--cut-short"}, Outcome::Error, "transfer closed with"},
        // The transport gives up after a second without a byte.
        {"stalled reply", {"--stall", "--stall-seconds", "30"}, Outcome::Error, "no data came for 1 second", 1},
        {"HTML instead of XML", {"--body", "html"}, Outcome::NothingRead, ""},
        {"empty body", {"--body", "empty"}, Outcome::NothingRead, ""},
        {"5 MB replies", {"--rest-padding", "5242880"}, Outcome::Normal, ""},
    };
    const int photos = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreOptions options;
        options.service = c.service;
        options.service.insert(options.service.end(), {"--faults-on", "rest", "--photos", std::to_string(photos)});
        options.stallSeconds = c.stallSeconds;
        FaultCore f(options);
        const auto known = faulttest::knownRows();
        f.start(known);
        const size_t rowsBefore = f.table().rowCount();

        f.core().SaveInteresting();
        const Lines import = f.takeLog();
        f.core().GetInteresting("");
        const Lines list = f.takeLog();
        f.core().ListSizes();
        const Lines sizes = f.takeLog();

        switch (c.outcome) {
        case Outcome::Error:
            for (const Lines& log : {import, list, sizes}) {
                ASSERT_EQ(log.size(), 2u);
                EXPECT_TRUE(startsWith(log[0], "Error: ")) << log[0];
                EXPECT_NE(log[0].find(c.errorText), std::string::npos) << log[0];
                EXPECT_EQ(log[1], kSeparator);
            }
            EXPECT_EQ(f.table().rowCount(), rowsBefore);
            break;
        case Outcome::NothingRead:
            EXPECT_EQ(import, (Lines{"Downloading to " + f.folder(), kSeparator}));
            EXPECT_EQ(list, (Lines{"Page   : 0", "Pages  : 0", "PerPage: 0", "Total  : 0", "ID              - TITLE",
                                   kSeparator}));
            EXPECT_EQ(sizes, Lines{kSeparator});
            EXPECT_EQ(f.table().rowCount(), rowsBefore);
            break;
        case Outcome::Normal:
            ASSERT_EQ(import.size(), 1u + 2 * photos + 1);
            for (int i = 0; i < photos; ++i) {
                EXPECT_EQ(import[2 + 2 * i], "OK.");
            }
            ASSERT_EQ(list.size(), 5u + 2 * photos + 1);
            EXPECT_EQ(list[3], "Total  : " + std::to_string(photos));
            // The fixed photo is not in the catalogue: the service's failure, read from a 5 MB reply.
            ASSERT_EQ(sizes.size(), 2u);
            EXPECT_TRUE(startsWith(sizes[0], "Error: 1=")) << sizes[0];
            EXPECT_EQ(f.table().rowCount(), rowsBefore + photos);
            break;
        }
        EXPECT_TRUE(faulttest::keepsRows(f.table(), known));

        // The program goes on to its normal end: the table is saved whole.
        f.core().shutDown();
        library::WallpaperDataSet saved;
        library::loadTableFile(saved, f.folder() + library::kTableFileName);
        EXPECT_EQ(saved.rowCount(), f.table().rowCount());
        EXPECT_TRUE(faulttest::keepsRows(saved, known));
    }
}

// A reply whose XML stops half way is read as far as it goes: whatever the readers make of it, every
// command ends normally with its separator and the rows already known stay as they were.
TEST(FaultRest, HalfAReplyIsReadAsFarAsItGoes) {
    FaultCore f({{"--body", "truncated", "--faults-on", "rest", "--photos", "6"}});
    const auto known = faulttest::knownRows();
    f.start(known);
    f.core().SaveInteresting();
    f.core().GetInteresting("");
    f.core().ListSizes();
    const Lines log = f.takeLog();
    size_t separators = 0;
    for (const std::string& line : log) {
        separators += line == kSeparator ? 1 : 0;
    }
    EXPECT_EQ(separators, 3u);
    EXPECT_EQ(log.back(), kSeparator);
    EXPECT_TRUE(faulttest::keepsRows(f.table(), known));
    EXPECT_NO_THROW(f.core().shutDown());
}

} // namespace
