#include "stats/PeriodTotals.h"

#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/SqliteEngine.h"

#include <limits>
#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace {

// The totals of one computation, keyed by customer code folded as the code
// columns compare (NOCASE: ASCII letters without regard to case). Codes are
// short enough for std::string to hold them without allocating, which keeps
// the per-movement work small.
struct Totals {
    std::unordered_map<std::string, qint64> byCode;

    static std::string key(sqlite3_value *code)
    {
        std::string k(reinterpret_cast<const char *>(sqlite3_value_text(code)),
            size_t(sqlite3_value_bytes(code)));
        for (char &c : k)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return k;
    }
};

// stats_accumulate(code, tokens): adds each selected movement to its customer.
void accumulateStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto *totals = static_cast<Totals *>(sqlite3_user_data(ctx));
    totals->byCode[Totals::key(argv[0])] += sqlite3_value_int64(argv[1]);
}

void accumulateFinal(sqlite3_context *ctx)
{
    sqlite3_result_int64(ctx, qint64(static_cast<Totals *>(sqlite3_user_data(ctx))->byCode.size()));
}

// stats_total(code): the customer's total, 0 when it had no movement.
void totalOf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *totals = static_cast<const Totals *>(sqlite3_user_data(ctx));
    qint64 total = 0;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto found = totals->byCode.find(Totals::key(argv[0]));
        if (found != totals->byCode.end())
            total = found->second;
    }
    sqlite3_result_int64(ctx, total);
}

} // namespace

namespace PeriodTotals {

Outcome write(const QString &databasePath, TipoStatistica tipo, const QDate &from, const QDate &to,
    QString *error)
{
    Totals totals; // outlives the connection whose functions point at it
    auto db = Database::open(databasePath, error);
    if (!db)
        return Outcome::Failed;

    bool ok = false;
    {
        Statement any
            = db->select(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Customers)"), {}, &ok, error);
        if (!ok || !any.next())
            return Outcome::Failed;
        if (!any.value(0).toBool())
            return Outcome::NoCustomers;
    }

    // One pass over History adds every movement of the period to its customer
    // in memory; one UPDATE then writes the whole column. (A GROUP BY would
    // sort the period's movements, or walk the code index and fetch each row
    // at random to read its date: both several times slower on a big ledger.)
    sqlite3 *raw = static_cast<SqliteEngine *>(db->engine())->handle();
    if (!raw
        || sqlite3_create_function_v2(raw, "stats_accumulate", 2, SQLITE_UTF8, &totals, nullptr,
               accumulateStep, accumulateFinal, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(
               raw, "stats_total", 1, SQLITE_UTF8, &totals, totalOf, nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot register the statistics functions");
        return Outcome::Failed;
    }
    const QString summed = tipo == TipoStatistica::Acquisti ? QStringLiteral("TokenPlus")
                                                            : QStringLiteral("TokenMinus");
    const QVariantList period { from.toString(Qt::ISODate), to.toString(Qt::ISODate) };

    Transaction transaction(*db);
    if (!transaction.isActive()) {
        if (error)
            *error = QStringLiteral("cannot start a transaction");
        return Outcome::Failed;
    }
    {
        Statement sum = db->select(QStringLiteral("SELECT stats_accumulate(RifCliente, %1)"
                                                  " FROM History WHERE Data BETWEEN ? AND ?")
                                       .arg(summed),
            period, &ok, error);
        ok = ok && sum.next();
    }
    // A total beyond the column's 32-bit range is refused by the column's check.
    ok = ok
        && db->exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = stats_total(Codice)"),
            {}, error);
    if (ok && !transaction.commit()) {
        ok = false;
        if (error)
            *error = QStringLiteral("cannot commit the totals");
    }
    return ok ? Outcome::Written : Outcome::Failed;
}

QDate readDate(const QString &text, const QLocale &regional)
{
    QString judged;
    if (!VerificaData(text, regional, &judged))
        return {};
    return DataRegionale(judged, regional);
}

Count checkCount(const QString &text, qint16 *count)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !SoloNumeri(t))
        return Count::NoNumber;
    bool fits = false;
    const qlonglong n = t.toLongLong(&fits);
    // A run of digits too long even for 64 bits is too large all the same.
    if (!fits || n > maxCount)
        return Count::TooLarge;
    if (count)
        *count = static_cast<qint16>(n);
    return Count::Valid;
}

bool readCount(const QString &text, qint16 *count)
{
    return checkCount(text, count) == Count::Valid;
}

} // namespace PeriodTotals
