// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reads of the printed lists: the customer name a request window shows,
// and the statements of a report run over its main table (with a lookup table
// joined when asked), its selection condition bound, its rows read as the
// engine gives them.

#include "data/Condition.h"
#include "data/Database.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class Database;

// A field of one of the report's tables, both names as the database spells them.
struct ReportField {
    QString table;
    QString name;
};

struct ReportSortField {
    ReportField field;
    bool descending = false;
};

// The rows of one report statement, read one after the other.
class ReportRows {
public:
    ReportRows(Database &db, const QString &sql, const QVariantList &binds) :
          m_statement(db, sql, binds)
    { }

    bool ok() const { return m_statement.ok(); }
    const QString &error() const { return m_statement.error(); }
    // True with a row; false at the end or on an error (then ok() turns false).
    bool next() { return m_statement.next(); }

    bool isNull(int column) const { return m_statement.isNull(column); }
    bool isInteger(int column) const { return m_statement.isInteger(column); }
    qint64 int64(int column) const { return m_statement.int64(column); }
    double real(int column) const { return m_statement.real(column); }
    std::string_view text(int column) const { return m_statement.text(column); }
    QString string(int column) const { return m_statement.string(column); }

private:
    Statement m_statement;
};

class ReportQuery {
public:
    // `db` must outlive the query; a snapshot still held is let go at the end.
    ReportQuery(Database &db, const QString &mainTable);
    ~ReportQuery();
    ReportQuery(const ReportQuery &) = delete;
    ReportQuery &operator=(const ReportQuery &) = delete;

    // False when the connection is closed.
    bool isUsable() const { return m_db.isOpen(); }

    // The lookup table, joined (LEFT JOIN) where `key` equals `from`.
    void setLookup(const QString &lookupTable, const ReportField &key, const ReportField &from);
    // Only the rows that satisfy `selection`.
    void setSelection(Condition selection) { m_selection = std::move(selection); }

    // Every later statement reads the data of one moment, until the query ends.
    bool holdSnapshot(QString *error = nullptr);
    // True on a ledger kept on a database server.
    bool isServer() const;

    // The index scan: the group key (NULL without one) and `summed`, of every
    // selected row, in no particular order.
    std::unique_ptr<ReportRows> scan(
        const std::optional<ReportField> &group, const QList<ReportField> &summed, bool join) const;
    // The key and `values` of every row of the lookup table.
    std::unique_ptr<ReportRows> lookupRows(
        const ReportField &key, const QList<ReportField> &values) const;
    // `columns` of rows offset .. offset + limit of the selection in `order`
    // (then in the order the rows were stored), only the rows whose `group`
    // equals `groupKey` (without regard to case) when a group is given.
    std::unique_ptr<ReportRows> detailRows(const QList<ReportField> &columns, bool join,
        const QList<ReportSortField> &order, const std::optional<ReportField> &group,
        const QString &groupKey, qint64 limit, qint64 offset) const;
    // The sum of `plus` minus the sum of `minus` over the first `count`
    // selected rows in `order` (a running balance where a page starts).
    std::optional<qint64> netOfFirst(const ReportField &plus, const ReportField &minus, bool join,
        const QList<ReportSortField> &order, qint64 count) const;
    // The group key (when given) and `columns` of every selected row: by group
    // (without regard to case), then in `order`, then as stored.
    std::unique_ptr<ReportRows> allRows(const QList<ReportField> &columns, bool join,
        const QList<ReportSortField> &order, const std::optional<ReportField> &group) const;
    // The same rows in the same order, read so that the first ones come at
    // once: the engine walks an index in that order instead of sorting the
    // whole selection first (the first pages of a list, read while the rest
    // is still being counted).
    std::unique_ptr<ReportRows> firstRows(const QList<ReportField> &columns, bool join,
        const QList<ReportSortField> &order, const std::optional<ReportField> &group) const;
    // `values` of the lookup row whose `key` equals `keyValue` (none: no row).
    std::unique_ptr<ReportRows> lookupRow(
        const ReportField &key, const QList<ReportField> &values, const QString &keyValue) const;
    // The number of selected rows whose `group` equals `groupKey`, then the
    // sums of `summed` over them.
    std::unique_ptr<ReportRows> groupTotals(const ReportField &group, const QString &groupKey,
        const QList<ReportField> &summed, bool join) const;

private:
    QString from(bool join) const;
    QString groupEquals(const ReportField &group) const;
    QString groupOrder(const ReportField &group, bool walkIndex = false) const;
    QString where(const QString &extra) const;
    QString orderBy(const QList<ReportSortField> &order) const;

    Database &m_db;
    std::unique_ptr<Transaction> m_snapshot;
    QString m_mainTable;
    QString m_join; // empty without a lookup table
    Condition m_selection;
};

namespace ReportQueries {

enum class Found {
    Yes,
    No, // no customer has the code
    Failed, // the engine refused the read
};

// The name (RagioneSociale) of the customer whose code is `code`, compared as
// the code column compares (without regard to case). The code is bound.
Found customerName(Database &db, const QString &code, QString *name);

} // namespace ReportQueries
