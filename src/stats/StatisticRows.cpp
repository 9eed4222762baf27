// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/StatisticRows.h"

#include "data/Database.h"

#include <QGuiApplication>
#include <QPalette>

namespace StatisticRows {

bool load(const QString &databasePath, QList<StatisticRow> *rows, QString *error)
{
    // Cleared first, so a failed open leaves the caller with no rows rather than an earlier list.
    rows->clear();
    auto db = Database::open(databasePath, error);
    if (!db)
        return false;
    // Equal totals in code order, as the statistics reports sort them, so the
    // screen and the paper show the same customers on top.
    return StatisticTotals::readByTotal(*db, rows, error);
}

// For example, requesting 5 with 8 rows gives 5, with 3 rows gives 3, and with 1 row gives -1;
// requesting 1 with 1 row gives 1, because enough rows is checked before the two-row minimum.
int chartPoints(int requested, qsizetype rows)
{
    if (rows >= requested)
        return requested;
    if (rows < 2)
        return -1;
    return int(rows);
}

} // namespace StatisticRows

StatisticGridModel::StatisticGridModel(QObject *parent) : QAbstractTableModel(parent) { }

void StatisticGridModel::setHeaders(const QStringList &headers)
{
    m_headers = headers;
    // Tells attached views to repaint the header sections from 0 to the last one given.
    emit headerDataChanged(Qt::Horizontal, 0, int(m_headers.size()) - 1);
}

void StatisticGridModel::setRows(QList<StatisticRow> rows)
{
    // The reset brackets the swap so views drop every index into the old list before it is
    // replaced.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// For example, row 0 with total 12 gives "12", row 3 with 12 gives " 12", row 3 with -4 gives
// "-4", and a missing total gives empty text.
QString StatisticGridModel::totalText(qsizetype row, const std::optional<qint32> &total)
{
    if (!total)
        return {};
    const QString n = QString::number(*total);
    return row > 0 && *total >= 0 ? QLatin1Char(' ') + n : n;
}

int StatisticGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no rows or columns beneath it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StatisticGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant StatisticGridModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the last row give an empty value, not a read out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StatisticRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return r.code;
        case 1:
            return r.name;
        case 2:
            return totalText(index.row(), r.total);
        }
        break;
    case Qt::BackgroundRole:
        // The code column is the grid's fixed column, drawn like its header.
        if (index.column() == 0)
            return QGuiApplication::palette().button();
        break;
    default:
        break;
    }
    return {};
}

QVariant StatisticGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers come from the list; everything else falls back to the base
    // class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StatisticGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The code column is enabled but not selectable, like a fixed column; the name and total can
    // be selected.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
