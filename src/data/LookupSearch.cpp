// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LookupSearch.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/SortOrder.h"
#include "data/TextMatch.h"

QStringList Lookup::splitList(const QString &list)
{
    QStringList items = list.split(QLatin1Char(','));
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

LookupStatement LookupSearch::statement(Database &db, const LookupQuery &query, const QString &root)
{
    LookupStatement st;
    QString sql = QStringLiteral("select ");
    for (qsizetype i = 0; i < query.fields.size(); ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += query.fields.at(i) + QLatin1Char(' ');
    }
    sql += QStringLiteral("from ") + query.table + QLatin1Char(' ');

    bool rootCondition = false;
    if (!root.isEmpty()) {
        // The root may stand anywhere in the field.
        const QString pattern = QLatin1Char('*') + root + QLatin1Char('*');
        for (const QString &field : query.fields) {
            if (Schema::field(db, query.table, field.trimmed()).type != FieldType::Text)
                continue;
            sql += rootCondition ? QStringLiteral("or ") : QStringLiteral("where (");
            sql += QLatin1Char(' ') + TextMatch::condition(field, pattern, st.binds, db.dialect())
                + QLatin1Char(' ');
            rootCondition = true;
        }
        if (rootCondition)
            sql += QStringLiteral(" ) ");
    }
    if (!query.extraCondition.isEmpty()) {
        // Parenthesised so that an "or" inside it cannot escape the root test.
        sql += rootCondition ? QStringLiteral("and  ") : QStringLiteral("where ");
        sql += QLatin1Char('(') + query.extraCondition + QLatin1Char(')');
    }
    // In the order of the first field (the one picked), then of entry: the
    // same on both engines.
    if (!query.fields.isEmpty()) {
        const QString first = query.fields.first().trimmed();
        sql += QStringLiteral(" order by ") + SortOrder::term(db, query.table, first, first);
        if (!first.isEmpty() && first.compare(QLatin1String("Indice"), Qt::CaseInsensitive) != 0
            && Schema::field(db, query.table, QStringLiteral("Indice")).type != 0)
            sql += QStringLiteral(", Indice");
    }
    st.sql = sql;
    return st;
}

LookupResult LookupSearch::run(Database &db, const LookupQuery &query, const QString &root)
{
    LookupResult result;
    result.columns = int(query.fields.size());
    const LookupStatement st = statement(db, query, root);
    // The engine judges the pattern only when a row reaches it: refused, it is
    // an error even where no row would have (an empty table, a fixed condition).
    if (!st.binds.isEmpty()
        && !TextMatch::accepts(db, QLatin1Char('*') + root + QLatin1Char('*'), &result.error))
        return result;
    bool ok = false;
    Statement q = db.select(st.sql, st.binds, &ok, &result.error);
    if (!ok)
        return result;
    while (q.next()) {
        QStringList row;
        row.reserve(result.columns);
        for (int i = 0; i < result.columns; ++i)
            row.append(q.value(i).toString());
        result.rows.append(std::move(row));
    }
    if (!q.ok()) {
        result.error = q.error();
        result.rows.clear();
        return result;
    }
    result.ok = true;
    return result;
}
