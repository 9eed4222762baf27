// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/PeriodTotals.h"

#include "core/InputRoutines.h"
#include "data/CustomerTotals.h"
#include "data/Database.h"

namespace PeriodTotals {

// Opens the ledger, chooses purchases or usage from the kind, and maps CustomerTotals' outcome one
// to one; a failed open and any other outcome both give Failed, with error passed through to both
// calls.
Outcome write(const QString &databasePath, StatisticKind kind, const QDate &from, const QDate &to,
    QString *error)
{
    auto db = Database::open(databasePath, error);
    if (!db)
        return Outcome::Failed;
    const CustomerTotals::What what = kind == StatisticKind::Purchases
        ? CustomerTotals::What::Purchases
        : CustomerTotals::What::Usage;
    switch (CustomerTotals::write(*db, what, CustomerTotals::Period { from, to }, error)) {
    case CustomerTotals::Outcome::Written:
        return Outcome::Written;
    case CustomerTotals::Outcome::NoCustomers:
        return Outcome::NoCustomers;
    default:
        return Outcome::Failed;
    }
}

QDate readDate(const QString &text, const QLocale &regional)
{
    QString judged;
    // VerificaData writes the text it accepted into judged, and regionalDate reads that rather
    // than the raw input.
    if (!VerificaData(text, regional, &judged))
        return {};
    return regionalDate(judged, regional);
}

Count checkCount(const QString &text, qint16 *count)
{
    const QString t = text.trimmed();
    // Trimming first lets " 12 " count as 12.
    if (t.isEmpty() || !SoloNumeri(t))
        return Count::NoNumber;
    bool fits = false;
    // Example: "40000" parses but exceeds 32767, so it is TooLarge.
    const qlonglong n = t.toLongLong(&fits);
    // A run of digits too long even for 64 bits is too large all the same.
    if (!fits || n > maxCount)
        return Count::TooLarge;
    // *count is left untouched on NoNumber or TooLarge.
    if (count)
        *count = static_cast<qint16>(n);
    return Count::Valid;
}

bool readCount(const QString &text, qint16 *count)
{
    return checkCount(text, count) == Count::Valid;
}

} // namespace PeriodTotals
