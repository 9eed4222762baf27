// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CustomerTotals.h"

#include "data/CodeIndex.h"
#include "data/Database.h"

#include <algorithm>
#include <vector>

namespace CustomerTotals {

namespace {

// On a server the movements stay where they are: one statement sums them
// per customer and writes the whole column, as fast as the server can.
Outcome writeOnServer(Database &db, What what, const std::optional<Period> &period, QString *error,
    const ProgressStep &progress)
{
    const QString summed = what == What::Balance ? QStringLiteral("TokenPlus - TokenMinus")
        : what == What::Purchases                ? QStringLiteral("TokenPlus")
                                                 : QStringLiteral("TokenMinus");
    QVariantList binds;
    QString inPeriod;
    if (period) {
        inPeriod = QStringLiteral(" WHERE Data BETWEEN ? AND ?");
        binds = { period->from.toString(Qt::ISODate), period->to.toString(Qt::ISODate) };
    }
    Transaction transaction(db);
    QString why;
    if (!transaction.isActive()) {
        if (error)
            *error = db.lastError();
        return Outcome::Failed;
    }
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
    if (!db.exec(sql, binds, &why)) {
        if (error)
            *error = why;
        return Outcome::Failed;
    }
    // The one step, as for a small file: the last moment to stop, nothing
    // changed yet.
    if (progress && !progress(1, 1))
        return Outcome::Cancelled;
    if (!transaction.commit()) {
        if (error)
            *error = db.lastError();
        return Outcome::Failed;
    }
    return Outcome::Written;
}

} // namespace

Outcome write(Database &db, What what, const std::optional<Period> &period, QString *error,
    const ProgressStep &progress)
{
    auto fail = [&](Outcome o, const QString &why) {
        if (error)
            *error = why;
        return o;
    };
    // Every movement is read: the server may take its time.
    LongWork longWork(db);
    {
        bool ok = false;
        Statement any
            = db.select(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Customers)"), {}, &ok);
        if (!ok || !any.next())
            return fail(Outcome::CannotRead, any.error());
        if (any.int64(0) == 0)
            return fail(Outcome::NoCustomers, {});
    }

    if (db.isServer())
        return writeOnServer(db, what, period, error, progress);

    // Reads and writes in one transaction: the totals match the movements of
    // one moment, and a failure leaves every old value in place.
    QString why;
    Transaction transaction(db);
    if (!transaction.isActive())
        return fail(Outcome::Failed, db.lastError());
    // The totals numbered as CodeIndex numbers the codes (the engine's NOCASE
    // comparison), each with its code as first met.
    CodeIndex index;
    std::vector<QByteArray> codes;
    std::vector<qint64> byNumber;
    const QString dropTotals = QStringLiteral("DROP TABLE IF EXISTS temp.corvan_totals");
    auto rollback = [&](Outcome o, const QString &reason) {
        transaction.rollback();
        db.exec(dropTotals);
        return fail(o, reason);
    };

    // The sums per customer. Without a period the engine adds them up along
    // the index on (RifCliente, TokenPlus, TokenMinus), which holds every value
    // needed, one row per customer, as fast as any reading of the movements.
    // A period needs each movement's date, which only the table holds: one
    // pass over the table, summed per customer here (a GROUP BY would sort
    // the period's movements, or fetch each row at random to read its date).
    const QString summed = what == What::Balance ? QStringLiteral("TokenPlus - TokenMinus")
        : what == What::Purchases                ? QStringLiteral("TokenPlus")
                                                 : QStringLiteral("TokenMinus");
    QString sql;
    QVariantList binds;
    QString expectedSql; // how many rows the read will give, about
    qint64 stepRows = 0;
    if (period) {
        sql = QStringLiteral("SELECT RifCliente, %1 FROM History WHERE Data BETWEEN ? AND ?")
                  .arg(summed);
        binds = { period->from.toString(Qt::ISODate), period->to.toString(Qt::ISODate) };
        // Foreseen from the first and last Indice, which the engine knows at once.
        expectedSql = QStringLiteral("SELECT (SELECT max(Indice) FROM History)"
                                     " - (SELECT min(Indice) FROM History) + 1");
        stepRows = 8192;
    } else {
        sql = QStringLiteral("SELECT RifCliente, sum(%1) FROM History GROUP BY RifCliente")
                  .arg(summed);
        expectedSql = QStringLiteral("SELECT count(*) FROM Customers");
        stepRows = 256;
    }
    // Progress is told every few thousand movements (every few hundred
    // customers), out of a total a tenth larger to leave room for the write.
    qint64 expected = 1;
    if (progress) {
        Statement count(db, expectedSql);
        if (count.next())
            expected = std::max<qint64>(1, count.int64(0));
    }
    {
        const bool reporting = bool(progress);
        qint64 read = 0;
        Statement s(db, sql, binds);
        while (s.next()) {
            if (!s.isNull(0)) {
                bool added = false;
                const std::string_view code = s.text(0);
                const size_t i = index.add(code, &added);
                if (added) {
                    codes.emplace_back(code.data(), qsizetype(code.size()));
                    byNumber.push_back(0);
                }
                byNumber[i] += s.int64(1);
            }
            if (reporting && ++read % stepRows == 0
                && !progress(std::min(read, expected), expected + expected / 10))
                return rollback(Outcome::Cancelled, {});
        }
        if (!s.ok())
            return rollback(Outcome::Failed, s.error());
    }

    // The totals go to a table of this connection's own, and one statement
    // writes the whole column from it; customers without movements get 0. A
    // total outside the 32-bit range is refused by the table's own check, and
    // the whole write with it.
    if (!db.exec(dropTotals, {}, &why)
        || !db.exec(QStringLiteral("CREATE TEMP TABLE corvan_totals (Codice TEXT PRIMARY KEY "
                                   "COLLATE NOCASE, Totale INTEGER NOT NULL) WITHOUT ROWID"),
            {}, &why))
        return rollback(Outcome::Failed, why);
    {
        Statement insert(db, QStringLiteral("INSERT INTO temp.corvan_totals VALUES (?, ?)"));
        for (size_t i = 0; i < codes.size(); ++i)
            if (!insert.reset({ QString::fromUtf8(codes[i]), byNumber[i] }) || !insert.run())
                return rollback(Outcome::Failed, insert.error());
    }
    if (!db.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce((SELECT Totale "
                                "FROM temp.corvan_totals t WHERE t.Codice = Customers.Codice), 0)"),
            {}, &why))
        return rollback(Outcome::Failed, why);
    // The last moment to stop: nothing is changed yet.
    if (progress && !progress(expected, expected + expected / 10))
        return rollback(Outcome::Cancelled, {});
    if (!transaction.commit())
        return rollback(Outcome::Failed, db.lastError());
    db.exec(dropTotals);
    return Outcome::Written;
}

} // namespace CustomerTotals
