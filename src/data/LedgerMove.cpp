// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LedgerMove.h"

#include "data/BalanceRule.h"
#include "data/CodeIndex.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "data/LedgerSettings.h"
#include "data/PgCopyWriter.h"
#include "data/Schema.h"

#include <QDate>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

using Refusal = LedgerMove::Refusal;
using Reason = Refusal::Reason;
using Outcome = LedgerMove::Outcome;

// The progress is told every so many rows.
constexpr qint64 kStepRows = 4096;

// What the server's field takes, and so what a file's value must be.
enum class Kind { Key, Text, Long, YesNo, Date, Time };

// One rule per column of a table; rule i describes column i of the query that selectAll builds,
// and size is read only for Text, where it is the most characters allowed.
struct FieldRule {
    const char *name;
    Kind kind;
    bool required;
    int size; // characters of a text
};

// The order is the column order of both the survey query and the copy to the server, so changing
// it moves every column index, kCustomerCode and kCustomerSummary included; Indice must stay first
// because rows are keyed by int64(0).
const FieldRule kCustomerRules[] = {
    { "Indice", Kind::Key, true, 0 },
    { "RagioneSociale", Kind::Text, true, 40 },
    { "Codice", Kind::Text, true, 7 },
    { "ClienteAttivo", Kind::YesNo, false, 0 },
    { "RiepilogoGettoni", Kind::Long, false, 0 },
};
// Column positions within kCustomerRules: Codice is column 2, RiepilogoGettoni column 4.
constexpr int kCustomerCode = 2;
constexpr int kCustomerSummary = 4;

// As with the customers, Indice must stay column 0 and the order is the order of both the query
// and the copy.
const FieldRule kMovementRules[] = {
    { "Indice", Kind::Key, true, 0 },
    { "RifCliente", Kind::Text, true, 7 },
    { "Descrizione", Kind::Text, true, 255 },
    { "Data", Kind::Date, true, 0 },
    { "Dalle", Kind::Time, false, 0 },
    { "Alle", Kind::Time, false, 0 },
    { "TokenPlus", Kind::Long, true, 0 },
    { "TokenMinus", Kind::Long, true, 0 },
    { "Tipo", Kind::Text, false, 1 },
    { "Autore", Kind::Text, false, 15 },
    { "NumeroRapportino", Kind::Long, false, 0 },
};
// Column positions within kMovementRules: RifCliente, TokenPlus and TokenMinus.
constexpr int kMovementCode = 1;
constexpr int kMovementPlus = 6;
constexpr int kMovementMinus = 7;

// The names in rule order; they serve both as the SELECT list and as the copy's column list, so a
// file column and the server column it fills always share a position.
template<size_t N> QStringList namesOf(const FieldRule (&rules)[N])
{
    QStringList names;
    for (const FieldRule &r : rules)
        names << QLatin1String(r.name);
    return names;
}

// For the customers this gives "SELECT Indice, RagioneSociale, Codice, ClienteAttivo,
// RiepilogoGettoni FROM Customers ORDER BY Indice"; the fixed order lets the survey and the later
// write walk the rows alike, so row numbers in refusals mean the same in both.
template<size_t N> QString selectAll(const char *table, const FieldRule (&rules)[N])
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY Indice")
        .arg(namesOf(rules).join(QStringLiteral(", ")), QLatin1String(table));
}

// The characters of a UTF-8 text; nullopt when it is no valid UTF-8 or holds
// a NUL character (a server text cannot).
std::optional<int> characters(std::string_view s)
{
    // Counts code points, not bytes: "è" is C3 A8, whose lead byte gives more = 1 and cp = 3, and
    // the next byte makes cp = (3 << 6) | 0x28 = 0xE8, which is at least 0x80, so it counts as one
    // character.
    int count = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        char32_t cp = 0;
        if (c == 0)
            return std::nullopt;
        if (c < 0x80) {
            ++p;
            ++count;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return std::nullopt;
        }
        // The lead byte and its `more` followers must all lie before end; a two-byte lead as the
        // last byte leaves end - p = 1, which is not more than 1, so the text is refused.
        if (end - p <= more)
            return std::nullopt;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 halves and what lies past Unicode are refused.
        static const char32_t least[] = { 0, 0x80, 0x800, 0x10000 };
        // least is indexed by the number of following bytes: a two-byte form below 0x80, for
        // instance, could have been written in one byte.
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        p += more + 1;
        ++count;
    }
    return count;
}

// The value of n decimal digits starting at `at`, or -1 if any is not a digit; callers check the
// length first so every index is in range, and at most four digits never overflow.
int digits(std::string_view s, size_t at, size_t n)
{
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// 'yyyy-MM-dd', a day the server's calendar has (from year 1).
bool isDate(std::string_view s)
{
    // The m >= 0 and d >= 0 tests turn away digits' -1; year 0 is refused outright, and
    // QDate::isValid turns away a month's day that does not exist, such as a 31st in a 30-day
    // month.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
    return y >= 1 && m >= 0 && d >= 0 && QDate::isValid(y, m, d);
}

// 'HH:mm:ss'.
bool isTime(std::string_view s)
{
    // Hours run 0 to 23 and seconds 0 to 59, so "24:00:00" and a leap second ":60" are both
    // refused.
    if (s.size() != 8 || s[2] != ':' || s[5] != ':')
        return false;
    const int h = digits(s, 0, 2), m = digits(s, 3, 2), sec = digits(s, 6, 2);
    return h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60;
}

// True when the value fits a 32-bit signed integer, the server's field: 2147483647 passes,
// 2147483648 does not.
bool isLong(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

QString shownValue(const Statement &q, int column)
{
    const std::string_view t = q.text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// Whether column `column` of the current row suits `rule`; else *refusal says why.
bool suits(const Statement &q, int column, const FieldRule &rule, Refusal *refusal)
{
    // Fills the refusal for this column and returns false so a case can end with `return
    // refuse(...)`; the value is kept only for BadValue and the limit only for TooLong.
    auto refuse = [&](Reason reason) {
        refusal->reason = reason;
        refusal->field = QLatin1String(rule.name);
        if (reason == Reason::BadValue)
            refusal->value = shownValue(q, column);
        if (reason == Reason::TooLong)
            refusal->limit = rule.size;
        return false;
    };
    // A NULL is accepted wherever the field is not required, and writeRow then sends it as a null.
    if (q.isNull(column))
        return rule.required ? refuse(Reason::EmptyField) : true;
    switch (rule.kind) {
    case Kind::Key:
    case Kind::Long:
        // Key and Long must be integers the statement reports as such and must fit 32 bits.
        return q.isInteger(column) && isLong(q.int64(column)) ? true : refuse(Reason::BadValue);
    case Kind::YesNo:
        return q.isInteger(column) && (q.int64(column) == 0 || q.int64(column) == 1)
            ? true
            : refuse(Reason::BadValue);
    // Length counts characters, so a 40-character name of accented letters (80 bytes) still fits
    // RagioneSociale; an empty required text counts as empty, like a NULL.
    case Kind::Text: {
        const std::optional<int> n = characters(q.text(column));
        if (!n)
            return refuse(Reason::BadValue);
        if (*n == 0 && rule.required)
            return refuse(Reason::EmptyField);
        return *n > rule.size ? refuse(Reason::TooLong) : true;
    }
    case Kind::Date:
        return isDate(q.text(column)) ? true : refuse(Reason::BadValue);
    case Kind::Time:
        return isTime(q.text(column)) ? true : refuse(Reason::BadValue);
    }
    return true;
}

// Stops at the first column that fails, so a refusal names one field even if others would fail
// too.
template<size_t N> bool rowSuits(const Statement &q, const FieldRule (&rules)[N], Refusal *refusal)
{
    for (size_t i = 0; i < N; ++i)
        if (!suits(q, int(i), rules[i], refusal))
            return false;
    return true;
}

// Sends one row to the copy in rule order; it expects a row that has passed rowSuits, so integers
// are in range and dates and times are already in the server's text form. YesNo goes as "t" or
// "f".
template<size_t N> void writeRow(const Statement &q, const FieldRule (&rules)[N], PgCopyWriter &w)
{
    for (size_t i = 0; i < N; ++i) {
        const int column = int(i);
        if (q.isNull(column)) {
            w.null();
            continue;
        }
        switch (rules[i].kind) {
        case Kind::Key:
        case Kind::Long:
            w.field(q.int64(column));
            break;
        case Kind::YesNo:
            w.field(q.int64(column) != 0 ? std::string_view("t") : std::string_view("f"));
            break;
        case Kind::Text:
        case Kind::Date:
        case Kind::Time:
            w.field(q.text(column));
            break;
        }
    }
}

// A code as the file compares it.
std::string codeKey(std::string_view code) { return CodeIndex::folded(code, CodeCase::Ascii); }

// Raw UTF-8 bytes as a QString, for refusals and messages.
QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// What the file's rows say the server must hold once they are written.
struct Expected {
    // Counted as rows are handed to the copy in writeCustomers, not in the survey.
    qint64 customers = 0;
    qint64 customerKeys = 0; // the sum of their Indice
    qint64 movements = 0;
    // The sum of the moved movements' Indice, matched against the server's sum in verify.
    qint64 movementKeys = 0;
    // Sums of TokenPlus and TokenMinus over the moved movements only.
    qint64 plus = 0;
    qint64 minus = 0;
    struct Customer {
        std::optional<qint64> summary; // RiepilogoGettoni
        // The sum of BalanceRule::net over this customer's moved movements; verify compares it
        // with the balance the server computes.
        qint64 balance = 0;
    };
    // Keyed by customer Indice: surveyMovements adds balances, writeCustomers adds an entry (and
    // its summary) for every customer written, so a customer without movements is still present
    // with balance 0.
    std::unordered_map<qint64, Customer> byCustomer;
    // Counted as rows go to the copy in copyPhones; verify checks it only when above zero.
    qint64 phones = 0; // the customers' phone numbers
};

// Moves one ledger file onto a server in a single server transaction: makeTables, surveyCustomers,
// findServerDuplicates and surveyMovements decide what is refused; writeCustomers, writeMovements,
// followKeys, copyLevels and copyPhones write; verify checks the result against m_expected, and
// run commits only if every step held.
class Mover {
public:
    Mover(const QString &file, const QString &uri, const LedgerMove::Options &options) :
          m_file(file), m_uri(uri), m_options(options)
    { }

    LedgerMove::Result run();

private:
    // Adds `rows` to the progress and asks the callback whether to go on; once cancelled it stays
    // cancelled, and each later call returns false.
    bool step(qint64 rows)
    {
        m_done += rows;
        if (m_options.progress && !m_options.progress(m_done, m_total))
            m_cancelled = true;
        return !m_cancelled;
    }
    // The outcome is that of the latest failure, but the message is the first one, which is
    // normally the cause.
    bool fail(Outcome outcome, const QString &error)
    {
        m_result.outcome = outcome;
        if (m_result.error.isEmpty())
            m_result.error = error;
        return false;
    }
    // Without a reason of its own, the target's last error is used.
    bool targetFailed(const QString &why = {})
    {
        return fail(Outcome::TargetFailed, why.isEmpty() ? m_target->lastError() : why);
    }
    // True on success; on failure the server's reason is recorded and false returned, so callers
    // can write `if (!exec(...)) return false;`.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QString why;
        return m_target->exec(sql, values, &why) || targetFailed(why);
    }
    bool makeTables(LedgerMove::Content content);
    bool surveyCustomers();
    bool findServerDuplicates();
    bool surveyMovements();
    bool writeCustomers();
    bool writeMovements();
    bool followKeys();
    bool copyLevels();
    bool copyPhones();
    bool verify();
    bool copyFinished(PgCopyWriter &writer);

    QString m_file;
    QString m_uri;
    LedgerMove::Options m_options;
    LedgerMove::Result m_result;
    std::unique_ptr<Database> m_source;
    std::unique_ptr<Database> m_target;
    // Progress so far and its total, in rows read; m_total is set in run before the first step.
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_cancelled = false;

    // The customers' codes as the file compares them, with their Indice.
    std::unordered_map<std::string, qint64> m_codes;
    // Customers that pass the rules, for the server's look at their codes.
    std::vector<std::pair<qint64, std::string>> m_movable;
    // Indice of the rows left out; the write passes skip these.
    std::unordered_set<qint64> m_refusedCustomers;
    std::unordered_set<qint64> m_refusedMovements;
    Expected m_expected;
};

// For an empty ledger already there, History is dropped before the Schema functions run; for a
// database with no tables they simply make all three.
bool Mover::makeTables(LedgerMove::Content content)
{
    QString why;
    // An empty ledger found there is made again, so the layout is this program's own.
    if (content == LedgerMove::Content::EmptyLedger
        && !exec(QStringLiteral("DROP TABLE IF EXISTS History")))
        return false;
    if (!Schema::CreaCustomers(*m_target, &why) || !Schema::CreaHistory(*m_target, &why)
        || !Schema::CreaRelazione(*m_target, &why))
        return targetFailed(why);
    return true;
}

// Progress is told each kStepRows rows and the rest at the end: with 10000 customers, steps of
// 4096 come at rows 4096 and 8192, then 10000 % 4096 = 1808, together 10000.
bool Mover::surveyCustomers()
{
    Statement q = m_source->bulkRead(selectAll("Customers", kCustomerRules));
    qint64 row = 0;
    for (; q.next(); ++row) {
        if (row % kStepRows == 0 && row > 0 && !step(kStepRows))
            return false;
        Refusal refusal;
        const bool ok = rowSuits(q, kCustomerRules, &refusal);
        const qint64 indice = q.int64(0);
        const std::string_view code = q.text(kCustomerCode);
        if (!q.isNull(kCustomerCode))
            m_codes.emplace(codeKey(code), indice);
        if (ok) {
            m_movable.emplace_back(indice, std::string(code));
            continue;
        }
        // The refusal's reason and field come from rowSuits; row is the position in Indice order,
        // counted from 0.
        refusal.customer = true;
        refusal.row = row;
        refusal.indice = indice;
        refusal.code = textOf(code);
        m_result.refused.push_back(refusal);
        m_refusedCustomers.insert(indice);
    }
    if (!q.ok())
        return fail(Outcome::SourceFailed, q.error());
    return step(row % kStepRows);
}

// Codes the file tells apart (its NOCASE folds only A to Z) may be one code
// to the server's collation (È and è): the server itself is asked, in a work
// table of this transaction, which codes it holds equal. The first customer
// of each group (in Indice order) moves; the others are refused.
bool Mover::findServerDuplicates()
{
    // The work table has the server's code collation, so its partitions group the codes that
    // server takes for one; only customers that passed the rules are copied into it.
    if (!exec(QStringLiteral("CREATE TEMPORARY TABLE corvan_move_codes (Indice BIGINT, "
                             "Codice TEXT COLLATE %1) ON COMMIT DROP")
                  .arg(CodeIndex::collation(SqlDialect::Postgres))))
        return false;
    PgCopyWriter writer(*m_target);
    if (!writer.start(QStringLiteral("corvan_move_codes"),
            { QStringLiteral("Indice"), QStringLiteral("Codice") }))
        return targetFailed(writer.error());
    for (const auto &[indice, code] : m_movable) {
        writer.field(indice);
        writer.field(code);
        // A failed row ends the loop; the copy's outcome is then decided by finish.
        if (!writer.endRow())
            break;
    }
    if (!writer.finish())
        return targetFailed(writer.error());
    bool ok = false;
    QString why;
    // Lists each customer whose Indice is not the lowest among equal codes: codes of customers 3
    // and 7 that the server holds equal give the row (7, 3), so 7 is refused and 3 moves.
    Statement q = m_target->select(
        QStringLiteral("SELECT Indice, FirstIndice FROM (SELECT Indice, first_value(Indice) "
                       "OVER (PARTITION BY Codice ORDER BY Indice) AS FirstIndice "
                       "FROM corvan_move_codes) AS d WHERE Indice <> FirstIndice"),
        {}, &ok, &why);
    if (!ok)
        return targetFailed(why);
    std::unordered_map<qint64, qint64> duplicates;
    while (q.next())
        duplicates.emplace(q.int64(0), q.int64(1));
    if (!q.ok())
        return targetFailed(q.error());
    // The result is finished before the next statements use the connections.
    q.finish();
    // The table is dropped here too, so a later work table of the same name cannot meet it in this
    // transaction.
    if (duplicates.empty())
        return exec(QStringLiteral("DROP TABLE corvan_move_codes"));
    // Rebuilds each customer's row position in the same Indice order surveyCustomers counted, so
    // refusal.row agrees with the other refusals.
    qint64 row = 0;
    std::unordered_map<qint64, qint64> rowOf;
    {
        Statement keys
            = m_source->bulkRead(QStringLiteral("SELECT Indice FROM Customers ORDER BY Indice"));
        for (; keys.next(); ++row)
            rowOf.emplace(keys.int64(0), row);
    }
    for (const auto &[indice, code] : m_movable) {
        const auto d = duplicates.find(indice);
        if (d == duplicates.end())
            continue;
        Refusal refusal;
        refusal.customer = true;
        refusal.row = rowOf[indice];
        refusal.indice = indice;
        refusal.code = textOf(code);
        refusal.reason = Reason::DuplicateCode;
        refusal.other = d->second;
        m_result.refused.push_back(refusal);
        m_refusedCustomers.insert(indice);
    }
    // The duplicate refusals were appended after the rule refusals; a stable sort by row puts all
    // customer refusals back in file order.
    std::stable_sort(m_result.refused.begin(), m_result.refused.end(),
        [](const Refusal &a, const Refusal &b) { return a.row < b.row; });
    return exec(QStringLiteral("DROP TABLE corvan_move_codes"));
}

// A movement that passes the rules must still find its customer by the folded code and that
// customer must be moving; only rows that end up moved add to the expected totals and balances.
bool Mover::surveyMovements()
{
    Statement q = m_source->bulkRead(selectAll("History", kMovementRules));
    qint64 row = 0;
    for (; q.next(); ++row) {
        if (row % kStepRows == 0 && row > 0 && !step(kStepRows))
            return false;
        Refusal refusal;
        bool ok = rowSuits(q, kMovementRules, &refusal);
        const std::string_view code = q.text(kMovementCode);
        const auto customer = m_codes.find(codeKey(code));
        // The customer iterator is read only when ok, so it is never dereferenced at end().
        if (ok && customer == m_codes.end()) {
            ok = false;
            refusal.reason = Reason::MissingCustomer;
        } else if (ok && m_refusedCustomers.count(customer->second)) {
            ok = false;
            refusal.reason = Reason::CustomerNotMoved;
        }
        const qint64 indice = q.int64(0);
        if (ok) {
            const qint64 plus = q.int64(kMovementPlus);
            const qint64 minus = q.int64(kMovementMinus);
            ++m_expected.movements;
            m_expected.movementKeys += indice;
            m_expected.plus += plus;
            m_expected.minus += minus;
            m_expected.byCustomer[customer->second].balance += BalanceRule::net(plus, minus);
            continue;
        }
        refusal.customer = false;
        refusal.row = row;
        refusal.indice = indice;
        refusal.code = textOf(code);
        m_result.refused.push_back(refusal);
        m_refusedMovements.insert(indice);
    }
    if (!q.ok())
        return fail(Outcome::SourceFailed, q.error());
    return step(row % kStepRows);
}

// When cancelled, the copy is abandoned and false returned without an outcome; run then sees
// m_cancelled and rolls back.
bool Mover::copyFinished(PgCopyWriter &writer)
{
    if (m_cancelled) {
        writer.abandon();
        return false;
    }
    return writer.finish() || targetFailed(writer.error());
}

// Reads the customers again in the survey's order and writes every one not refused; the expected
// counts are taken here, so they count exactly the rows handed to the copy.
bool Mover::writeCustomers()
{
    PgCopyWriter writer(*m_target);
    if (!writer.start(QStringLiteral("Customers"), namesOf(kCustomerRules)))
        return targetFailed(writer.error());
    Statement q = m_source->bulkRead(selectAll("Customers", kCustomerRules));
    qint64 row = 0;
    for (; q.next(); ++row) {
        // A cancelled step breaks out, and copyFinished then abandons the copy.
        if (row % kStepRows == 0 && row > 0 && !step(kStepRows))
            break;
        const qint64 indice = q.int64(0);
        if (m_refusedCustomers.count(indice))
            continue;
        writeRow(q, kCustomerRules, writer);
        if (!writer.endRow())
            break;
        ++m_expected.customers;
        m_expected.customerKeys += indice;
        Expected::Customer &c = m_expected.byCustomer[indice];
        if (!q.isNull(kCustomerSummary))
            c.summary = q.int64(kCustomerSummary);
    }
    if (!q.ok()) {
        writer.abandon();
        return fail(Outcome::SourceFailed, q.error());
    }
    return copyFinished(writer) && step(row % kStepRows);
}

// Writes every movement not refused; the set lookup is skipped when nothing was refused.
bool Mover::writeMovements()
{
    PgCopyWriter writer(*m_target);
    if (!writer.start(QStringLiteral("History"), namesOf(kMovementRules)))
        return targetFailed(writer.error());
    Statement q = m_source->bulkRead(selectAll("History", kMovementRules));
    qint64 row = 0;
    const bool anyRefused = !m_refusedMovements.empty();
    for (; q.next(); ++row) {
        if (row % kStepRows == 0 && row > 0 && !step(kStepRows))
            break;
        if (anyRefused && m_refusedMovements.count(q.int64(0)))
            continue;
        writeRow(q, kMovementRules, writer);
        if (!writer.endRow())
            break;
    }
    if (!q.ok()) {
        writer.abandon();
        return fail(Outcome::SourceFailed, q.error());
    }
    return copyFinished(writer) && step(row % kStepRows);
}

// New rows on the server follow the highest Indice moved, and the file's own
// counter: a key the file once gave (to a row since deleted) is not given again.
bool Mover::followKeys()
{
    // last is the larger of the file's counter and the server's highest Indice, kept within 32
    // bits: a file counter of 120 whose last rows were deleted down to 95 makes the server give
    // 121 next.
    for (const char *name : { "Customers", "History" }) {
        const QString table = QLatin1String(name);
        qint64 last = 0;
        Statement counter = m_source->select(
            QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), { table });
        if (counter.next())
            last = counter.int64(0);
        counter.finish();
        bool ok = false;
        QString why;
        Statement highest = m_target->select(
            QStringLiteral("SELECT coalesce(max(Indice), 0) FROM %1").arg(table), {}, &ok, &why);
        if (!ok || !highest.next())
            return targetFailed(why);
        last = std::min<qint64>(
            std::max(last, highest.int64(0)), std::numeric_limits<qint32>::max());
        highest.finish();
        // The table name is quoted inside the text so pg_get_serial_sequence reads it with its
        // letter case.
        const QString sequence
            = QStringLiteral("pg_get_serial_sequence('\"%1\"', 'Indice')::regclass").arg(table);
        // With last at 0 the sequence is set to 1 but marked as not yet used, so the first new key
        // is 1; otherwise the next key is last + 1.
        if (!exec(QStringLiteral("SELECT setval(%1, ?, ?)").arg(sequence),
                { std::max<qint64>(last, 1), last >= 1 }))
            return false;
    }
    return true;
}

// The balance levels go only if the file has the settings table by exactly that name.
bool Mover::copyLevels()
{
    if (!Schema::hasTableExactly(*m_source, QLatin1String(LedgerSettings::kTable)))
        return true;
    QString why;
    return LedgerSettings::writeBalanceLevels(
               *m_target, LedgerSettings::balanceLevels(*m_source), &why)
        || targetFailed(why);
}

// The customers' phone numbers go with them (those of a customer left out
// stay behind), written with the customer's own code.
bool Mover::copyPhones()
{
    if (!CustomerPhones::exists(*m_source))
        return true;
    QString why;
    if (!CustomerPhones::createTable(*m_target, &why))
        return targetFailed(why);
    PgCopyWriter writer(*m_target);
    // The table and two of its columns are named in quotes on the server.
    if (!writer.start(QStringLiteral("\"CustomerPhones\""),
            { QStringLiteral("Codice"), QStringLiteral("\"Numero\""),
                QStringLiteral("\"Normalizzato\"") }))
        return targetFailed(writer.error());
    Statement q = m_source->bulkRead(
        QStringLiteral("SELECT c.Indice, c.Codice, p.Numero, p.Normalizzato FROM %1 p"
                       " JOIN Customers c ON c.Codice = p.Codice ORDER BY c.Indice, p.Normalizzato")
            .arg(QLatin1String(CustomerPhones::kTable)));
    while (q.next()) {
        if (m_refusedCustomers.count(q.int64(0)))
            continue;
        for (int column = 1; column <= 3; ++column)
            writer.field(q.text(column));
        if (!writer.endRow())
            break;
        ++m_expected.phones;
    }
    if (!q.ok()) {
        writer.abandon();
        return fail(Outcome::SourceFailed, q.error());
    }
    return copyFinished(writer);
}

// Compares what the server now holds with m_expected: counts and sums of keys and tokens, then
// each customer's summary and balance, then the phone count; the first difference fails with
// Mismatch.
bool Mover::verify()
{
    // Records a Mismatch naming the quantity and both values, and returns false.
    auto differs = [this](const QString &what, qint64 server, qint64 file) {
        return fail(Outcome::Mismatch,
            QStringLiteral("%1: %2 on the server, %3 in the file").arg(what).arg(server).arg(file));
    };
    bool ok = false;
    QString why;
    Statement c = m_target->select(
        QStringLiteral("SELECT count(*), coalesce(sum(Indice), 0) FROM Customers"), {}, &ok, &why);
    if (!ok || !c.next())
        return targetFailed(why);
    if (c.int64(0) != m_expected.customers)
        return differs(QStringLiteral("customers"), c.int64(0), m_expected.customers);
    if (c.int64(1) != m_expected.customerKeys)
        return differs(
            QStringLiteral("sum of the customers' Indice"), c.int64(1), m_expected.customerKeys);
    c.finish();
    Statement h = m_target->select(
        QStringLiteral("SELECT count(*), coalesce(sum(Indice), 0), coalesce(sum(TokenPlus), 0), "
                       "coalesce(sum(TokenMinus), 0) FROM History"),
        {}, &ok, &why);
    if (!ok || !h.next())
        return targetFailed(why);
    const qint64 server[] = { h.int64(0), h.int64(1), h.int64(2), h.int64(3) };
    const qint64 file[]
        = { m_expected.movements, m_expected.movementKeys, m_expected.plus, m_expected.minus };
    const char *what[]
        = { "movements", "sum of the movements' Indice", "sum of TokenPlus", "sum of TokenMinus" };
    for (int i = 0; i < 4; ++i)
        if (server[i] != file[i])
            return differs(QLatin1String(what[i]), server[i], file[i]);
    h.finish();
    // Every customer's balance as the server's own relation gathers it.
    Statement b = m_target->select(QStringLiteral("SELECT c.Indice, c.RiepilogoGettoni, ")
            + BalanceRule::overRowsSql(
                QStringLiteral("h.TokenPlus"), QStringLiteral("h.TokenMinus"))
            + QStringLiteral(" FROM Customers c LEFT JOIN History h ON h.RifCliente = c.Codice "
                             "GROUP BY c.Indice, c.RiepilogoGettoni"),
        {}, &ok, &why);
    if (!ok)
        return targetFailed(why);
    // seen counts the server's customers; with each found in byCustomer, a count equal to the
    // expected customers means none is missing.
    qint64 seen = 0;
    while (b.next()) {
        ++seen;
        const qint64 indice = b.int64(0);
        const auto it = m_expected.byCustomer.find(indice);
        if (it == m_expected.byCustomer.end())
            return fail(Outcome::Mismatch,
                QStringLiteral("customer %1 is on the server, not in the file").arg(indice));
        const Expected::Customer &e = it->second;
        const std::optional<qint64> summary
            = b.isNull(1) ? std::nullopt : std::optional<qint64>(b.int64(1));
        if (summary != e.summary)
            return fail(Outcome::Mismatch,
                QStringLiteral("RiepilogoGettoni of customer %1 differs").arg(indice));
        if (b.int64(2) != e.balance)
            return differs(
                QStringLiteral("balance of customer %1").arg(indice), b.int64(2), e.balance);
    }
    if (!b.ok())
        return targetFailed(b.error());
    if (seen != m_expected.customers)
        return differs(QStringLiteral("customers with a balance"), seen, m_expected.customers);
    b.finish();
    if (m_expected.phones > 0) {
        Statement p = m_target->select(
            QStringLiteral("SELECT count(*) FROM \"CustomerPhones\""), {}, &ok, &why);
        if (!ok || !p.next())
            return targetFailed(why);
        if (p.int64(0) != m_expected.phones)
            return differs(QStringLiteral("phone numbers"), p.int64(0), m_expected.phones);
    }
    return true;
}

LedgerMove::Result Mover::run()
{
    QString error;
    // The source must be a ledger file and the target a server; needsPassword tells the caller
    // when the server asked for one.
    m_source = Database::open(m_file, &error);
    if (!m_source || m_source->isServer()) {
        fail(Outcome::SourceFailed, m_source ? QStringLiteral("not a ledger file") : error);
        return m_result;
    }
    m_target = Database::open(m_uri, &error, &m_result.needsPassword);
    if (!m_target || !m_target->isServer()) {
        fail(Outcome::TargetFailed, m_target ? QStringLiteral("not a server database") : error);
        return m_result;
    }
    // The whole ledger in one transaction: the server may take its time.
    m_target->setLongWork(true);
    // The file is read inside one read transaction so the survey and the write passes see the same
    // rows.
    Transaction reading(*m_source, Transaction::Mode::Read);
    Transaction writing(*m_target);
    if (!reading.isActive()) {
        fail(Outcome::SourceFailed, m_source->lastError());
        return m_result;
    }
    if (!writing.isActive()) {
        targetFailed();
        return m_result;
    }
    // Looked at inside the transaction that will make the tables.
    const LedgerMove::Content content = LedgerMove::contentOf(*m_target, &m_result.holds);
    if (content == LedgerMove::Content::Other) {
        m_result.outcome = Outcome::NotEmpty;
        return m_result;
    }
    m_result.holds.clear();

    qint64 customers = 0;
    qint64 movements = 0;
    {
        Statement n = m_source->select(
            QStringLiteral("SELECT (SELECT count(*) FROM Customers), (SELECT count(*) FROM "
                           "History)"));
        if (!n.next()) {
            fail(Outcome::SourceFailed, n.error());
            return m_result;
        }
        customers = n.int64(0);
        movements = n.int64(1);
    }
    // Each row is read twice: once to find the refused ones, once to write it.
    m_total = 2 * (customers + movements) + 1;
    // A first call with no rows lets the callback cancel before any work.
    if (!step(0)) {
        m_result.outcome = Outcome::Cancelled;
        return m_result;
    }

    const bool surveyed
        = makeTables(content) && surveyCustomers() && findServerDuplicates() && surveyMovements();
    // With refusals and no leave to drop them, the move ends before anything is written and the
    // server transaction is never committed.
    if (surveyed && !m_result.refused.empty() && !m_options.leaveOutRefused) {
        m_result.outcome = Outcome::Refused;
        return m_result;
    }
    const bool written = surveyed && writeCustomers() && writeMovements() && followKeys()
        && copyLevels() && copyPhones() && verify() && step(1);
    // Cancellation is checked before failure, so a step cut short by the callback reports
    // Cancelled, not a failure.
    if (m_cancelled) {
        writing.rollback();
        m_result.outcome = Outcome::Cancelled;
        return m_result;
    }
    // The failing step has already set the outcome and error.
    if (!written)
        return m_result;
    if (!writing.commit()) {
        targetFailed();
        return m_result;
    }
    // Rows loaded in bulk: the server has no figures on them yet and has not
    // noted its pages as seen by everyone, so its plans would be guesses and
    // reads from an index alone would visit every row. Both are set now (a
    // failure leaves them to the server's own upkeep, later).
    m_target->exec(QStringLiteral("VACUUM (ANALYZE) Customers, History"));
    m_result.outcome = Outcome::Done;
    // The counts reported are those written and verified.
    m_result.customers = m_expected.customers;
    m_result.movements = m_expected.movements;
    return m_result;
}

} // namespace

LedgerMove::Result LedgerMove::move(const QString &file, const QString &uri, const Options &options)
{
    Mover mover(file, uri, options);
    return mover.run();
}

// Nothing for a database without tables; EmptyLedger only when Customers and History are present,
// every table is one of the four this program makes and none holds a row; anything else, a failed
// read included, is Other.
LedgerMove::Content LedgerMove::contentOf(Database &db, QStringList *holds)
{
    const QStringList tables = Schema::tableNames(db);
    if (holds)
        *holds = tables;
    if (tables.isEmpty())
        return Content::Nothing;
    const QStringList ours = { QStringLiteral("Customers"), QStringLiteral("History"),
        QLatin1String(LedgerSettings::kTable), QLatin1String(CustomerPhones::kTable) };
    if (!tables.contains(ours[0]) || !tables.contains(ours[1]))
        return Content::Other;
    for (const QString &table : tables) {
        if (!ours.contains(table))
            return Content::Other;
        Statement q
            = db.select(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(Database::quoted(table)));
        if (q.next() || !q.ok())
            return Content::Other;
    }
    return Content::EmptyLedger;
}
