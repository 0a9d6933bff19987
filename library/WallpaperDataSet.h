#pragma once

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace library {

// Every failure of the table and its file: unknown field, bad value text, unreadable or damaged file.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType : std::uint8_t { Text = 1, DateTime = 2, Int32 = 3, Float64 = 4 };

struct FieldDef {
    std::string name;
    FieldType type;
    std::uint32_t size; // maximum length in bytes for text, 0 for the other types
};

// The positions of the fields in the schema, for code that addresses them directly.
namespace field {
enum : int {
    Id,
    secret,
    server,
    date_imported,
    date_shown,
    URL,
    width,
    height,
    filename,
    skip,
    isActive,
    rating,
    OwnerRealName,
    OwnerURL,
    URL_thumb,
    URL_small,
    URL_medium,
    URL_large,
    Title,
    farm,
    secretoriginal,
    format_o,
    Count
};
} // namespace field

// The wallpaper table: a fixed schema of typed fields, rows kept in the order of the index `dates`
// (date_shown, then date_imported, both ascending, a blank date before every date, ties in the order
// the rows were added) and a hash index on `Id` so that a lookup costs the same at any size.
//
// A field never set is blank: a blank number reads 0, a blank text or date reads as "" / an invalid
// QDateTime. Texts are 8-bit bytes cut to the field's size when stored. Dates are local time.
//
// Rows are addressed by a RowId that stays valid until clear() or a load replaces the rows. The table
// is not thread-safe; the program's DBMutex guards it.
class WallpaperDataSet {
public:
    using RowId = std::size_t;
    // A blank cell, text, date (milliseconds since the epoch), 32-bit integer or 64-bit float.
    using Value = std::variant<std::monostate, std::string, std::int64_t, std::int32_t, double>;

    WallpaperDataSet();
    ~WallpaperDataSet();
    // A copy has an Id index of its own; a moved-from table is empty and can be used again.
    WallpaperDataSet(const WallpaperDataSet& other);
    WallpaperDataSet(WallpaperDataSet&& other) noexcept;
    WallpaperDataSet& operator=(const WallpaperDataSet& other);
    WallpaperDataSet& operator=(WallpaperDataSet&& other) noexcept;

    // The 22 fields in their fixed order.
    static const std::vector<FieldDef>& schema();
    // The position of a field by name, without regard to case; throws TableError for an unknown name.
    static int fieldIndex(const std::string& name);
    // The fixed text form of dates, as read and written by fieldAsText / setFieldFromText.
    static constexpr const char* kDateFormat = "yyyy-MM-dd hh:mm:ss";

    std::size_t rowCount() const { return rows_.size(); }
    // Removes every row.
    void clear() noexcept;

    // Adds a row with every field blank and returns it.
    RowId append();
    // Adds a row with these cells, one per field in schema order, each checked as setValue checks it
    // (TableError, and no row added, when one does not fit). Made for loading a whole table: rows that come
    // in `dates` order each go straight to the end of the index.
    RowId appendRow(std::vector<Value> cells);
    // Makes room for this many rows in all, so that adding them moves nothing.
    void reserve(std::size_t rows);
    // The first row, in `dates` order, whose Id reads exactly as the text (case-sensitive; a blank Id
    // reads as "").
    std::optional<RowId> findById(const std::string& id) const;
    // Every row in `dates` order; a copy, so rows may be changed (and move) while walking it.
    std::vector<RowId> rowsInOrder() const;
    // Calls visit for each row in `dates` order; the rows must not be changed during the walk.
    void forEachInOrder(const std::function<void(RowId)>& visit) const;

    bool isBlank(RowId row, int field) const;
    // A text field's bytes; a field of another type reads as fieldAsText does.
    std::string text(RowId row, int field) const;
    std::int32_t intValue(RowId row, int field) const;
    double floatValue(RowId row, int field) const;
    QDateTime dateTime(RowId row, int field) const;
    // The raw cell, as the table file stores it.
    const Value& value(RowId row, int field) const;

    // Setters throw TableError when the field has another type; a text is cut to the field's size.
    void setText(RowId row, int field, const std::string& text);
    void setInt(RowId row, int field, std::int32_t v);
    void setFloat(RowId row, int field, double v);
    // An invalid QDateTime makes the field blank.
    void setDateTime(RowId row, int field, const QDateTime& v);
    void setBlank(RowId row, int field);
    // Stores a raw cell; throws TableError when its kind does not fit the field or a text is too long.
    void setValue(RowId row, int field, Value v);

    // The field as text: "" when blank, decimal numbers, dates as kDateFormat in local time.
    std::string fieldAsText(RowId row, int field) const;
    // Stores text converted to the field's type. Empty text blanks a number or date field; text that is
    // not a number or date of the fixed form throws TableError and leaves the field unchanged.
    void setFieldFromText(RowId row, int field, const std::string& text);
    // The cell that setFieldFromText would store, without storing it.
    static Value valueFromText(int field, const std::string& text);

private:
    struct OrderKey {
        std::int64_t shown;    // meaningful only when shownSet
        std::int64_t imported; // meaningful only when importedSet
        bool shownSet;
        bool importedSet;
        std::uint64_t seq;
        RowId row;
        bool operator<(const OrderKey& o) const;
    };
    struct Row {
        std::vector<Value> cells;
        std::uint64_t seq;
    };

    void checkRow(RowId row) const;
    static void checkField(int field);
    // Throws TableError unless the cell's kind fits the field and a text its size.
    static void checkValue(int field, const Value& v);
    OrderKey keyOf(RowId row) const;
    void store(RowId row, int field, Value v);

    std::vector<Row> rows_;
    std::set<OrderKey> order_;
    // Ids are unique in practice, so the one row sits in the entry itself and a lookup touches no more
    // memory than the hash entry; rows sharing an Id (a blank one, say) go to `others`, kept apart so that
    // an entry (link, hash, Id text, row) takes 64 bytes: one cache line in the index's pool.
    struct IdRows {
        explicit IdRows(RowId row) : first(row) {}
        IdRows(const IdRows& other);
        IdRows(IdRows&&) noexcept = default;
        IdRows& operator=(const IdRows&) = delete;
        IdRows& operator=(IdRows&&) noexcept = default;

        RowId first;
        // Null while one row has the Id.
        std::unique_ptr<std::vector<RowId>> others;
    };
    // The hash index on Id, its entries drawn from a pool of its own (see the .cpp).
    struct IdIndex;
    void indexId(const std::string& id, RowId row);
    void unindexId(const std::string& id, RowId row);

    // Null until a row is added or room made (and again once cleared or moved from). The index keeps its
    // address, so a move hands over entries and pool together and no entry is copied.
    std::unique_ptr<IdIndex> byId_;
    std::uint64_t nextSeq_ = 0;
};

} // namespace library
