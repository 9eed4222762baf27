// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CustomerTotals.h"

#include "data/BalanceRule.h"
#include "data/CodeIndex.h"
#include "data/Database.h"

#include <algorithm>
#include <vector>

namespace CustomerTotals {

namespace {

// What one movement adds to its customer's total.
QString summedSql(What what)
{
    switch (what) {
    case What::Balance:
        return BalanceRule::ofMovementSql();
    case What::Purchases:
        return QStringLiteral("TokenPlus");
    case What::Usage:
        break;
    }
    return QStringLiteral("TokenMinus");
}

QVariantList periodBinds(const Period &period)
{
    return { period.from.toString(Qt::ISODate), period.to.toString(Qt::ISODate) };
}

Outcome failed(Outcome o, const QString &why, QString *error)
{
    if (error)
        *error = why;
    return o;
}

// On a server the movements stay where they are: one statement sums them
// per customer and writes the whole column, as fast as the server can.
Outcome writeOnServer(Database &db, What what, const std::optional<Period> &period, QString *error,
    const ProgressStep &progress)
{
    const QString summed = summedSql(what);
    QVariantList binds;
    QString inPeriod;
    if (period) {
        inPeriod = QStringLiteral(" WHERE Data BETWEEN ? AND ?");
        binds = periodBinds(*period);
    }
    Transaction transaction(db);
    QString why;
    if (!transaction.isActive())
        return failed(Outcome::Failed, db.lastError(), error);
    // The statement's plan is the same for any size of ledger, but on a large
    // one its estimated cost passes the point where the server compiles it
    // to machine code first: half a second or more for a sum per row that
    // gains nothing by it.
    if (!db.exec(QStringLiteral("SET LOCAL jit = off"), {}, &why))
        return failed(Outcome::Failed, why, error);
    // All of a customer's movements are summed from the customer index
    // alone, one customer after the other; a period's need each movement's
    // date, so those are summed in one pass over the table and joined.
    const QString sql = period
        ? QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce(t.total, 0)"
                         " FROM Customers c LEFT JOIN (SELECT RifCliente, sum(%1) AS total"
                         " FROM History%2 GROUP BY RifCliente) t ON t.RifCliente = c.Codice"
                         " WHERE c.Indice = Customers.Indice")
              .arg(summed, inPeriod)
        : QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce((SELECT sum(%1)"
                         " FROM History h WHERE h.RifCliente = Customers.Codice), 0)")
              .arg(summed);
    if (!db.exec(sql, binds, &why))
        return failed(Outcome::Failed, why, error);
    // The one step, as for a small file: the last moment to stop, nothing
    // changed yet.
    if (progress && !progress(1, 1))
        return Outcome::Cancelled;
    if (!transaction.commit())
        return failed(Outcome::Failed, db.lastError(), error);
    return Outcome::Written;
}

// The totals of a file's customers, numbered as CodeIndex numbers the codes
// (the ledger's rule for the same code), each with its code as first met.
struct Totals {
    explicit Totals(CodeCase rule) : index(rule) { }
    CodeIndex index;
    std::vector<QByteArray> codes;
    std::vector<qint64> byNumber;
};

// How a file's movements are read for their totals.
struct Reading {
    QString sql;
    QVariantList binds;
    QString expectedSql; // how many rows the read will give, about
    qint64 stepRows = 0; // rows between two progress steps
};

// The sums per customer over a period. A period needs each movement's date,
// which only the table holds: one pass over the table, summed per customer
// here (a GROUP BY would sort the period's movements, or fetch each row at
// random to read its date).
Reading readingOf(What what, const Period &period)
{
    return { QStringLiteral("SELECT RifCliente, %1 FROM History WHERE Data BETWEEN ? AND ?")
                 .arg(summedSql(what)),
        periodBinds(period),
        // Foreseen from the first and last Indice, which the engine knows at once.
        QStringLiteral("SELECT (SELECT max(Indice) FROM History)"
                       " - (SELECT min(Indice) FROM History) + 1"),
        8192 };
}

// Reads the movements into `totals`. Progress is told every few thousand
// movements (every few hundred customers), out of a total a tenth larger than
// `expected` to leave room for the write. Written when all were read.
Outcome readTotals(Database &db, const Reading &reading, qint64 expected,
    const ProgressStep &progress, Totals &totals, QString *why)
{
    const bool reporting = bool(progress);
    qint64 read = 0;
    Statement s(db, reading.sql, reading.binds);
    while (s.next()) {
        if (!s.isNull(0)) {
            bool added = false;
            const std::string_view code = s.text(0);
            const size_t i = totals.index.add(code, &added);
            if (added) {
                totals.codes.emplace_back(code.data(), qsizetype(code.size()));
                totals.byNumber.push_back(0);
            }
            totals.byNumber[i] += s.int64(1);
        }
        if (reporting && ++read % reading.stepRows == 0
            && !progress(std::min(read, expected), expected + expected / 10))
            return Outcome::Cancelled;
    }
    if (!s.ok())
        return failed(Outcome::Failed, s.error(), why);
    return Outcome::Written;
}

const QString kDropTotals = QStringLiteral("DROP TABLE IF EXISTS temp.corvan_totals");

// The totals go to a table of this connection's own, and one statement writes
// the whole column from it; customers without movements get 0. A total outside
// the 32-bit range is refused by the column's own check, and the whole write
// with it.
bool writeTotals(Database &db, const Totals &totals, QString *why)
{
    if (!db.exec(kDropTotals, {}, why)
        || !db.exec(QStringLiteral("CREATE TEMP TABLE corvan_totals (Codice TEXT PRIMARY KEY "
                                   "COLLATE %1, Totale INTEGER NOT NULL) WITHOUT ROWID")
                        .arg(CodeIndex::collation(SqlDialect::Sqlite)),
            {}, why))
        return false;
    {
        Statement insert(db, QStringLiteral("INSERT INTO temp.corvan_totals VALUES (?, ?)"));
        for (size_t i = 0; i < totals.codes.size(); ++i)
            if (!insert.reset({ QString::fromUtf8(totals.codes[i]), totals.byNumber[i] })
                || !insert.run()) {
                *why = insert.error();
                return false;
            }
    }
    return db.exec(
        QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce((SELECT Totale "
                       "FROM temp.corvan_totals t WHERE t.Codice = Customers.Codice), 0)"),
        {}, why);
}

// While it lives, a file on a local disk (the one kind the write-ahead log is
// used on) is read through the system's memory map: every page of the table
// or the index is read, and a page read from the map costs no call into the
// system.
class MappedReads {
public:
    explicit MappedReads(Database &db) : m_db(db)
    {
        Statement journal(db, QStringLiteral("PRAGMA journal_mode"));
        m_on = journal.next() && journal.string(0).compare(u"wal", Qt::CaseInsensitive) == 0
            && db.exec(QStringLiteral("PRAGMA mmap_size = 2147418112"));
    }
    ~MappedReads()
    {
        if (m_on)
            m_db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
    }
    MappedReads(const MappedReads &) = delete;
    MappedReads &operator=(const MappedReads &) = delete;

private:
    Database &m_db;
    bool m_on = false;
};

// Customers per statement of writeAlongIndex: progress is told after each.
constexpr qint64 kSliceCustomers = 256;

// All of a customer's movements: the engine adds them up along the index on
// (RifCliente, TokenPlus, TokenMinus), which holds every value needed, one
// customer after the other, as the plainest UPDATE of the column does, in
// slices of customers (by Indice) so that progress is told and a stop heard
// between them. One transaction: every customer gets its total or none does.
Outcome writeAlongIndex(Database &db, What what, QString *error, const ProgressStep &progress)
{
    Transaction transaction(db);
    if (!transaction.isActive())
        return failed(Outcome::Failed, db.lastError(), error);
    auto rollback = [&](Outcome o, const QString &reason) {
        transaction.rollback();
        return failed(o, reason, error);
    };
    std::vector<qint64> customers;
    {
        Statement s(db, QStringLiteral("SELECT Indice FROM Customers ORDER BY Indice"));
        while (s.next())
            customers.push_back(s.int64(0));
        if (!s.ok())
            return rollback(Outcome::Failed, s.error());
    }
    const qint64 count = std::max<qint64>(1, qint64(customers.size()));
    Statement update(db,
        QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce((SELECT sum(%1)"
                       " FROM History h WHERE h.RifCliente = Customers.Codice), 0)"
                       " WHERE Indice BETWEEN ? AND ?")
            .arg(summedSql(what)));
    for (qint64 first = 0; first < qint64(customers.size()); first += kSliceCustomers) {
        const qint64 end = std::min(first + kSliceCustomers, qint64(customers.size()));
        if (!update.reset({ customers[size_t(first)], customers[size_t(end - 1)] })
            || !update.run())
            return rollback(Outcome::Failed, update.error());
        if (progress && end % kSliceCustomers == 0 && !progress(end, count + count / 10))
            return rollback(Outcome::Cancelled, {});
    }
    // The last moment to stop: nothing is changed yet.
    if (progress && !progress(count, count + count / 10))
        return rollback(Outcome::Cancelled, {});
    if (!transaction.commit())
        return failed(Outcome::Failed, db.lastError(), error);
    return Outcome::Written;
}

// Reads and writes in one transaction: the totals match the movements of one
// moment, and a failure leaves every old value in place.
Outcome writeOnFile(
    Database &db, What what, const Period &period, QString *error, const ProgressStep &progress)
{
    Transaction transaction(db);
    if (!transaction.isActive())
        return failed(Outcome::Failed, db.lastError(), error);
    auto rollback = [&](Outcome o, const QString &reason) {
        transaction.rollback();
        db.exec(kDropTotals);
        return failed(o, reason, error);
    };
    const Reading reading = readingOf(what, period);
    qint64 expected = 1;
    if (progress) {
        Statement count(db, reading.expectedSql);
        if (count.next())
            expected = std::max<qint64>(1, count.int64(0));
    }
    QString why;
    Totals totals(CodeIndex::ruleOf(db));
    const Outcome read = readTotals(db, reading, expected, progress, totals, &why);
    if (read != Outcome::Written)
        return rollback(read, why);
    if (!writeTotals(db, totals, &why))
        return rollback(Outcome::Failed, why);
    // The last moment to stop: nothing is changed yet.
    if (progress && !progress(expected, expected + expected / 10))
        return rollback(Outcome::Cancelled, {});
    if (!transaction.commit())
        return rollback(Outcome::Failed, db.lastError());
    db.exec(kDropTotals);
    return Outcome::Written;
}

} // namespace

Outcome write(Database &db, What what, const std::optional<Period> &period, QString *error,
    const ProgressStep &progress)
{
    // Every movement is read: the server may take its time.
    LongWork longWork(db);
    {
        bool ok = false;
        Statement any
            = db.select(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Customers)"), {}, &ok);
        if (!ok || !any.next())
            return failed(Outcome::CannotRead, any.error(), error);
        if (any.int64(0) == 0)
            return failed(Outcome::NoCustomers, {}, error);
    }
    if (db.isServer())
        return writeOnServer(db, what, period, error, progress);
    const MappedReads mapped(db);
    if (!period)
        return writeAlongIndex(db, what, error, progress);
    return writeOnFile(db, what, *period, error, progress);
}

} // namespace CustomerTotals
