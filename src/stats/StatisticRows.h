// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the statistics chart window shows: every customer with the period total
// last written into Customers.RiepilogoGettoni, highest total first, and the
// grid model that lists them.

#include "data/StatisticTotals.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace StatisticRows {

// Every customer, highest total first; equal totals by code (as the column
// compares codes, without regard to case), the order of the printed
// statistics (Sort = RiepilogoGettoni DESC, Codice).
// False, with the engine's reason in *error, when the file cannot be read.
bool load(const QString &databasePath, QList<StatisticRow> *rows, QString *error = nullptr);

// How many customers the chart shows for a requested count: the count itself
// when there are enough rows, otherwise all the rows, but never a chart of one
// customer unless exactly one was asked for. -1: not enough data.
int chartPoints(int requested, qsizetype rows);

} // namespace StatisticRows

// The grid of the chart window: code, name and total of every customer. The
// first row shows its total bare, every later row with a leading blank when
// it is not negative (as the grid has always written them).
class StatisticGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StatisticGridModel(QObject *parent = nullptr);

    void setHeaders(const QStringList &headers);
    void setRows(QList<StatisticRow> rows);
    const QList<StatisticRow> &rows() const { return m_rows; }

    static QString totalText(qsizetype row, const std::optional<qint32> &total);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_headers;
    QList<StatisticRow> m_rows;
};
