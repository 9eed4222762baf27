// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SortOrder.h"

#include "data/CodeIndex.h"
#include "data/Database.h"

namespace {

// The fields of the ledger that may hold no value.
bool mayBeEmpty(const QString &table, const QString &field)
{
    static const QStringList required
        = { QStringLiteral("Indice"), QStringLiteral("Codice"), QStringLiteral("RagioneSociale"),
              QStringLiteral("RifCliente"), QStringLiteral("Descrizione"), QStringLiteral("Data"),
              QStringLiteral("TokenPlus"), QStringLiteral("TokenMinus") };
    Q_UNUSED(table);
    return !required.contains(field, Qt::CaseInsensitive);
}

} // namespace

namespace SortOrder {

bool isCode(const QString &table, const QString &field)
{
    return (table.compare(QLatin1String("Customers"), Qt::CaseInsensitive) == 0
               && field.compare(QLatin1String("Codice"), Qt::CaseInsensitive) == 0)
        || (table.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0
            && field.compare(QLatin1String("RifCliente"), Qt::CaseInsensitive) == 0);
}

QString term(const Database &db, const QString &table, const QString &field,
    const QString &columnSql, bool descending)
{
    QString t = columnSql;
    // Codes in the order of the ledger's rule for the same code.
    if (isCode(table, field))
        t = CodeIndex::orderSql(db.dialect(), columnSql);
    if (descending)
        t += QStringLiteral(" DESC");
    // The file's own place for empty values, said to both engines.
    if (mayBeEmpty(table, field))
        t += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return t;
}

} // namespace SortOrder
