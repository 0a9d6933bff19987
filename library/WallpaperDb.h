#pragma once

#include "library/AppState.h"
#include "library/WallpaperDataSet.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <string>

namespace library {

// The table file's bare name inside the data folder.
inline constexpr const char* kTableFileName = "WallpaperDB_093.wdb";

// DataFolder + the table file's name.
std::string TableFilePath(const AppState& state);

// Reads one field of the photo's row as text, holding DBMutex; callable from any thread. False for a
// failed wait (value untouched), a missing row, an unknown field and a blank or empty field (value "").
bool GetPhotoField(AppState& state, const std::string& id, const std::string& field, std::string& value);

// Writes one field of the photo's row from text, holding DBMutex; callable from any thread. A missing row
// is added with only Id and this field. False for a failed wait, an unknown field or text that does not
// convert to the field's type; the table is then unchanged.
bool SetPhotoField(AppState& state, const std::string& id, const std::string& field, const std::string& value);

// Marks the row whose filename is fileName (the first in `dates` order, added when none) as the active
// wallpaper: isActive 1 there, 0 on every row that had 1. Holds DBMutex; throws TableError when the wait
// fails.
void SetActiveWallpaper(AppState& state, const std::string& fileName);

// The filename of the first active row in `dates` order, "" when none. Runs at exit, after the mutexes
// are closed, so it takes no lock.
std::string GetActiveWallpaper(const AppState& state);

// One row as the next-wallpaper walk sees it.
class DatesWalkRow {
public:
    DatesWalkRow(WallpaperDataSet& table, WallpaperDataSet::RowId row) : table_(table), row_(row) {}
    // Blank reads 0.
    std::int32_t width() const { return table_.intValue(row_, field::width); }
    std::int32_t height() const { return table_.intValue(row_, field::height); }
    std::string filename() const { return table_.text(row_, field::filename); }
    // Sets date_shown, which moves the row to the end of the order for later walks.
    void stampShown(const QDateTime& when) { table_.setDateTime(row_, field::date_shown, when); }

private:
    WallpaperDataSet& table_;
    WallpaperDataSet::RowId row_;
};

// Walks the rows in `dates` order holding DBMutex, until visit returns false. Throws TableError when the
// wait fails; an error of visit passes through once the mutex is released.
void WalkRowsByDates(AppState& state, const std::function<bool(DatesWalkRow&)>& visit);

// A row as the import records it.
struct ImportedRow {
    std::string id;
    std::string secret;
    std::string server;
    std::string url;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string filename;
    QDateTime dateImported;
};

// True when a row with that Id exists. Holds DBMutex; throws TableError when the wait fails.
bool HasPhotoRow(AppState& state, const std::string& id);

// Appends a row with the import's fields set. Holds DBMutex; throws TableError when the wait fails.
void AppendImportedRow(AppState& state, const ImportedRow& row);

// Sets the photo's width and height where its row has both and either differs; a missing row, or one
// without width or height (as the preview adds them), stays as it is. True when the row changed. Holds
// DBMutex; throws TableError when the wait fails.
bool CorrectPhotoSize(AppState& state, const std::string& id, std::int32_t width, std::int32_t height);

} // namespace library
