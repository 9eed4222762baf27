// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ledger's balance, written once: what a customer's movements added
// (TokenPlus) less what they used (TokenMinus). Every place that shows, prints,
// carries forward or stores a balance takes it from here: the balance at the
// desk and in the customers window (SaldoCliente), a statement's opening
// balance (StatementQueries) and running balance (the report document), the
// stored totals the customer list prints (CustomerTotals) and a report's
// balance where a page starts (ReportQuery).
//
// One width: a balance is 64 bits wide wherever it is computed. (A stored
// total, RiepilogoGettoni, keeps the column's 32 bits: a total beyond them is
// refused where it is written, never cut.)
//
// One spelling for both engines: the expressions below read the same on a
// file and on a server (a sum of 32-bit integers is a 64-bit integer on both).

#include <QString>
#include <QtGlobal>

namespace BalanceRule {

// A balance, or a part of one.
using Tokens = qint64;

// The balance of what added `plus` and used `minus`.
constexpr Tokens net(Tokens plus, Tokens minus) { return plus - minus; }

// SQL: the balance of the rows a query selects, 0 when it selects none.
// `plus` and `minus` are the column expressions of the tokens added and used.
QString overRowsSql(const QString &plus = QStringLiteral("TokenPlus"),
    const QString &minus = QStringLiteral("TokenMinus"));

// SQL: what one movement adds to its customer's balance, to be summed per
// customer (sum() over it is the balance of the movements summed).
QString ofMovementSql();

// SQL: the balance of one customer (bound first: its code, compared as the
// ledger compares codes), over its movements that also meet `condition`
// (further binds follow the code), as one row of one column.
QString ofCustomerSql(const QString &condition = QString());

} // namespace BalanceRule
