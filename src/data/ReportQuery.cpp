// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ReportQuery.h"

#include "data/BalanceRule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SortOrder.h"

namespace {

// Both names are quoted and the column is always qualified by its table, so a field stays
// unambiguous once the lookup table is joined: the quoted table name, a dot, then the quoted field
// name.
QString columnSql(const ReportField &f)
{
    return Database::quoted(f.table) + QLatin1Char('.') + Database::quoted(f.name);
}

// The optional first field leads the list, so callers read it as column 0 and `columns` from
// column 1 on; with no first field and no columns the result is empty.
QString listSql(const std::optional<ReportField> &first, const QList<ReportField> &columns)
{
    QStringList parts;
    if (first)
        parts << columnSql(*first);
    for (const ReportField &f : columns)
        parts << columnSql(f);
    return parts.join(QStringLiteral(", "));
}

} // namespace

ReportQuery::ReportQuery(Database &db, const QString &mainTable) : m_db(db), m_mainTable(mainTable)
{ }

ReportQuery::~ReportQuery() = default;

void ReportQuery::setLookup(
    const QString &lookupTable, const ReportField &key, const ReportField &from)
{
    // Only one lookup join is kept: a second call replaces the first. The leading space lets
    // from() append it directly after the main table.
    m_join = QStringLiteral(" LEFT JOIN %1 ON %2 = %3")
                 .arg(Database::quoted(lookupTable), columnSql(key), columnSql(from));
}

bool ReportQuery::holdSnapshot(QString *error)
{
    // The read transaction stays open as long as m_snapshot lives, so every later statement
    // through m_db sees the same moment's data until the query is destroyed.
    m_snapshot = std::make_unique<Transaction>(m_db, Transaction::Mode::Read);
    if (m_snapshot->isActive())
        return true;
    // An inactive transaction is dropped, leaving m_snapshot empty so a later call can try again.
    m_snapshot.reset();
    if (error)
        *error = m_db.lastError();
    return false;
}

// Groups compare as the file's NOCASE compares: ASCII letters folded, every
// other character by its code. The server spells it with lower() in the
// byte-order collation.
QString ReportQuery::groupEquals(const ReportField &group) const
{
    // Codes already compare without regard to case by their own collation
    // on the server, and the code index answers that.
    if (m_db.isServer() && Schema::isCodeField(group.name))
        return columnSql(group) + QStringLiteral(" = ?");
    // On a server, a non-code group folds both sides with lower() under byte-order collation;
    // groupOrder uses the same expression, so the rows groupTotals counts for one key are the rows
    // allRows puts together.
    if (m_db.isServer())
        return QStringLiteral("lower(CAST(%1 AS TEXT) COLLATE \"C\") = lower(?)")
            .arg(columnSql(group));
    // In a file, NOCASE on the comparison gives the same folding the code column has.
    return columnSql(group) + QStringLiteral(" = ? COLLATE NOCASE");
}

// Each branch mirrors the matching branch of groupEquals, so grouping order and group equality
// never disagree; walkIndex only matters in a file.
QString ReportQuery::groupOrder(const ReportField &group, bool walkIndex) const
{
    if (m_db.isServer() && Schema::isCodeField(group.name))
        return SortOrder::term(m_db, group.table, group.name, columnSql(group));
    if (m_db.isServer())
        return QStringLiteral("lower(CAST(%1 AS TEXT) COLLATE \"C\")").arg(columnSql(group));
    if (walkIndex)
        return columnSql(group) + QStringLiteral(" COLLATE NOCASE");
    // "+" keeps the engine from walking the code index row by row.
    return QStringLiteral("(+%1) COLLATE NOCASE").arg(columnSql(group));
}

bool ReportQuery::isServer() const { return m_db.isServer(); }

// With join false, m_join is left out even when a lookup is set, so statements reading only
// main-table columns skip the join.
QString ReportQuery::from(bool join) const
{
    return QStringLiteral(" FROM ") + Database::quoted(m_mainTable) + (join ? m_join : QString());
}

// The selection comes first in the WHERE clause, and callers append their own binds after
// m_selection.binds(), so the placeholders and values line up; with neither part, no WHERE is
// written.
QString ReportQuery::where(const QString &extra) const
{
    QStringList c;
    if (!m_selection.isEmpty())
        c << m_selection.sql();
    if (!extra.isEmpty())
        c << extra;
    return c.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.join(QStringLiteral(" AND "));
}

// Ending with the row's own number makes the order total, so LIMIT/OFFSET pages and netOfFirst's
// first `count` rows pick the same rows on every run.
QString ReportQuery::orderBy(const QList<ReportSortField> &order) const
{
    QStringList parts;
    for (const ReportSortField &k : order)
        parts << SortOrder::term(
            m_db, k.field.table, k.field.name, columnSql(k.field), k.descending);
    // Last the row's own number: in a file the engine's row id, on a server
    // the key the ledger's tables number their rows with.
    parts << Database::quoted(m_mainTable)
            + (m_db.isServer() ? QStringLiteral(".Indice") : QStringLiteral(".rowid"));
    return parts.join(QStringLiteral(", "));
}

std::unique_ptr<ReportRows> ReportQuery::scan(
    const std::optional<ReportField> &group, const QList<ReportField> &summed, bool join) const
{
    QStringList scanned;
    // The NULL keeps the summed fields at columns 1 onward whether or not a group is given.
    scanned << (group ? columnSql(*group) : QStringLiteral("NULL"));
    for (const ReportField &f : summed)
        scanned << columnSql(f);
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT ") + scanned.join(QStringLiteral(", ")) + from(join) + where({}),
        m_selection.binds());
}

std::unique_ptr<ReportRows> ReportQuery::lookupRows(
    const ReportField &key, const QList<ReportField> &values) const
{
    // No selection and no binds: every row of the lookup table is read.
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT %1 FROM %2").arg(listSql(key, values), Database::quoted(key.table)),
        QVariantList());
}

std::unique_ptr<ReportRows> ReportQuery::detailRows(const QList<ReportField> &columns, bool join,
    const QList<ReportSortField> &order, const std::optional<ReportField> &group,
    const QString &groupKey, qint64 limit, qint64 offset) const
{
    // The bind order follows the placeholders: selection values, then groupKey for groupEquals'
    // `?`, then LIMIT, then OFFSET.
    QVariantList binds = m_selection.binds();
    if (group)
        binds << groupKey;
    binds << limit << offset;
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT ") + listSql(std::nullopt, columns) + from(join)
            + where(group ? groupEquals(*group) : QString()) + QStringLiteral(" ORDER BY ")
            + orderBy(order) + QStringLiteral(" LIMIT ? OFFSET ?"),
        binds);
}

std::optional<qint64> ReportQuery::netOfFirst(const ReportField &plus, const ReportField &minus,
    bool join, const QList<ReportSortField> &order, qint64 count) const
{
    // A count of zero or less means no rows precede the page, so 0 is returned without a query.
    if (count <= 0)
        return 0;
    QVariantList binds = m_selection.binds();
    binds << count;
    // The inner query takes the first `count` rows in the same order detailRows pages through. For
    // example, count 50 gives the balance just before the row at offset 50.
    ReportRows rows(m_db,
        QStringLiteral("SELECT ")
            + BalanceRule::overRowsSql(QStringLiteral("p"), QStringLiteral("m"))
            + QStringLiteral(" FROM (SELECT %1 AS p, %2 AS m")
                  .arg(columnSql(plus), columnSql(minus))
            + from(join) + where({}) + QStringLiteral(" ORDER BY ") + orderBy(order)
            + QStringLiteral(" LIMIT ?) AS first_rows"),
        binds);
    // No row, which includes a refused statement, gives nullopt rather than 0.
    if (!rows.next())
        return std::nullopt;
    return rows.int64(0);
}

std::unique_ptr<ReportRows> ReportQuery::allRows(const QList<ReportField> &columns, bool join,
    const QList<ReportSortField> &order, const std::optional<ReportField> &group) const
{
    QString sorted = orderBy(order);
    // The group key is sorted first, so each group's rows are consecutive; listSql also puts that
    // key at column 0.
    if (group)
        sorted = groupOrder(*group) + QStringLiteral(", ") + sorted;
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT ") + listSql(group, columns) + from(join) + where({})
            + QStringLiteral(" ORDER BY ") + sorted,
        m_selection.binds());
}

std::unique_ptr<ReportRows> ReportQuery::firstRows(const QList<ReportField> &columns, bool join,
    const QList<ReportSortField> &order, const std::optional<ReportField> &group) const
{
    QString sorted = orderBy(order);
    // walkIndex lets the file engine follow the code index in order instead of sorting first.
    if (group)
        sorted = groupOrder(*group, true) + QStringLiteral(", ") + sorted;
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT ") + listSql(group, columns) + from(join) + where({})
            + QStringLiteral(" ORDER BY ") + sorted,
        m_selection.binds());
}

std::unique_ptr<ReportRows> ReportQuery::lookupRow(
    const ReportField &key, const QList<ReportField> &values, const QString &keyValue) const
{
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(listSql(std::nullopt, values), Database::quoted(key.table), columnSql(key)),
        QVariantList { keyValue });
}

std::unique_ptr<ReportRows> ReportQuery::groupTotals(const ReportField &group,
    const QString &groupKey, const QList<ReportField> &summed, bool join) const
{
    // count(*) is column 0. coalesce turns the sum over an empty group into 0 instead of NULL, so
    // a key with no selected rows reads 0, 0, ...
    QStringList parts { QStringLiteral("count(*)") };
    for (const ReportField &f : summed)
        parts << QStringLiteral("coalesce(sum(%1), 0)").arg(columnSql(f));
    QVariantList binds = m_selection.binds();
    // groupKey goes last because groupEquals' `?` comes after the selection's placeholders in the
    // WHERE clause.
    binds << groupKey;
    return std::make_unique<ReportRows>(m_db,
        QStringLiteral("SELECT ") + parts.join(QStringLiteral(", ")) + from(join)
            + where(groupEquals(group)),
        binds);
}

namespace ReportQueries {

Found customerName(Database &db, const QString &code, QString *name)
{
    bool ok = false;
    Statement q = db.select(
        QStringLiteral("SELECT RagioneSociale FROM Customers WHERE Codice = ?"), { code }, &ok);
    // Failed is reported for an engine error, No for a missing code, and `name` is written only on
    // Yes.
    if (!ok)
        return Found::Failed;
    if (!q.next())
        return Found::No;
    if (name)
        *name = q.value(0).toString();
    return Found::Yes;
}

} // namespace ReportQueries
