#pragma once

#include "library/AppState.h"

#include <QAbstractTableModel>

// The data link between the wallpaper table and the main window's grid. The table is read under
// DBMutex, since download threads may write rows while the grid asks for them.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(library::AppState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes a fresh look at the table (row count and order).
    void refresh();

private:
    library::AppState& state_;
    std::vector<library::WallpaperDataSet::RowId> rows_; // in `dates` order, as of the last refresh
};
