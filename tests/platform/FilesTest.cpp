/*
 * Checks the platform::files helpers against real temporary folders: case-sensitive wildcard
 * matching, listing a folder's matching entries in a name order that ignores case, copying a file
 * only onto a free name, and creating a folder with all its parents. Listing also serves as the
 * check that a copy leaves no temporary file behind. The ListTest fixture builds a new folder of
 * files for each of its tests.
 */
#include "platform/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace files = platform::files;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The table pins down the rules: "*" may match nothing, so it matches ""; "?" needs exactly one
// character, so it fails on ""; an empty pattern matches only an empty name; and "*.*" needs a dot
// somewhere in the name.
TEST(WildcardMatch, StarsAndQuestionMarksWithCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything.jpg", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"?", "a", true},
        {"*_t.jpg", "123_t.jpg", true},
        {"*_t.jpg", "123_t.jpg.bmp", false},
        {"*_t.jpg", "123_T.JPG", false},
        {"*ab", "aab", true},     // the "*" has to give back a character
        {"a*b*c", "abxbc", true}, // and retry after a false start
        {"a*b*c", "abxbd", false},
        {"??_o.jpg", "12_o.jpg", true},
        {"??_o.jpg", "123_o.jpg", false},
        {"*.*", "noextension", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
    }
}

// The folder named dir_t.jpg and the dot-prefixed file are here to show that listing returns
// folders and hidden names as well as plain files.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"beta_t.jpg", "Alpha_t.jpg", "alpha_m.jpg", ".hidden_t.jpg", "GAMMA_T.JPG", "x.txt"}) {
            writeFile(dir_.file(name), "x");
        }
        ::mkdir(dir_.file("dir_t.jpg").c_str(), 0700);
    }
    TempDir dir_;
};

// ".hidden_t.jpg" sorts first because '.' comes before letters, and "alpha_m.jpg" precedes
// "Alpha_t.jpg" because m < t once case is ignored. "*_t.jpg" leaves out GAMMA_T.JPG because the
// match itself is case-sensitive.
TEST_F(ListTest, MatchesPatternAndSortsByNameIgnoringCase) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"*", {".hidden_t.jpg", "alpha_m.jpg", "Alpha_t.jpg", "beta_t.jpg", "dir_t.jpg", "GAMMA_T.JPG", "x.txt"}},
        {"*_t.jpg", {".hidden_t.jpg", "Alpha_t.jpg", "beta_t.jpg", "dir_t.jpg"}},
        {"?lpha*", {"alpha_m.jpg", "Alpha_t.jpg"}},
        {"*.txt", {"x.txt"}},
        {"nothing*", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::list(dir_.path(), c.pattern), c.expected) << c.pattern;
    }
}

// Names that are equal apart from case still get a fixed order: here "ALPHA_M.JPG" comes before
// "alpha_m.jpg", which matches byte order, since 'A' < 'a'.
TEST_F(ListTest, NamesDifferingOnlyInCaseKeepAFixedOrder) {
    writeFile(dir_.file("ALPHA_M.JPG"), "x");
    EXPECT_EQ(files::list(dir_.path(), "?LPHA_M*"), (std::vector<std::string>{"ALPHA_M.JPG"}));
    // "*_?.*" needs an underscore, then one character, then a dot, so x.txt is the only name left
    // out.
    EXPECT_EQ(files::list(dir_.path(), "*_?.*"),
              (std::vector<std::string>{".hidden_t.jpg", "ALPHA_M.JPG", "alpha_m.jpg", "Alpha_t.jpg", "beta_t.jpg",
                                        "dir_t.jpg", "GAMMA_T.JPG"}));
}

TEST(List, MissingFolderListsNothing) {
    TempDir dir;
    EXPECT_TRUE(files::list(dir.file("missing"), "*").empty());
}

TEST(CopyNoOverwrite, CopiesOnlyOntoAFreeName) {
    // Because 7 is odd, i * 7 taken modulo 256 cycles through every byte value, including zero, so
    // the copy must treat the data as binary.
    std::string big;
    for (int i = 0; i < 200000; ++i) {
        big.push_back(static_cast<char>(i * 7));
    }
    struct Case {
        const char* label;
        std::optional<std::string> source; // empty: no source file
        std::optional<std::string> target; // what is at the target before, if anything
        const char* targetFolder;          // the target's folder below the temporary folder
        bool copied;
    };
    const Case cases[] = {
        {"binary file larger than one buffer", big, std::nullopt, "", true},
        {"empty file", std::string(), std::nullopt, "", true},
        {"target exists", std::string("new"), std::string("old"), "", false},
        {"target exists and is empty", std::string("new"), std::string(), "", false},
        {"missing source", std::nullopt, std::nullopt, "", false},
        {"missing target folder", std::string("new"), std::nullopt, "missing/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string source = dir.file("source.jpg");
        // For the missing-folder case, the target lies in a subfolder that is never created, so
        // the copy has no folder to write into.
        std::string target = dir.file(std::string(c.targetFolder) + "target.jpg");
        if (c.source) {
            writeFile(source, *c.source);
        }
        if (c.target) {
            writeFile(target, *c.target);
        }

        EXPECT_EQ(files::copyNoOverwrite(source, target), c.copied);

        if (c.copied) {
            EXPECT_EQ(readFile(target), *c.source);
        } else if (c.target) {
            EXPECT_EQ(readFile(target), *c.target) << "the existing target was changed";
        } else {
            EXPECT_FALSE(files::exists(target));
        }
        // Neither success nor failure leaves the temporary copy behind.
        std::vector<std::string> expected;
        if (c.source) {
            expected.push_back("source.jpg");
        }
        // Any other leftover name containing a dot would make the "*.*" listing below differ from
        // this list.
        if (c.copied || c.target) {
            expected.push_back("target.jpg");
        }
        EXPECT_EQ(files::list(dir.path(), "*.*"), expected);
    }
}

TEST(CreateFolderWithParents, CreatesEveryMissingLevelAndAcceptsAnExistingOne) {
    TempDir dir;
    std::string deep = dir.file("a/b/c/");
    EXPECT_TRUE(files::createFolderWithParents(deep));
    EXPECT_TRUE(files::exists(deep));
    writeFile(deep + "kept.txt", "kept");
    // A second call on a folder that already exists still succeeds and keeps what is inside it.
    EXPECT_TRUE(files::createFolderWithParents(deep));
    EXPECT_EQ(readFile(deep + "kept.txt"), "kept");

    writeFile(dir.file("file"), "x");
    // A path that goes through an ordinary file cannot be created.
    EXPECT_FALSE(files::createFolderWithParents(dir.file("file/sub")));
}

} // namespace
