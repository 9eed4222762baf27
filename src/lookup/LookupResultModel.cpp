// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookup/LookupResultModel.h"

LookupResultModel::LookupResultModel(QStringList headings, QObject *parent) :
      QAbstractTableModel(parent), m_headings(std::move(headings))
{ }

// A full reset rather than row inserts, since each search replaces the whole list.
void LookupResultModel::setRows(QList<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A row or column out of range gives an empty string rather than failing, so callers need not
// check the row's length first.
QString LookupResultModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const QStringList &r = m_rows.at(row);
    return column >= 0 && column < r.size() ? r.at(column) : QString();
}

int LookupResultModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: below any valid index there are no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LookupResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant LookupResultModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return value(index.row(), index.column());
}

// Vertical sections are numbered from 1, so row 0 reads 1, right-aligned; horizontal sections show
// the heading names and nothing for any other role.
QVariant LookupResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_headings.size())
            return m_headings.at(section);
        return {};
    }
    if (role == Qt::DisplayRole)
        return section + 1;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}
