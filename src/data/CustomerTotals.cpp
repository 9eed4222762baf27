#include "data/CustomerTotals.h"

#include "data/CodeIndex.h"
#include "data/Database.h"
#include "data/SqliteStatement.h"

#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace {

// The totals of one write, numbered as CodeIndex numbers the codes.
struct Totals {
    CodeIndex index;
    std::vector<qint64> byNumber;
};

// corvan_customer_total(code): the customer's total, 0 when it had no movement.
void totalOf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *totals = static_cast<const Totals *>(sqlite3_user_data(ctx));
    qint64 total = 0;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const size_t found
            = totals->index.find(std::string_view(text, size_t(sqlite3_value_bytes(argv[0]))));
        if (found != CodeIndex::npos)
            total = totals->byNumber[found];
    }
    sqlite3_result_int64(ctx, total);
}

constexpr const char *kTotalFunction = "corvan_customer_total";

} // namespace

namespace CustomerTotals {

Outcome write(Database &db, What what, const std::optional<Period> &period, QString *error,
    const ProgressStep &progress)
{
    auto fail = [&](Outcome o, const QString &why) {
        if (error)
            *error = why;
        return o;
    };
    sqlite3 *raw = sqliteHandle(db);
    if (!raw)
        return fail(Outcome::CannotRead, QStringLiteral("no database connection"));
    {
        SqliteStatement any(raw, QStringLiteral("SELECT EXISTS (SELECT 1 FROM Customers)"));
        if (!any.next())
            return fail(Outcome::CannotRead, any.error());
        if (any.int64(0) == 0)
            return fail(Outcome::NoCustomers, {});
    }

    // Reads and writes in one transaction: the totals match the movements of
    // one moment, and a failure leaves every old value in place.
    QString why;
    if (!sqliteExec(raw, "BEGIN IMMEDIATE", &why))
        return fail(Outcome::Failed, why);
    Totals totals;
    auto rollback = [&](Outcome o, const QString &reason) {
        sqliteExec(raw, "ROLLBACK");
        sqlite3_create_function_v2(
            raw, kTotalFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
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
        SqliteStatement count(raw, expectedSql);
        if (count.next())
            expected = std::max<qint64>(1, count.int64(0));
    }
    {
        const bool reporting = bool(progress);
        qint64 read = 0;
        SqliteStatement s(raw, sql, binds);
        while (s.next()) {
            if (!s.isNull(0)) {
                bool added = false;
                const size_t i = totals.index.add(s.text(0), &added);
                if (added)
                    totals.byNumber.push_back(0);
                totals.byNumber[i] += s.int64(1);
            }
            if (reporting && ++read % stepRows == 0
                && !progress(std::min(read, expected), expected + expected / 10))
                return rollback(Outcome::Cancelled, {});
        }
        if (!s.ok())
            return rollback(Outcome::Failed, s.error());
    }

    // One statement writes the whole column. A total outside the 32-bit range
    // is refused by the table's own check, and the whole write with it.
    if (sqlite3_create_function_v2(
            raw, kTotalFunction, 1, SQLITE_UTF8, &totals, totalOf, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return rollback(Outcome::Failed, QString::fromUtf8(sqlite3_errmsg(raw)));
    {
        SqliteStatement update(raw,
            QStringLiteral("UPDATE Customers SET RiepilogoGettoni = %1(Codice)")
                .arg(QLatin1StringView(kTotalFunction)));
        if (!update.run())
            return rollback(Outcome::Failed, update.error());
    }
    // The last moment to stop: nothing is changed yet.
    if (progress && !progress(expected, expected + expected / 10))
        return rollback(Outcome::Cancelled, {});
    if (!sqliteExec(raw, "COMMIT", &why))
        return rollback(Outcome::Failed, why);
    sqlite3_create_function_v2(
        raw, kTotalFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    return Outcome::Written;
}

} // namespace CustomerTotals
