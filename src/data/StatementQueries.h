// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reads of a customer statement besides its report: the balance carried
// into the period.

#include <QDate>
#include <QString>
#include <optional>

class Database;

namespace StatementQueries {

// The balance (BalanceRule) of the customer's movements dated before `from`
// (the movements up to the day before); nullopt
// when the engine refuses the read.
std::optional<qint64> balanceBefore(Database &db, const QString &code, const QDate &from);

} // namespace StatementQueries
