// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The period totals of the token statistics: for every customer, the tokens
// bought (TokenPlus) or used (TokenMinus) in a period, both ends included,
// written into the work column Customers.RiepilogoGettoni that the chart
// window and the statistics reports read.

#include <QDate>
#include <QLocale>
#include <QString>

enum class StatisticKind { Purchases, Usage };

namespace PeriodTotals {

enum class Outcome {
    Written, // every customer has its total
    NoCustomers, // the Customers table has no rows; nothing written
    Failed, // the database refused; nothing written
};

// Computes every customer's total in one pass over History and writes the
// whole column with one statement, in one transaction; customers without
// movements in the period get 0, and a from-date after the to-date gives 0 to
// everyone. A total that does not fit
// the column's 32-bit range makes the engine refuse the write, and the column
// keeps its previous contents.
Outcome write(const QString &databasePath, StatisticKind kind, const QDate &from, const QDate &to,
    QString *error = nullptr);

// A period end as the user typed it: the forms VerificaData accepts (six or
// eight digits without separators included), read under the regional settings.
// Invalid QDate when it is no date.
QDate readDate(const QString &text, const QLocale &regional);

// The largest count of customers to chart: the count is a 16-bit number, and
// the request window names this limit when a larger one is typed.
inline constexpr qint16 maxCount = 32767;

enum class Count {
    Valid, // digits only, at most maxCount
    NoNumber, // empty, or anything but digits
    TooLarge, // digits only, but more than maxCount
};

// The number of customers to chart as typed; *count is set only when Valid.
Count checkCount(const QString &text, qint16 *count = nullptr);

// The same as a yes or no: true only for a Valid count.
bool readCount(const QString &text, qint16 *count = nullptr);

} // namespace PeriodTotals
