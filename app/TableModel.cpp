/*
 * Presents the wallpaper table to a Qt view through a list of row ids taken at the last refresh.
 * Each cell read locks DBMutex and returns nothing for an id at or past the table's current row
 * count.
 */
#include "app/TableModel.h"

#include "platform/Text.h"

TableModel::TableModel(library::AppState& state, QObject* parent) : QAbstractTableModel(parent), state_(state) {}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(library::WallpaperDataSet::schema().size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) {
        return {};
    }
    library::StateLock lock(state_, library::AppState::Mutex::DB);
    // When the lock is not granted, the cell shows empty.
    if (!lock.granted()) {
        return {};
    }
    auto row = rows_[static_cast<size_t>(index.row())];
    // rows_ can be stale between refreshes, so an id beyond the current row count gives an empty
    // cell.
    if (row >= state_.table().rowCount()) {
        return {};
    }
    return platform::fromCp1252(state_.table().fieldAsText(row, index.column()));
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    const auto& schema = library::WallpaperDataSet::schema();
    if (orientation == Qt::Horizontal && section >= 0 && static_cast<size_t>(section) < schema.size()) {
        return QString::fromStdString(schema[static_cast<size_t>(section)].name);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TableModel::refresh() {
    // The reset brackets the swap so that attached views drop their cached indexes. If the lock is
    // refused, the model is left with zero rows.
    beginResetModel();
    {
        library::StateLock lock(state_, library::AppState::Mutex::DB);
        rows_ = lock.granted() ? state_.table().rowsInOrder() : std::vector<library::WallpaperDataSet::RowId>{};
    }
    endResetModel();
}
