// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reading side of the statistics: every customer with the total last
// written into Customers.RiepilogoGettoni (see CustomerTotals.h).

#include <QList>
#include <QString>
#include <optional>

class Database;

struct StatisticRow {
    QString code;
    QString name;
    std::optional<qint32> total; // empty when the column holds no value
};

namespace StatisticTotals {

// Every customer, highest total first; equal totals by code (as the column
// compares codes, without regard to case), then in the order they were
// entered. False, with the engine's reason in *error, when the table cannot
// be read.
bool readByTotal(Database &db, QList<StatisticRow> *rows, QString *error = nullptr);

} // namespace StatisticTotals
