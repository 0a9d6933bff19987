/*
 * Tests for WallpaperDataSet, a typed table of wallpaper rows with a fixed schema. Each test
 * builds a fresh table with append() and works on it through typed setters, setFieldFromText and
 * readers such as fieldAsText and isBlank. They check that blank is a state of its own, that text
 * is cut to the field's byte size, and that a conversion from text either succeeds or throws
 * TableError and leaves the cell as it was. Row order comes from an index over date_shown and then
 * date_imported, which moves a row when either date changes. findById uses an Id index that must
 * follow renames and survive copies, moves and clear().
 */
#include "library/WallpaperDataSet.h"

#include "LibraryTestUtil.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using library::FieldType;
using library::TableError;
using library::WallpaperDataSet;
namespace field = library::field;
using librarytest::at;

namespace {

// A new row has every cell blank. Blank reads back as 0, 0.0, empty text and an invalid date, yet
// setting those same values makes the cell non-blank, so only isBlank can tell blank from zero.
// setBlank restores the blank state.
TEST(WallpaperDataSet, NewRowIsBlankEverywhereAndBlankDiffersFromZeroAndEmptyText) {
    WallpaperDataSet t;
    auto row = t.append();
    for (int i = 0; i < field::Count; ++i) {
        EXPECT_TRUE(t.isBlank(row, i)) << WallpaperDataSet::schema()[static_cast<size_t>(i)].name;
        EXPECT_EQ(t.fieldAsText(row, i), "");
    }
    EXPECT_EQ(t.intValue(row, field::width), 0);
    EXPECT_EQ(t.floatValue(row, field::rating), 0.0);
    EXPECT_EQ(t.text(row, field::Id), "");
    EXPECT_FALSE(t.dateTime(row, field::date_shown).isValid());

    t.setInt(row, field::width, 0);
    t.setText(row, field::Id, "");
    t.setFloat(row, field::rating, 0.0);
    // The empty text for Id still counts as set: isBlank is false even though text() returns the
    // same empty string a blank cell gives.
    EXPECT_FALSE(t.isBlank(row, field::width));
    EXPECT_EQ(t.fieldAsText(row, field::width), "0");
    EXPECT_FALSE(t.isBlank(row, field::Id));
    EXPECT_EQ(t.text(row, field::Id), "");
    // fieldAsText prints a float zero as "0", with no decimal point.
    EXPECT_EQ(t.fieldAsText(row, field::rating), "0");

    t.setBlank(row, field::width);
    EXPECT_TRUE(t.isBlank(row, field::width));
    EXPECT_EQ(t.fieldAsText(row, field::width), "");
}

// Name lookup ignores case only. A trailing space, a prefix, a longer name or the empty name all
// throw TableError.
TEST(WallpaperDataSet, FieldNamesMatchWithoutRegardToCase) {
    const std::vector<std::pair<std::string, int>> known = {
        {"Id", field::Id},
        {"id", field::Id},
        {"ID", field::Id},
        {"ownerrealname", field::OwnerRealName},
        {"OWNERURL", field::OwnerURL},
        {"url_large", field::URL_large},
        {"date_SHOWN", field::date_shown},
        {"isactive", field::isActive},
        {"format_o", field::format_o},
        {"Rating", field::rating},
    };
    for (const auto& [name, index] : known) {
        EXPECT_EQ(WallpaperDataSet::fieldIndex(name), index) << name;
        // Comparing lengths against the schema's stored name checks that each spelling differs
        // from it only in case.
        EXPECT_EQ(WallpaperDataSet::schema()[static_cast<size_t>(index)].name.size(), name.size());
    }
    for (const char* unknown : {"", "Id ", "owner", "URL_larg", "photo_id"}) {
        EXPECT_THROW(WallpaperDataSet::fieldIndex(unknown), TableError) << unknown;
    }
    // Pins the schema at 22 entries, so adding or dropping a field shows up here.
    EXPECT_EQ(WallpaperDataSet::schema().size(), 22u);
}

// Each field has a byte limit in schema()[i].size. Longer text is cut and shorter text is kept
// whole: OwnerRealName given 50 bytes keeps the first 40, given 40 keeps 40, and given 39 keeps
// all 39.
TEST(WallpaperDataSet, TextIsCutToTheFieldSize) {
    struct Case {
        int field;
        size_t given;
        size_t stored;
    };
    const Case cases[] = {
        {field::OwnerRealName, 50, 40}, {field::OwnerRealName, 40, 40}, {field::OwnerRealName, 39, 39},
        {field::format_o, 6, 5},        {field::URL_large, 150, 100},   {field::Id, 41, 40},
    };
    for (const Case& c : cases) {
        // 8-bit bytes, not characters: a high byte counts as one and survives unchanged.
        std::string text;
        // Every third byte, from index 0 on, is the high byte and the rest cycle through lowercase
        // letters, so the cut lands on mixed content.
        for (size_t i = 0; i < c.given; ++i) {
            text.push_back(i % 3 == 0 ? '\xE9' : static_cast<char>('a' + i % 26));
        }
        WallpaperDataSet t;
        auto row = t.append();
        t.setText(row, c.field, text);
        EXPECT_EQ(t.text(row, c.field), text.substr(0, c.stored)) << c.field << " " << c.given;
        // setFieldFromText cuts the same way as setText. With four bytes appended, the stored
        // length is min(given + 4, size): OwnerRealName 39 + 4 = 43 gives 40, and format_o 6 + 4 =
        // 10 gives 5.
        t.setFieldFromText(row, c.field, text + "more");
        EXPECT_EQ(t.text(row, c.field).size(),
                  std::min(c.given + 4, size_t{WallpaperDataSet::schema()[static_cast<size_t>(c.field)].size}));
    }
}

// Each case either reads back through fieldAsText as readBack, with the blank flag given, or is
// refused with TableError. Empty text blanks a number or date field, but on a text field it stores
// a set, empty value.
TEST(WallpaperDataSet, TextConvertsToTheFieldTypeOrIsRefused) {
    struct Case {
        const char* field;
        const char* text;
        std::optional<std::string> readBack; // empty: refused
        bool blank = false;
    };
    // Integers are 32-bit signed: 2147483647 and -2147483648 pass and 2147483648 is refused. A
    // leading plus is accepted and dropped, but a leading space, trailing letters, a fraction or a
    // lone sign are refused. Floats refuse nan and inf. Dates take only the form YYYY-MM-DD
    // HH:MM:SS with a real month.
    const Case cases[] = {
        {"width", "1024", "1024"},
        {"width", "-5", "-5"},
        {"height", "+7", "7"},
        {"width", "2147483647", "2147483647"},
        {"width", "-2147483648", "-2147483648"},
        {"width", "", "", true},
        {"width", "2147483648", std::nullopt},
        {"width", "abc", std::nullopt},
        {"width", "12a", std::nullopt},
        {"width", " 12", std::nullopt},
        {"width", "1.5", std::nullopt},
        {"width", "+", std::nullopt},
        {"rating", "1.5", "1.5"},
        {"rating", "-0.25", "-0.25"},
        {"rating", "", "", true},
        {"rating", "x1", std::nullopt},
        {"rating", "nan", std::nullopt},
        {"rating", "inf", std::nullopt},
        {"date_shown", "2024-03-05 07:08:09", "2024-03-05 07:08:09"},
        {"date_imported", "", "", true},
        {"date_shown", "2024-13-05 07:08:09", std::nullopt},
        {"date_shown", "05.03.2024", std::nullopt},
        {"OwnerURL", "N/A", "N/A"},
        {"OwnerURL", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- \"" + c.text + "\"");
        WallpaperDataSet t;
        auto row = t.append();
        int index = WallpaperDataSet::fieldIndex(c.field);
        // The cell is set first from empty text and then, for non-text fields, to a valid value. A
        // refused conversion therefore has a non-blank value to keep, and the check can tell an
        // untouched cell from one reset to blank.
        t.setFieldFromText(row, index, "");
        if (WallpaperDataSet::schema()[static_cast<size_t>(index)].type != FieldType::Text) {
            t.setFieldFromText(
                row, index, index == field::date_shown || index == field::date_imported ? "2001-02-03 04:05:06" : "42");
        }
        const std::string before = t.fieldAsText(row, index);
        if (c.readBack) {
            t.setFieldFromText(row, index, c.text);
            EXPECT_EQ(t.fieldAsText(row, index), *c.readBack);
            EXPECT_EQ(t.isBlank(row, index), c.blank);
        } else {
            EXPECT_THROW(t.setFieldFromText(row, index, c.text), TableError);
            // A refused conversion leaves the previous value in place: it is neither blanked nor
            // partly changed.
            EXPECT_EQ(t.fieldAsText(row, index), before);
        }
    }
}

// Typed setters check the field's type as well as the row and field ranges. A wrong type, a row
// past the end or field::Count as an index each throw TableError, and no failed call leaves a cell
// set.
TEST(WallpaperDataSet, TypedSettersRefuseFieldsOfAnotherType) {
    WallpaperDataSet t;
    auto row = t.append();
    EXPECT_THROW(t.setInt(row, field::Id, 1), TableError);
    EXPECT_THROW(t.setText(row, field::width, "1"), TableError);
    EXPECT_THROW(t.setFloat(row, field::date_shown, 1.0), TableError);
    EXPECT_THROW(t.setDateTime(row, field::rating, at("2020-01-01 00:00:00")), TableError);
    EXPECT_THROW(t.setInt(row + 1, field::width, 1), TableError);
    EXPECT_THROW(t.setInt(row, field::Count, 1), TableError);
    for (int i = 0; i < field::Count; ++i) {
        EXPECT_TRUE(t.isBlank(row, i));
    }
}

// rowsInOrder sorts by date_shown, then by date_imported, and at each level a blank sorts before
// any date. Rows never shown come first, ordered by import with unimported ones leading. Shown
// rows follow, oldest shown first. Equal keys keep insertion order.
TEST(WallpaperDataSet, DatesIndexOrdersByShownThenImportedWithBlankFirst) {
    struct RowSpec {
        const char* label;
        const char* shown;    // nullptr: blank
        const char* imported; // nullptr: blank
    };
    struct Case {
        const char* name;
        std::vector<RowSpec> inserted;
        std::vector<std::string> expected;
    };
    // Three dates in increasing order: d1 < d2 < d3.
    const char* d1 = "2020-01-01 10:00:00";
    const char* d2 = "2021-06-15 12:30:00";
    const char* d3 = "2022-12-31 23:59:59";
    const Case cases[] = {
        {"no dates, then imported, then picked",
         {{"picked", d1, d1}, {"imported", nullptr, d1}, {"none", nullptr, nullptr}},
         {"none", "imported", "picked"}},
        {"never picked: oldest import first",
         {{"new", nullptr, d3}, {"old", nullptr, d1}, {"mid", nullptr, d2}},
         {"old", "mid", "new"}},
        {"picked: longest ago first, whatever the import",
         {{"late", d3, d1}, {"early", d1, d3}, {"middle", d2, nullptr}},
         {"early", "middle", "late"}},
        {"same shown: blank import, then oldest import",
         {{"b", d2, d3}, {"a", d2, nullptr}, {"c", d2, d1}},
         {"a", "c", "b"}},
        {"picked but never imported still after every unpicked row",
         {{"pickedOnly", d1, nullptr}, {"importedLate", nullptr, d3}},
         {"importedLate", "pickedOnly"}},
        {"equal keys keep insertion order",
         {{"x", nullptr, nullptr}, {"y", nullptr, nullptr}, {"p", d1, d2}, {"q", d1, d2}, {"z", nullptr, nullptr}},
         {"x", "y", "z", "p", "q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallpaperDataSet t;
        for (const RowSpec& r : c.inserted) {
            auto row = t.append();
            t.setText(row, field::Id, r.label);
            // A null date leaves the cell blank rather than setting it.
            if (r.shown) {
                t.setDateTime(row, field::date_shown, at(r.shown));
            }
            if (r.imported) {
                t.setDateTime(row, field::date_imported, at(r.imported));
            }
        }
        std::vector<std::string> order;
        for (auto row : t.rowsInOrder()) {
            order.push_back(t.text(row, field::Id));
        }
        EXPECT_EQ(order, c.expected);
    }
}

// The order index is updated on every date change, whether made through setDateTime, setBlank or
// setFieldFromText. Trace: all blank gives abc. a shown in 2024 moves last (bca). b shown in 2023,
// earlier than a, gives cba. Clearing a's shown date puts a back among unshown rows, ahead of c by
// insertion (acb). c imported in 2020 stays behind a's blank import (acb). a imported in 2021,
// later than c's 2020, gives cab.
TEST(WallpaperDataSet, ChangingADateMovesTheRow) {
    WallpaperDataSet t;
    std::vector<WallpaperDataSet::RowId> rows;
    for (const char* id : {"a", "b", "c"}) {
        rows.push_back(t.append());
        t.setText(rows.back(), field::Id, id);
    }
    auto ids = [&] {
        std::string s;
        t.forEachInOrder([&](WallpaperDataSet::RowId r) { s += t.text(r, field::Id); });
        return s;
    };
    EXPECT_EQ(ids(), "abc");
    t.setDateTime(rows[0], field::date_shown, at("2024-01-01 00:00:00"));
    EXPECT_EQ(ids(), "bca");
    t.setDateTime(rows[1], field::date_shown, at("2023-01-01 00:00:00"));
    EXPECT_EQ(ids(), "cba");
    t.setBlank(rows[0], field::date_shown);
    EXPECT_EQ(ids(), "acb");
    t.setFieldFromText(rows[2], field::date_imported, "2020-05-05 05:05:05");
    EXPECT_EQ(ids(), "acb");
    t.setFieldFromText(rows[0], field::date_imported, "2021-05-05 05:05:05");
    EXPECT_EQ(ids(), "cab");
}

// findById matches the whole Id byte for byte, case included, and follows renames.
TEST(WallpaperDataSet, FindByIdIsExactAndFollowsIdChanges) {
    WallpaperDataSet t;
    auto a = t.append();
    t.setText(a, field::Id, "abc");
    auto b = t.append();
    t.setText(b, field::Id, "ABC");

    EXPECT_EQ(t.findById("abc"), a);
    EXPECT_EQ(t.findById("ABC"), b);
    EXPECT_FALSE(t.findById("Abc"));
    EXPECT_FALSE(t.findById("ab"));
    EXPECT_FALSE(t.findById("abc "));

    t.setText(a, field::Id, "renamed");
    EXPECT_FALSE(t.findById("abc"));
    EXPECT_EQ(t.findById("renamed"), a);
    t.setFieldFromText(b, field::Id, "renamed");
    // Two rows with one Id: the first in index order wins, and it follows the order.
    EXPECT_EQ(t.findById("renamed"), a);
    // Giving a a shown date moves it behind the unshown b, so b becomes the first match for the
    // shared Id.
    t.setDateTime(a, field::date_shown, at("2024-01-01 00:00:00"));
    EXPECT_EQ(t.findById("renamed"), b);

    // clear drops the rows and their Id index entries together.
    t.clear();
    EXPECT_EQ(t.rowCount(), 0u);
    EXPECT_FALSE(t.findById("renamed"));
}

// The Id index lives in memory of the table's own: a copy must get an index of its own, and a move must hand
// the index over whole and leave an empty table that still works, whichever of the two is destroyed first.
TEST(WallpaperDataSet, CopiesAndMovesFindTheirRowsByIdAndOutliveTheirSource) {
    // A short Id, one too long for the string's own buffer, one shared by two rows, and a blank one.
    const std::string longId = "a-photo-id-longer-than-a-short-string";
    const std::vector<std::string> ids = {"p1", longId, "twin", "twin", ""};
    const auto makeSource = [&] {
        auto t = std::make_unique<WallpaperDataSet>();
        for (const std::string& id : ids) {
            auto row = t->append();
            if (!id.empty()) {
                t->setText(row, field::Id, id);
            }
        }
        return t;
    };
    // Rows of the original table: the first row in index order for each Id.
    const auto expectRowsOfSource = [&](const WallpaperDataSet& t) {
        EXPECT_EQ(t.rowCount(), ids.size());
        EXPECT_EQ(t.findById("p1"), 0u);
        EXPECT_EQ(t.findById(longId), 1u);
        // Rows are numbered from 0 in append order. No dates are set, so the second "twin" at row
        // 3 stays behind row 2 by insertion order.
        EXPECT_EQ(t.findById("twin"), 2u);
        // Row 4's Id was never set, yet looking up the empty text finds it.
        EXPECT_EQ(t.findById(""), 4u);
    };
    const auto otherTable = [] {
        auto t = std::make_unique<WallpaperDataSet>();
        t->setText(t->append(), field::Id, "old");
        return t;
    };

    using Make = std::function<std::unique_ptr<WallpaperDataSet>(WallpaperDataSet&)>;
    // copies selects which checks follow. make builds the target from the source, and the
    // assignment cases assign over a table holding "old", whose entry must vanish.
    const struct {
        const char* name;
        bool copies;
        Make make;
    } cases[] = {
        {"copy constructed", true, [](WallpaperDataSet& s) { return std::make_unique<WallpaperDataSet>(s); }},
        {"copy assigned over another table", true,
         [&](WallpaperDataSet& s) {
             auto t = otherTable();
             *t = s;
             return t;
         }},
        {"move constructed", false,
         [](WallpaperDataSet& s) { return std::make_unique<WallpaperDataSet>(std::move(s)); }},
        {"move assigned over another table", false,
         [&](WallpaperDataSet& s) {
             auto t = otherTable();
             *t = std::move(s);
             return t;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeSource();
        auto target = c.make(*source);
        expectRowsOfSource(*target);
        // The target keeps nothing of the table it replaced.
        EXPECT_FALSE(target->findById("old"));

        if (c.copies) {
            expectRowsOfSource(*source);
            // The two indexes are apart: a change in one is not seen in the other.
            source->setText(0, field::Id, "changed");
            EXPECT_FALSE(target->findById("changed"));
            EXPECT_EQ(target->findById("p1"), 0u);
        } else {
            EXPECT_EQ(source->rowCount(), 0u);
            // Nothing is left behind, neither its own entries nor those of the table it replaced.
            for (const char* id : {"p1", "", "old"}) {
                EXPECT_FALSE(source->findById(id)) << id;
            }
            const auto fresh = source->append();
            source->setText(fresh, field::Id, "fresh");
            EXPECT_EQ(source->findById("fresh"), fresh);
            EXPECT_FALSE(target->findById("fresh"));
        }

        // The target keeps working once its source is gone: entries freed, added and changed.
        source.reset();
        expectRowsOfSource(*target);
        // Row 1 drops the long Id and row 3 takes it, while rows 2 and 3 both leave "twin", so no
        // row holds "twin" any more.
        target->setText(1, field::Id, "renamed");
        target->setText(3, field::Id, longId);
        target->setText(2, field::Id, "single");
        const auto added = target->append();
        target->setText(added, field::Id, "added");
        EXPECT_FALSE(target->findById("twin"));
        EXPECT_EQ(target->findById("p1"), 0u);
        EXPECT_EQ(target->findById("renamed"), 1u);
        EXPECT_EQ(target->findById("single"), 2u);
        EXPECT_EQ(target->findById(longId), 3u);
        EXPECT_EQ(target->findById("added"), added);
    }
}

// dateTime returns a local-time QDateTime equal to the one stored, and fieldAsText prints it as
// YYYY-MM-DD HH:MM:SS. Setting an invalid QDateTime blanks the cell.
TEST(WallpaperDataSet, DatesReadBackInLocalTimeAndFixedTextForm) {
    WallpaperDataSet t;
    auto row = t.append();
    QDateTime when = at("2019-11-30 18:45:07");
    t.setDateTime(row, field::date_imported, when);
    EXPECT_EQ(t.dateTime(row, field::date_imported), when);
    EXPECT_EQ(t.dateTime(row, field::date_imported).timeSpec(), Qt::LocalTime);
    EXPECT_EQ(t.fieldAsText(row, field::date_imported), "2019-11-30 18:45:07");
    t.setDateTime(row, field::date_imported, QDateTime());
    EXPECT_TRUE(t.isBlank(row, field::date_imported));
}

} // namespace
