// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/StatisticTotals.h"

#include "data/Database.h"
#include "data/SortOrder.h"

namespace StatisticTotals {

bool readByTotal(Database &db, QList<StatisticRow> *rows, QString *error)
{
    // Cleared first, so a failed read leaves an empty list rather than rows left from an earlier
    // call.
    rows->clear();
    bool ok = false;
    // Codes are unique: the order is complete without the row number.
    const QString customers = QStringLiteral("Customers");
    // The total's term comes first, then the code by the column's own collation, then Indice as
    // the last tiebreak.
    Statement q = db.select(QStringLiteral("SELECT Codice, RagioneSociale, RiepilogoGettoni"
                                           " FROM Customers ORDER BY ")
            + SortOrder::term(db, customers, QStringLiteral("RiepilogoGettoni"),
                QStringLiteral("RiepilogoGettoni"), true)
            + QStringLiteral(", ")
            + SortOrder::term(db, customers, QStringLiteral("Codice"), QStringLiteral("Codice"))
            + QStringLiteral(", Indice"),
        {}, &ok, error);
    // The select was handed `error`, so the engine's reason reaches the caller from there.
    if (!ok)
        return false;
    while (q.next()) {
        StatisticRow r;
        r.code = q.value(0).toString();
        r.name = q.value(1).toString();
        // A NULL total leaves `total` empty instead of reading as 0.
        if (!q.isNull(2))
            r.total = q.value(2).toInt();
        rows->append(std::move(r));
    }
    return true;
}

} // namespace StatisticTotals
