/*
 * Tests the library functions that read and change the WallpaperDataSet held by an AppState. The
 * fixture opens the state's mutexes under a per-test prefix before each test. Tests seed rows
 * directly through table() and then check which cells the functions set, which row they pick when
 * several match in index order, and what they do with unknown Ids or bad text. One test leaves the
 * mutexes closed to show that every function then fails and leaves the table alone. The last test
 * runs several threads at once and checks that they end with one whole row per Id.
 */
#include "library/WallpaperDb.h"

#include "LibraryTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using library::AppState;
using library::TableError;
using library::WallpaperDataSet;
namespace field = library::field;
using librarytest::at;

namespace {

class WallpaperDbTest : public ::testing::Test {
protected:
    // The functions refuse to work until openMutexes runs, so the fixture opens the mutexes in its
    // constructor.
    WallpaperDbTest() : state(prefix.value) { state.openMutexes(); }

    WallpaperDataSet& table() { return state.table(); }
    WallpaperDataSet::RowId addRow(const std::string& id, const std::string& filename = "") {
        auto row = table().append();
        table().setText(row, field::Id, id);
        if (!filename.empty()) {
            table().setText(row, field::filename, filename);
        }
        return row;
    }
    // Lists the indexes of non-blank cells in schema order, used to check that a function set
    // exactly the expected fields.
    std::vector<int> setFields(WallpaperDataSet::RowId row) const {
        std::vector<int> set;
        for (int i = 0; i < field::Count; ++i) {
            if (!state.table().isBlank(row, i)) {
                set.push_back(i);
            }
        }
        return set;
    }

    // prefix is declared before state, so it is constructed first and its value is ready when
    // state's constructor reads it.
    librarytest::MutexPrefix prefix;
    AppState state;
};

// An unknown Id makes SetPhotoField append a row holding only the Id and the named field,
// converted from text.
TEST_F(WallpaperDbTest, SetPhotoFieldAddsARowWithOnlyIdAndTheField) {
    EXPECT_TRUE(library::SetPhotoField(state, "1234", "OwnerRealName", "Ann Example"));
    auto row = table().findById("1234");
    ASSERT_TRUE(row);
    EXPECT_EQ(table().rowCount(), 1u);
    EXPECT_EQ(setFields(*row), (std::vector<int>{field::Id, field::OwnerRealName}));
    EXPECT_EQ(table().text(*row, field::OwnerRealName), "Ann Example");

    EXPECT_TRUE(library::SetPhotoField(state, "99", "width", "1024"));
    auto other = table().findById("99");
    ASSERT_TRUE(other);
    EXPECT_EQ(setFields(*other), (std::vector<int>{field::Id, field::width}));
    EXPECT_EQ(table().intValue(*other, field::width), 1024);
}

// Changing url_large, with the name matched regardless of case, alters only that cell and adds no
// row.
TEST_F(WallpaperDbTest, SetPhotoFieldOnAKnownIdChangesOnlyThatField) {
    library::ImportedRow imported{"555", "sec", "srv",       "http://x/555_o.jpg",
                                  800,   600,   "555_o.jpg", at("2022-02-02 02:02:02")};
    library::AppendImportedRow(state, imported);
    auto row = *table().findById("555");
    auto before = librarytest::cellsOf(table(), row);

    EXPECT_TRUE(library::SetPhotoField(state, "555", "url_large", "http://x/555_b.jpg"));
    auto after = librarytest::cellsOf(table(), row);
    EXPECT_EQ(table().rowCount(), 1u);
    EXPECT_EQ(std::get<std::string>(after[field::URL_large]), "http://x/555_b.jpg");
    // Copying the old URL back lets the rest of the row be compared whole.
    after[field::URL_large] = before[field::URL_large];
    EXPECT_EQ(after, before);
}

// Unconvertible text, an unknown field name or an empty one makes SetPhotoField return false for
// both a known and an unknown Id. No row is added and width stays 640.
TEST_F(WallpaperDbTest, SetPhotoFieldRefusesBadInputAndChangesNothing) {
    addRow("1", "1_o.jpg");
    table().setInt(0, field::width, 640);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"width", "wide"}, {"width", "1e3"}, {"date_shown", "tomorrow"}, {"no_such_field", "x"}, {"", "x"}};
    for (const auto& [fieldName, value] : bad) {
        for (const char* id : {"1", "new"}) {
            EXPECT_FALSE(library::SetPhotoField(state, id, fieldName, value)) << id << " " << fieldName;
        }
    }
    EXPECT_EQ(table().rowCount(), 1u);
    EXPECT_EQ(table().intValue(0, field::width), 640);
}

// GetPhotoField returns true only when the row exists and the cell reads back as non-empty text,
// so "0" counts as a value. While the mutexes are open, a false result still clears the output
// string.
TEST_F(WallpaperDbTest, GetPhotoFieldReportsFalseForMissingRowBlankOrEmptyFieldAndUnknownName) {
    addRow("10");
    library::SetPhotoField(state, "10", "OwnerRealName", "Bo");
    // Empty text on a text field stores the empty text, which GetPhotoField still reports as
    // false.
    library::SetPhotoField(state, "10", "OwnerURL", "");
    library::SetPhotoField(state, "10", "height", "768");
    library::SetPhotoField(state, "10", "isActive", "0");

    struct Case {
        const char* id;
        const char* field;
        bool result;
        const char* value;
    };
    const Case cases[] = {
        {"10", "OwnerRealName", true, "Bo"}, {"10", "ownerrealname", true, "Bo"}, {"10", "height", true, "768"},
        {"10", "isActive", true, "0"},       {"10", "OwnerURL", false, ""}, // set to the empty text
        {"10", "URL_large", false, ""},                                     // blank text
        {"10", "width", false, ""},                                         // blank number
        {"10", "date_shown", false, ""},                                    // blank date
        {"10", "nope", false, ""},           {"11", "OwnerRealName", false, ""},  {"1", "OwnerRealName", false, ""},
    };
    for (const Case& c : cases) {
        std::string value = "previous";
        EXPECT_EQ(library::GetPhotoField(state, c.id, c.field, value), c.result) << c.id << " " << c.field;
        EXPECT_EQ(value, c.value) << c.id << " " << c.field;
    }
}

// Before openMutexes and after closeMutexes, the field accessors return false and the others throw
// TableError. No row is added, isActive stays blank and GetPhotoField's output is left as given.
TEST(WallpaperDbClosed, AccessorsFailAndTouchNothingWhileTheMutexesAreClosed) {
    librarytest::MutexPrefix prefix;
    AppState state(prefix.value);
    auto row = state.table().append();
    state.table().setText(row, field::Id, "5");
    state.table().setText(row, field::server, "77");

    auto check = [&](const char* when) {
        std::string value = "untouched";
        EXPECT_FALSE(library::GetPhotoField(state, "5", "server", value)) << when;
        EXPECT_EQ(value, "untouched") << when;
        EXPECT_FALSE(library::SetPhotoField(state, "6", "server", "1")) << when;
        EXPECT_THROW(library::SetActiveWallpaper(state, "5_o.jpg"), TableError) << when;
        EXPECT_THROW(library::HasPhotoRow(state, "5"), TableError) << when;
        EXPECT_THROW(library::WalkRowsByDates(state, [](library::DatesWalkRow&) { return true; }), TableError);
        EXPECT_EQ(state.table().rowCount(), 1u) << when;
        EXPECT_TRUE(state.table().isBlank(row, field::isActive)) << when;
    };
    check("before open");
    // Between opening and closing, the same table serves reads normally.
    state.openMutexes();
    std::string value;
    EXPECT_TRUE(library::GetPhotoField(state, "5", "server", value));
    EXPECT_EQ(value, "77");
    state.closeMutexes();
    check("after close");
}

// SetActiveWallpaper sets isActive to 1 on the row whose filename matches and to 0 on a row that
// was active. Rows never active stay blank, and repeating the call changes nothing.
TEST_F(WallpaperDbTest, SetActiveWallpaperLeavesExactlyOneActiveRow) {
    auto a = addRow("a", "a_o.jpg");
    auto b = addRow("b", "b_o.jpg");
    auto c = addRow("c", "c_o.jpg");
    auto activeFlags = [&] {
        std::string s;
        for (auto row : {a, b, c}) {
            s += table().isBlank(row, field::isActive)
                     ? '-'
                     : static_cast<char>('0' + table().intValue(row, field::isActive));
        }
        return s;
    };

    library::SetActiveWallpaper(state, "a_o.jpg");
    EXPECT_EQ(activeFlags(), "1--");
    EXPECT_EQ(library::GetActiveWallpaper(state), "a_o.jpg");

    library::SetActiveWallpaper(state, "b_o.jpg");
    EXPECT_EQ(activeFlags(), "01-");
    library::SetActiveWallpaper(state, "b_o.jpg");
    EXPECT_EQ(activeFlags(), "01-");
    EXPECT_EQ(table().rowCount(), 3u);

    // No row holds that exact name (the match is case-sensitive): a new row takes it.
    library::SetActiveWallpaper(state, "C_o.jpg");
    EXPECT_EQ(activeFlags(), "00-");
    ASSERT_EQ(table().rowCount(), 4u);
    auto added = table().rowsInOrder();
    // Picks out the one row that is not a, b or c.
    auto fresh = std::find_if(added.begin(), added.end(), [&](auto r) { return r != a && r != b && r != c; });
    // The new row has only filename and isActive set, and no Id.
    EXPECT_EQ(setFields(*fresh), (std::vector<int>{field::filename, field::isActive}));
    EXPECT_EQ(table().text(*fresh, field::filename), "C_o.jpg");
    EXPECT_EQ(table().intValue(*fresh, field::isActive), 1);
    EXPECT_EQ(library::GetActiveWallpaper(state), "C_o.jpg");
}

// Two rows share a filename. later has a shown date, so index order puts first ahead and only
// first is activated. Every row already active is set to 0, while later stays blank.
TEST_F(WallpaperDbTest, SetActiveWallpaperPicksTheFirstMatchInIndexOrderAndClearsEveryOldActiveRow) {
    auto later = addRow("later", "same_o.jpg");
    table().setDateTime(later, field::date_shown, at("2024-01-01 00:00:00"));
    auto first = addRow("first", "same_o.jpg");
    auto stray1 = addRow("s1", "s1_o.jpg");
    auto stray2 = addRow("s2", "s2_o.jpg");
    table().setInt(stray1, field::isActive, 1);
    table().setInt(stray2, field::isActive, 1);

    library::SetActiveWallpaper(state, "same_o.jpg");
    EXPECT_EQ(table().intValue(first, field::isActive), 1);
    EXPECT_TRUE(table().isBlank(later, field::isActive));
    EXPECT_EQ(table().intValue(stray1, field::isActive), 0);
    EXPECT_EQ(table().intValue(stray2, field::isActive), 0);
}

// With no active row the result is empty. Otherwise it is the filename of the first row in index
// order whose isActive is 1, so an unshown row added later wins over a shown one.
TEST_F(WallpaperDbTest, GetActiveWallpaperTakesTheFirstActiveRowInIndexOrder) {
    EXPECT_EQ(library::GetActiveWallpaper(state), "");
    auto picked = addRow("p", "p_o.jpg");
    table().setDateTime(picked, field::date_shown, at("2024-01-01 00:00:00"));
    table().setInt(picked, field::isActive, 1);
    auto inactive = addRow("i", "i_o.jpg");
    table().setInt(inactive, field::isActive, 0);
    EXPECT_EQ(library::GetActiveWallpaper(state), "p_o.jpg");
    auto unpicked = addRow("u", "u_o.jpg");
    table().setInt(unpicked, field::isActive, 1);
    EXPECT_EQ(library::GetActiveWallpaper(state), "u_o.jpg");
}

// WalkRowsByDates passes each row to the callback in index order. A blank width or height reads as
// 0 and a blank filename as empty. The touched row has no dates, so it comes first, and the
// imported rows follow by import date.
TEST_F(WallpaperDbTest, WalkVisitsRowsInDatesOrderAndAStampMovesTheRowToTheEnd) {
    library::AppendImportedRow(state, {"old", "", "", "", 4, 3, "old_o.jpg", at("2020-01-01 00:00:00")});
    library::AppendImportedRow(state, {"new", "", "", "", 16, 9, "new_o.jpg", at("2021-01-01 00:00:00")});
    library::SetPhotoField(state, "touched", "server", "1");

    std::vector<std::string> seen;
    library::WalkRowsByDates(state, [&](library::DatesWalkRow& r) {
        seen.push_back(r.filename() + ":" + std::to_string(r.width()) + "x" + std::to_string(r.height()));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{":0x0", "old_o.jpg:4x3", "new_o.jpg:16x9"}));

    // Stamp the first row with a size and stop: it goes to the end, and the walk met it once only.
    int visits = 0;
    // Returning false stops the walk. Stamping old's shown date moves it behind new, yet the walk
    // ends there after two visits: the touched row, then old.
    library::WalkRowsByDates(state, [&](library::DatesWalkRow& r) {
        ++visits;
        if (r.width() == 0) {
            return true;
        }
        r.stampShown(at("2024-05-05 05:05:05"));
        return false;
    });
    EXPECT_EQ(visits, 2);
    seen.clear();
    library::WalkRowsByDates(state, [&](library::DatesWalkRow& r) {
        seen.push_back(r.filename());
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "new_o.jpg", "old_o.jpg"}));
}

// HasPhotoRow is false before the import and true after it. The imported row holds exactly these
// eight fields, listed in schema order, and the import date reads back in the fixed text form.
TEST_F(WallpaperDbTest, ImportedRowHoldsTheImportFieldsAndIsFoundById) {
    EXPECT_FALSE(library::HasPhotoRow(state, "900"));
    library::AppendImportedRow(state,
                               {"900", "s", "v", "http://u", 1600, 1200, "900_o.jpg", at("2023-03-03 03:03:03")});
    EXPECT_TRUE(library::HasPhotoRow(state, "900"));
    auto row = *table().findById("900");
    EXPECT_EQ(setFields(row), (std::vector<int>{field::Id, field::secret, field::server, field::date_imported,
                                                field::URL, field::width, field::height, field::filename}));
    std::string value;
    EXPECT_TRUE(library::GetPhotoField(state, "900", "date_imported", value));
    EXPECT_EQ(value, "2023-03-03 03:03:03");
}

// Four threads each run 15 rounds over 40 Ids, writing OwnerRealName and width and reading the
// name back. At the end every read has returned one thread's whole name, exactly 40 rows exist
// with only Id, width and name set, and each width is between 1000 and 1003.
TEST_F(WallpaperDbTest, ConcurrentAccessorsKeepOneRowPerIdAndWholeValues) {
    constexpr int kThreads = 4;
    constexpr int kIds = 40;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    std::atomic<int> badReads{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string mine = "owner-of-thread-" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kIds; ++k) {
                    // Threads walk the ids in different orders so that they race to create the same rows.
                    std::string id = "p" + std::to_string((k * (t + 1) + round) % kIds);
                    library::SetPhotoField(state, id, "OwnerRealName", mine);
                    library::SetPhotoField(state, id, "width", std::to_string(1000 + t));
                    std::string value;
                    if (library::GetPhotoField(state, id, "OwnerRealName", value) &&
                        value.rfind("owner-of-thread-", 0) != 0) {
                        ++badReads;
                    }
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(badReads.load(), 0);
    ASSERT_EQ(table().rowCount(), static_cast<size_t>(kIds));
    std::set<std::string> ids;
    for (auto row : table().rowsInOrder()) {
        ids.insert(table().text(row, field::Id));
        EXPECT_EQ(setFields(row), (std::vector<int>{field::Id, field::width, field::OwnerRealName}));
        int w = table().intValue(row, field::width);
        EXPECT_TRUE(w >= 1000 && w < 1000 + kThreads) << w;
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kIds));
}

} // namespace
