#include "reports/BalanceRefresh.h"

#include "data/CodeIndex.h"
#include "data/Database.h"

#include <algorithm>
#include <vector>

BalanceRefresh::Outcome BalanceRefresh::run(
    const QString &databasePath, QString *detail, const ProgressStep &progress)
{
    auto fail = [&](Outcome o, const QString &why) {
        if (detail)
            *detail = why;
        return o;
    };
    QString why;
    std::unique_ptr<Database> db = Database::open(databasePath, &why);
    if (!db)
        return fail(Outcome::CannotOpen, why);
    {
        Statement count(*db, QStringLiteral("SELECT count(*) FROM Customers"));
        if (!count.next())
            return fail(Outcome::CannotRead, count.error());
        if (count.int64(0) == 0)
            return fail(Outcome::NoCustomers, {});
    }

    // Reads and writes in one transaction: the balances match the movements
    // of one moment, and a failure leaves every old value in place.
    Transaction transaction(*db);
    if (!transaction.isActive())
        return fail(Outcome::UpdateFailed, db->lastError());
    auto rollback = [&](const QString &reason) {
        transaction.rollback();
        db->exec(QStringLiteral("DROP TABLE IF EXISTS temp.corvan_saldi"));
        return fail(Outcome::UpdateFailed, reason);
    };

    // One pass over the movements, summed per customer here: the engine would
    // either sort them all or visit them one index entry at a time.
    std::vector<QByteArray> codes;
    std::vector<qint64> balances;
    // Progress is told every few thousand movements, their number foreseen from
    // the first and last Indice (which the engine knows at once).
    qint64 expected = 1;
    if (progress) {
        Statement span(*db,
            QStringLiteral("SELECT (SELECT max(Indice) FROM History)"
                           " - (SELECT min(Indice) FROM History) + 1"));
        if (span.next())
            expected = std::max<qint64>(1, span.int64(0));
    }
    {
        constexpr qint64 kStepRows = 8192;
        const bool reporting = bool(progress);
        qint64 read = 0;
        CodeIndex index;
        Statement s(*db, QStringLiteral("SELECT RifCliente, TokenPlus, TokenMinus FROM History"));
        while (s.next()) {
            const std::string_view code = s.text(0);
            bool added = false;
            const size_t i = index.add(code, &added);
            if (added) {
                codes.emplace_back(code.data(), qsizetype(code.size()));
                balances.push_back(0);
            }
            balances[i] += s.int64(1) - s.int64(2);
            if (reporting && ++read % kStepRows == 0
                && !progress(std::min(read, expected), expected + expected / 10)) {
                rollback({});
                return Outcome::Cancelled;
            }
        }
        if (!s.ok())
            return rollback(s.error());
    }

    if (!db->exec(QStringLiteral("CREATE TEMP TABLE corvan_saldi (Codice TEXT PRIMARY KEY COLLATE "
                                 "NOCASE, Saldo INTEGER NOT NULL)"),
            {}, &why))
        return rollback(why);
    {
        Statement insert(*db, QStringLiteral("INSERT INTO temp.corvan_saldi VALUES (?, ?)"));
        for (size_t i = 0; i < codes.size(); ++i) {
            if (!insert.reset({ QString::fromUtf8(codes[i]), balances[i] }) || !insert.run())
                return rollback(insert.error());
        }
    }
    // Customers without movements get 0. A balance outside the 32-bit range
    // is refused by the table's own check, and the whole refresh with it.
    if (!db->exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = coalesce((SELECT Saldo FROM "
                                 "temp.corvan_saldi s WHERE s.Codice = Customers.Codice), 0)"),
            {}, &why))
        return rollback(why);
    // The last moment to stop: nothing is changed yet.
    if (progress && !progress(expected, expected + expected / 10)) {
        rollback({});
        return Outcome::Cancelled;
    }
    if (!transaction.commit())
        return rollback(db->lastError());
    db->exec(QStringLiteral("DROP TABLE IF EXISTS temp.corvan_saldi"));
    return Outcome::Done;
}
