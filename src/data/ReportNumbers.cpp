// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ReportNumbers.h"

#include "data/Database.h"

std::optional<qint64> ReportNumbers::highest(const QString &databasePath)
{
    std::unique_ptr<Database> db = Database::open(databasePath);
    if (!db)
        return std::nullopt;
    bool ok = false;
    // Walks the report-number index from the top down to the first report.
    Statement q = db->select(QStringLiteral("SELECT NumeroRapportino FROM History "
                                            "WHERE Tipo = ? AND NumeroRapportino IS NOT NULL "
                                            "ORDER BY NumeroRapportino DESC LIMIT 1"),
        { QStringLiteral("R") }, &ok);
    if (!ok || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}
