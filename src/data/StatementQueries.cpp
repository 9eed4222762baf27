// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/StatementQueries.h"

#include "data/BalanceRule.h"
#include "data/Database.h"

std::optional<qint64> StatementQueries::balanceBefore(
    Database &db, const QString &code, const QDate &from)
{
    bool ok = false;
    // Binds the code, then `from` as yyyy-MM-dd text, so the condition keeps only the movements
    // dated strictly before it.
    Statement q = db.select(BalanceRule::ofCustomerSql(QStringLiteral("Data < ?")),
        { code, from.toString(Qt::ISODate) }, &ok);
    // Nullopt also when the select gives back no row.
    if (!ok || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}
