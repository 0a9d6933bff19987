/*
 * Reads and changes the wallpaper table kept in AppState: single fields by photo Id and field name
 * as text, the active-wallpaper mark, the walk in dates order, imported rows and size corrections.
 * Every call except TableFilePath and GetActiveWallpaper holds the DB lock for its whole body.
 * GetPhotoField and SetPhotoField turn a failed wait or any table error into false, while the
 * others throw TableError through requireGranted. Rows are found with findById, added with append
 * and then filled by the setters.
 */
#include "library/WallpaperDb.h"

namespace library {

namespace {

using Mutex = AppState::Mutex;

// Turns a refused lock into an exception for the calls whose return value is not a success flag;
// the two field calls check granted() themselves and return false instead.
void requireGranted(const StateLock& lock) {
    if (!lock.granted()) {
        throw TableError("The wallpaper table is closed");
    }
}

} // namespace

std::string TableFilePath(const AppState& state) {
    return state.DataFolder + kTableFileName;
}

bool GetPhotoField(AppState& state, const std::string& id, const std::string& field, std::string& value) {
    StateLock lock(state, Mutex::DB);
    if (!lock.granted()) {
        return false;
    }
    // Cleared only after the lock is granted, so a failed wait leaves the caller's value as it
    // was, while every later failure leaves it empty.
    value.clear();
    // The catch-all turns an unknown field name, a conversion or a table error into false, so no
    // exception leaves this call.
    try {
        WallpaperDataSet& table = state.table();
        int index = WallpaperDataSet::fieldIndex(field);
        auto row = table.findById(id);
        if (!row) {
            return false;
        }
        value = table.fieldAsText(*row, index);
    } catch (...) {
        return false;
    }
    // A row that exists but whose field is blank or empty text also yields false.
    return !value.empty();
}

bool SetPhotoField(AppState& state, const std::string& id, const std::string& field, const std::string& value) {
    StateLock lock(state, Mutex::DB);
    if (!lock.granted()) {
        return false;
    }
    try {
        WallpaperDataSet& table = state.table();
        // Convert first, so that a bad field name or value adds no half-made row.
        int index = WallpaperDataSet::fieldIndex(field);
        WallpaperDataSet::Value converted = WallpaperDataSet::valueFromText(index, value);
        auto row = table.findById(id);
        if (!row) {
            // The new row gets only its Id here; the other fields stay blank until later calls set
            // them.
            row = table.append();
            table.setText(*row, field::Id, id);
        }
        table.setValue(*row, index, std::move(converted));
    } catch (...) {
        return false;
    }
    return true;
}

void SetActiveWallpaper(AppState& state, const std::string& fileName) {
    StateLock lock(state, Mutex::DB);
    requireGranted(lock);
    WallpaperDataSet& table = state.table();
    std::optional<WallpaperDataSet::RowId> match;
    for (WallpaperDataSet::RowId row : table.rowsInOrder()) {
        // Clears every row that reads 1, not only the first, so after the loop the matched row is
        // the only one holding 1.
        if (!table.isBlank(row, field::isActive) && table.intValue(row, field::isActive) == 1) {
            table.setInt(row, field::isActive, 0);
        }
        // The !match test keeps the first row in order with this filename; later rows with the
        // same name are only cleared.
        if (!match && table.text(row, field::filename) == fileName) {
            match = row;
        }
    }
    // With rows "a.jpg" (active) and "b.jpg", asking for "c.jpg" clears "a.jpg", appends a row
    // with filename "c.jpg" and marks it 1.
    if (!match) {
        match = table.append();
        table.setText(*match, field::filename, fileName);
    }
    table.setInt(*match, field::isActive, 1);
}

std::string GetActiveWallpaper(const AppState& state) {
    const WallpaperDataSet& table = state.table();
    for (WallpaperDataSet::RowId row : table.rowsInOrder()) {
        if (!table.isBlank(row, field::isActive) && table.intValue(row, field::isActive) == 1) {
            return table.text(row, field::filename);
        }
    }
    return std::string();
}

void WalkRowsByDates(AppState& state, const std::function<bool(DatesWalkRow&)>& visit) {
    StateLock lock(state, Mutex::DB);
    requireGranted(lock);
    WallpaperDataSet& table = state.table();
    // A copy of the order: a stamped row moves to the end and must not be met again in this walk.
    for (WallpaperDataSet::RowId row : table.rowsInOrder()) {
        // The view holds a reference into the table and is only valid during this visit, while the
        // lock is held.
        DatesWalkRow view(table, row);
        if (!visit(view)) {
            break;
        }
    }
}

bool HasPhotoRow(AppState& state, const std::string& id) {
    StateLock lock(state, Mutex::DB);
    requireGranted(lock);
    return state.table().findById(id).has_value();
}

void AppendImportedRow(AppState& state, const ImportedRow& r) {
    StateLock lock(state, Mutex::DB);
    requireGranted(lock);
    WallpaperDataSet& table = state.table();
    // Always appends; no existing row with the same Id is looked for here.
    WallpaperDataSet::RowId row = table.append();
    table.setText(row, field::Id, r.id);
    table.setText(row, field::secret, r.secret);
    table.setText(row, field::server, r.server);
    table.setText(row, field::URL, r.url);
    table.setInt(row, field::width, r.width);
    table.setInt(row, field::height, r.height);
    table.setText(row, field::filename, r.filename);
    table.setDateTime(row, field::date_imported, r.dateImported);
}

bool CorrectPhotoSize(AppState& state, const std::string& id, std::int32_t width, std::int32_t height) {
    StateLock lock(state, Mutex::DB);
    requireGranted(lock);
    WallpaperDataSet& table = state.table();
    const auto row = table.findById(id);
    // Example: a stored 1920 by 1080 called with 1920 and 1080 returns false and writes nothing,
    // while 1920 and 1200 overwrites both fields and returns true.
    if (!row || table.isBlank(*row, field::width) || table.isBlank(*row, field::height) ||
        (table.intValue(*row, field::width) == width && table.intValue(*row, field::height) == height)) {
        return false;
    }
    table.setInt(*row, field::width, width);
    table.setInt(*row, field::height, height);
    return true;
}

} // namespace library
