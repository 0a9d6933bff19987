// Adding whole rows at once, as the table file's load does: the rows take the same places in the index and
// the Id lookup as rows made field by field, whatever order they come in, and a row that does not fit the
// schema is refused without a trace.
#include "library/WallpaperDataSet.h"

#include "LibraryTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using library::TableError;
using library::WallpaperDataSet;
using Value = WallpaperDataSet::Value;
namespace field = library::field;

namespace {

struct RowSpec {
    std::string id; // "" leaves Id blank
    int shownDay;   // 0: blank
    int importedDay;
};

std::vector<Value> cellsOf(const RowSpec& r) {
    std::vector<Value> cells(field::Count);
    const QDateTime day0(QDate(2026, 1, 1), QTime(0, 0));
    if (!r.id.empty()) {
        cells[field::Id] = r.id;
    }
    if (r.shownDay != 0) {
        cells[field::date_shown] = std::int64_t{day0.addDays(r.shownDay).toMSecsSinceEpoch()};
    }
    if (r.importedDay != 0) {
        cells[field::date_imported] = std::int64_t{day0.addDays(r.importedDay).toMSecsSinceEpoch()};
    }
    cells[field::width] = std::int32_t{1600};
    return cells;
}

TEST(WallpaperDataSetAppendRow, RowsTakeTheSamePlacesAsRowsMadeFieldByField) {
    // In index order, then shuffled: a row that does not belong at the end must still find its place.
    const std::vector<std::vector<RowSpec>> orders = {
        {{"", 0, 0}, {"a", 0, 1}, {"b", 0, 2}, {"c", 3, 1}, {"d", 4, 0}},
        {{"c", 3, 1}, {"a", 0, 1}, {"d", 4, 0}, {"", 0, 0}, {"b", 0, 2}, {"a", 5, 5}},
    };
    for (const auto& rows : orders) {
        WallpaperDataSet whole;
        WallpaperDataSet byField;
        for (const RowSpec& r : rows) {
            whole.appendRow(cellsOf(r));
            const auto row = byField.append();
            const std::vector<Value> cells = cellsOf(r);
            for (int i = 0; i < field::Count; ++i) {
                byField.setValue(row, i, cells[static_cast<size_t>(i)]);
            }
        }
        ASSERT_EQ(whole.rowCount(), rows.size());
        const auto a = whole.rowsInOrder();
        const auto b = byField.rowsInOrder();
        ASSERT_EQ(a, b);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(librarytest::cellsOf(whole, a[i]), librarytest::cellsOf(byField, b[i]));
        }
        for (const std::string id : {"", "a", "b", "c", "d", "none"}) {
            EXPECT_EQ(whole.findById(id), byField.findById(id)) << id;
        }
        // Rows added whole change afterwards like any other: a stamp moves the row in the index.
        const auto first = *whole.findById("a");
        whole.setDateTime(first, field::date_shown, QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        EXPECT_EQ(whole.rowsInOrder().back(), first);
    }
}

TEST(WallpaperDataSetAppendRow, ARowThatDoesNotFitIsRefusedAndNothingIsAdded) {
    struct Case {
        const char* name;
        std::vector<Value> cells;
    };
    std::vector<Value> tooLong = cellsOf({"a", 0, 1});
    tooLong[field::Id] = std::string(41, 'x');
    std::vector<Value> wrongKind = cellsOf({"a", 0, 1});
    wrongKind[field::width] = std::string("1600");
    std::vector<Value> dateAsInt = cellsOf({"a", 0, 1});
    dateAsInt[field::date_shown] = std::int32_t{5};
    const Case cases[] = {
        {"too few cells", std::vector<Value>(field::Count - 1)},
        {"too many cells", std::vector<Value>(field::Count + 1)},
        {"text longer than its field", tooLong},
        {"text in a number field", wrongKind},
        {"integer in a date field", dateAsInt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallpaperDataSet t;
        t.appendRow(cellsOf({"kept", 0, 1}));
        EXPECT_THROW(t.appendRow(c.cells), TableError);
        EXPECT_EQ(t.rowCount(), 1u);
        EXPECT_EQ(t.rowsInOrder().size(), 1u);
        EXPECT_FALSE(t.findById("a"));
        EXPECT_TRUE(t.findById("kept"));
    }
}

} // namespace
