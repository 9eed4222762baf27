// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/JetConversion.h"

#include "data/CodeIndex.h"
#include "data/LedgerWriter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using Table = LedgerSource::Table;
using Reason = RefusedRow::Reason;

QString tableName(Table table)
{
    return table == Table::Customers ? QStringLiteral("Customers") : QStringLiteral("History");
}

// What a field of the ledger holds, as its rules want it.
enum class Kind { Long, Text, Boolean, Date, TimeOfDay };

struct LedgerField {
    const char *name;
    Kind kind;
    bool required;
    int size; // characters, for texts
};

// In the order LedgerWriter binds them.
constexpr LedgerField kCustomerLayout[LedgerWriter::kCustomerFields] = {
    { "Indice", Kind::Long, false, 0 },
    { "RagioneSociale", Kind::Text, true, 40 },
    { "Codice", Kind::Text, true, 7 },
    { "ClienteAttivo", Kind::Boolean, false, 0 },
    { "RiepilogoGettoni", Kind::Long, false, 0 },
};
// The fields an older Customers table has (it has Tipo instead of the last two).
constexpr int kOlderCustomerFields = 3;
constexpr int kCodice = 2;

constexpr LedgerField kMovementLayout[LedgerWriter::kMovementFields] = {
    { "Indice", Kind::Long, false, 0 },
    { "RifCliente", Kind::Text, true, 7 },
    { "Descrizione", Kind::Text, true, 255 },
    { "Data", Kind::Date, true, 0 },
    { "Dalle", Kind::TimeOfDay, false, 0 },
    { "Alle", Kind::TimeOfDay, false, 0 },
    { "TokenPlus", Kind::Long, true, 0 },
    { "TokenMinus", Kind::Long, true, 0 },
    { "Tipo", Kind::Text, false, 1 },
    { "Autore", Kind::Text, false, 15 },
    { "NumeroRapportino", Kind::Long, false, 0 },
};
constexpr int kRifCliente = 1;

// Rows between two calls of the progress step.
constexpr qint64 kProgressEvery = 500;

// The engine matches a movement's code to its customer without regard to the
// case of A-Z only.
QString engineKey(const QString &code)
{
    QString key = code;
    for (QChar &c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return key;
}

// Characters as the engine counts them (a letter outside the basic plane is one).
qsizetype characterCount(const QString &text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate())
            --n;
    return n;
}

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

bool isEmptyValue(const QVariant &v) { return v.isNull() || (isText(v) && v.toString().isNull()); }

QString valueText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
        // Digits as written, never an exponent (a day count beyond Jet's years).
        return QLocale::c().toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

// 'yyyy-MM-dd' and 'HH:mm:ss' written digit by digit: the calendar's and the
// locale's formatting took a good part of a conversion's time.
void putDigits(char *at, int value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
}

struct StoredChars {
    char text[10];
    int length;
    QByteArrayView view() const { return QByteArrayView(text, length); }
    QString string() const { return QString::fromLatin1(text, length); }
};

StoredChars storedDate(int year, int month, int day)
{
    StoredChars c { { 0, 0, 0, 0, '-', 0, 0, '-', 0, 0 }, 10 };
    putDigits(c.text, year, 4);
    putDigits(c.text + 5, month, 2);
    putDigits(c.text + 8, day, 2);
    return c;
}

StoredChars storedTime(QTime time)
{
    StoredChars c { { 0, 0, ':', 0, 0, ':', 0, 0 }, 8 };
    putDigits(c.text, time.hour(), 2);
    putDigits(c.text + 3, time.minute(), 2);
    putDigits(c.text + 6, time.second(), 2);
    return c;
}

// A whole number the field takes (a Jet Long: 32 bits), from any number type.
bool wholeNumber(const QVariant &v, qint64 *n)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        *n = v.toLongLong();
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        if (v.toULongLong() > quint64(std::numeric_limits<qint32>::max()))
            return false;
        *n = v.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e10)
            return false;
        *n = static_cast<qint64>(d);
        break;
    }
    default:
        return false;
    }
    return *n >= std::numeric_limits<qint32>::min() && *n <= std::numeric_limits<qint32>::max();
}

// A value the rules let through, in its stored form.
struct Stored {
    enum class Form { Null, Integer, Boolean, Text, Chars } form = Form::Null;
    qint64 number = 0;
    QString text;
    StoredChars chars {};
    // The engine would count the text's characters otherwise than the rule
    // did (a lone half of a UTF-16 pair): only its own check can tell.
    bool engineJudges = false;
};

// A text has a lone half of a UTF-16 pair.
bool hasLoneSurrogate(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (!c[i].isSurrogate())
            continue;
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
            ++i;
        else
            return true;
    }
    return false;
}

// The rules' verdict on a value: true with its stored form in *out, false
// with the reason in *why.
// Long: one case per kind of field, each with the rule the ledger's engine
// would apply, so a refused value names the same reason on both paths.
bool judge(const LedgerField &f, const QVariant &in, Stored *out, RefusedRow *why)
{
    auto refuse = [&](Reason reason) {
        why->reason = reason;
        why->field = QLatin1String(f.name);
        why->limit = f.size;
        why->value = reason == Reason::BadValue ? valueText(in) : QString();
        return false;
    };
    if (isEmptyValue(in)) {
        if (f.required)
            return refuse(Reason::EmptyField);
        out->form = Stored::Form::Null;
        return true;
    }
    switch (f.kind) {
    case Kind::Text: {
        if (!isText(in))
            return refuse(Reason::BadValue);
        QString text = in.toString();
        // One look at the letters: NUL characters (the binder drops them; the
        // length is judged without them), halves of UTF-16 pairs.
        bool nul = false;
        bool surrogate = false;
        for (const QChar c : std::as_const(text)) {
            nul = nul || c.unicode() == 0;
            surrogate = surrogate || c.isSurrogate();
        }
        if (nul)
            text.remove(QChar(0));
        if (text.isEmpty() && f.required)
            return refuse(Reason::EmptyField);
        if ((surrogate ? characterCount(text) : text.size()) > f.size)
            return refuse(Reason::TooLong);
        out->engineJudges = surrogate && hasLoneSurrogate(text);
        out->form = Stored::Form::Text;
        out->text = std::move(text);
        return true;
    }
    case Kind::Long: {
        qint64 n = 0;
        if (!wholeNumber(in, &n))
            return refuse(Reason::BadValue);
        out->form = Stored::Form::Integer;
        out->number = n;
        return true;
    }
    case Kind::Boolean: {
        if (in.typeId() == QMetaType::Bool) {
            out->form = Stored::Form::Boolean;
            out->number = in.toBool() ? 1 : 0;
            return true;
        }
        qint64 n = 0;
        if (!wholeNumber(in, &n) || n < -1 || n > 1)
            return refuse(Reason::BadValue);
        out->form = Stored::Form::Boolean;
        out->number = n != 0 ? 1 : 0;
        return true;
    }
    case Kind::Date:
        if (in.typeId() == QMetaType::QDate) {
            const QDate date = *static_cast<const QDate *>(in.constData());
            int year = 0;
            int month = 0;
            int day = 0;
            date.getDate(&year, &month, &day); // the calendar's sums once
            if (date.isValid() && year >= 1 && year <= 9999) {
                out->form = Stored::Form::Chars;
                out->chars = storedDate(year, month, day);
                return true;
            }
        }
        // Jet's day zero itself reads as midnight.
        if (in.typeId() == QMetaType::QTime && in.toTime() == QTime(0, 0)) {
            out->form = Stored::Form::Chars;
            out->chars = storedDate(1899, 12, 30);
            return true;
        }
        return refuse(Reason::BadValue);
    case Kind::TimeOfDay:
        if (in.typeId() == QMetaType::QTime) {
            const QTime time = *static_cast<const QTime *>(in.constData());
            if (time.isValid()) {
                out->form = Stored::Form::Chars;
                out->chars = storedTime(time);
                return true;
            }
        }
        return refuse(Reason::BadValue);
    }
    return refuse(Reason::BadValue);
}

// The stored form as the binder takes it.
QVariant storedVariant(const Stored &v)
{
    switch (v.form) {
    case Stored::Form::Null:
        return QVariant();
    case Stored::Form::Integer:
        return v.number;
    case Stored::Form::Boolean:
        return v.number != 0;
    case Stored::Form::Text:
        return v.text;
    case Stored::Form::Chars:
        return v.chars.string();
    }
    return QVariant();
}

// The stored form added to rows on their way to the engine.
void addStored(const Stored &v, LedgerRows &rows)
{
    switch (v.form) {
    case Stored::Form::Null:
        rows.addNull();
        break;
    case Stored::Form::Integer:
    case Stored::Form::Boolean:
        rows.addInteger(v.number);
        break;
    case Stored::Form::Text:
        rows.addText(QStringView(v.text));
        break;
    case Stored::Form::Chars:
        rows.addUtf8(v.chars.view());
        break;
    }
}

// Where each of the ledger's fields is among the source's fields (-1: not there).
std::vector<int> fieldColumns(const QStringList &fields, const LedgerField *wanted, int count)
{
    std::vector<int> columns(count, -1);
    for (int i = 0; i < count; ++i)
        for (qsizetype c = 0; c < fields.size(); ++c)
            if (fields.at(c).compare(QLatin1String(wanted[i].name), Qt::CaseInsensitive) == 0) {
                columns[i] = int(c);
                break;
            }
    return columns;
}

// Two codes that differ only in the case of any letter are one code twice
// (Jet compares codes as a server ledger does).
QString sameCodeKey(const QString &code) { return CodeIndex::folded(code, CodeCase::Full); }

// A customer's code as read, NUL characters dropped as the binder drops them;
// empty when there is none.
QString codeOf(const QVariant &value)
{
    if (!isText(value))
        return {};
    QString code = value.toString();
    return code.contains(QChar(0)) ? code.remove(QChar(0)) : code;
}

// The customers who share a code (in any letter case).
struct CodeUse {
    int count = 0;
    QVariant firstIndice;
    QVariant secondIndice;
};

class Converter {
public:
    Converter(LedgerSource &source, bool older, const JetConversion::Options &options) :
          m_source(source), m_older(older), m_options(options)
    { }

    JetConversion::Result run(const QString &target);

private:
    bool sourceFailed()
    {
        m_result.outcome = JetConversion::Outcome::SourceFailed;
        m_result.sourceError = m_source.error();
        m_result.error = m_source.errorText();
        return false;
    }
    bool layoutFailed(Table table, const char *field)
    {
        m_result.outcome = JetConversion::Outcome::SourceFailed;
        m_result.sourceError = JetReader::Error::NotLedger;
        m_result.error = QStringLiteral("table %1 has no field %2")
                             .arg(tableName(table), QLatin1String(field));
        return false;
    }
    // Counts a row; false once the person has cancelled.
    bool step()
    {
        ++m_done;
        if (m_options.progress && m_done % kProgressEvery == 0
            && !m_options.progress(m_done, m_total))
            m_cancelled = true;
        return !m_cancelled;
    }
    bool prepare();
    bool collectCodes();
    bool writeCustomers(LedgerWriter &writer);
    bool writeMovements(LedgerWriter &writer);
    RefusedRow refusal(Table table, qint64 row, const QVariantList &values, int indice, int code)
    {
        RefusedRow r;
        r.table = table;
        r.row = row;
        if (indice >= 0)
            r.indice = values.value(indice);
        if (code >= 0 && isText(values.value(code)))
            r.code = values.value(code).toString();
        return r;
    }

    LedgerSource &m_source;
    bool m_older;
    const JetConversion::Options &m_options;
    JetConversion::Result m_result;
    std::vector<int> m_customerColumns;
    std::vector<int> m_movementColumns;
    QHash<QString, CodeUse> m_codeUses; // by sameCodeKey()
    QHash<QString, bool> m_written; // by engineKey(): every customer code, true once written
    // m_written's entry of a code as the movements write it (null: no such customer).
    QHash<QString, const bool *> m_writtenByCode;
    // The codes met last, by a quick sum of their letters (codes are a few
    // letters long, and a few hundred customers are many): most lookups end here.
    struct RecentCode {
        QString code;
        const bool *entry = nullptr;
    };
    std::array<RecentCode, 256> m_recentCodes;
    const bool *writtenCustomer(const QString &code)
    {
        uint sum = 0;
        for (const QChar c : code)
            sum = sum * 31 + c.unicode();
        RecentCode &recent = m_recentCodes[(sum ^ (sum >> 8)) & 0xff];
        if (!recent.code.isNull() && recent.code == code)
            return recent.entry;
        const auto known = m_writtenByCode.constFind(code);
        const bool *entry = nullptr;
        if (known != m_writtenByCode.constEnd()) {
            entry = *known;
        } else {
            const auto customer = m_written.constFind(engineKey(code));
            entry = customer == m_written.constEnd() ? nullptr : &*customer;
            m_writtenByCode.insert(code, entry);
        }
        recent.code = code;
        recent.entry = entry;
        return entry;
    }
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancelled = false;
    // The rows are checked here only (LedgerWriter::Checks::Caller), and a
    // value only the engine's own checks can judge was met.
    bool m_checksByCaller = false;
    std::atomic<bool> m_engineJudges { false };
};

bool Converter::prepare()
{
    const QStringList customers = m_source.fields(Table::Customers);
    if (customers.isEmpty())
        return sourceFailed();
    const QStringList movements = m_source.fields(Table::History);
    if (movements.isEmpty())
        return sourceFailed();
    m_customerColumns = fieldColumns(customers, kCustomerLayout, LedgerWriter::kCustomerFields);
    m_movementColumns = fieldColumns(movements, kMovementLayout, LedgerWriter::kMovementFields);
    // The older layout's rows get ClienteAttivo and RiepilogoGettoni empty,
    // whatever a stray field of that name might hold.
    const int customerFields = m_older ? kOlderCustomerFields : LedgerWriter::kCustomerFields;
    for (int i = customerFields; i < LedgerWriter::kCustomerFields; ++i)
        m_customerColumns[i] = -1;
    for (int i = 0; i < customerFields; ++i)
        if (m_customerColumns[i] < 0)
            return layoutFailed(Table::Customers, kCustomerLayout[i].name);
    for (int i = 0; i < LedgerWriter::kMovementFields; ++i)
        if (m_movementColumns[i] < 0)
            return layoutFailed(Table::History, kMovementLayout[i].name);
    m_total = 2 * std::max<qint64>(0, m_source.rowCount(Table::Customers))
        + std::max<qint64>(0, m_source.rowCount(Table::History));
    return true;
}

// Every customer code, to find those that appear more than once.
bool Converter::collectCodes()
{
    const int code = m_customerColumns[kCodice];
    const int indice = m_customerColumns[0];
    const bool ok = m_source.readRows(Table::Customers, [&](const QVariantList &values) {
        const QString value = codeOf(values.value(code));
        if (!value.isEmpty()) {
            CodeUse &use = m_codeUses[sameCodeKey(value)];
            if (++use.count == 1)
                use.firstIndice = values.value(indice);
            else if (use.count == 2)
                use.secondIndice = values.value(indice);
        }
        return step();
    });
    return ok ? true : sourceFailed();
}

bool Converter::writeCustomers(LedgerWriter &writer)
{
    const std::vector<int> &columns = m_customerColumns;
    QVariantList out;
    qint64 row = -1;
    const bool ok = m_source.readRows(Table::Customers, [&](const QVariantList &values) {
        ++row;
        RefusedRow why = refusal(Table::Customers, row, values, columns[0], columns[kCodice]);
        out.clear();
        bool good = true;
        for (int i = 0; i < LedgerWriter::kCustomerFields && good; ++i) {
            Stored stored;
            good = judge(kCustomerLayout[i],
                columns[i] >= 0 ? values.value(columns[i]) : QVariant(), &stored, &why);
            if (stored.engineJudges && m_checksByCaller)
                m_engineJudges = true;
            out.append(storedVariant(stored));
        }
        // Its movements are told apart from those of a missing customer.
        const QString code = codeOf(values.value(columns[kCodice]));
        bool *written = code.isEmpty() ? nullptr : &m_written[engineKey(code)];
        if (good) {
            const CodeUse use = m_codeUses.value(sameCodeKey(code));
            if (use.count > 1) {
                good = false;
                why.reason = Reason::DuplicateCode;
                why.field = QLatin1String(kCustomerLayout[kCodice].name);
                // Another customer of the code: the first, or for the first the second.
                why.other = why.indice == use.firstIndice ? use.secondIndice : use.firstIndice;
            }
        }
        if (good) {
            QString error;
            if (writer.addCustomer(out, &error)) {
                *written = true;
                ++m_result.customers;
            } else {
                good = false;
                why.reason = Reason::RefusedByEngine;
                why.value = error;
            }
        }
        if (!good)
            m_result.refused.push_back(why);
        return step() && !m_engineJudges;
    });
    return ok ? true : sourceFailed();
}

// A run of movements as read and checked, on its way to the writing.
struct MovementGroup {
    qint64 read = 0; // rows read
    LedgerRows values; // the rows the rules let through, their stored values in a row
    std::vector<RefusedRow> written; // what to say of each should the engine refuse it
    std::vector<RefusedRow> refused; // the rows the rules refuse
};

// The movements are read and checked on a thread of their own while the
// rows before them are written: the reading and the engine each took about
// half of a conversion's time. The writing, the progress step and the
// engine's connection stay on the caller's thread.
// Long: the reading thread, the queue between it and the writer and the
// writer's loop are kept in one place so their hand-over reads as one.
bool Converter::writeMovements(LedgerWriter &writer)
{
    const std::vector<int> &columns = m_movementColumns;
    constexpr size_t kQueued = 16; // groups read ahead at most
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MovementGroup> queue;
    bool finished = false;
    std::atomic<bool> stop { false };
    bool readOk = true;

    auto newGroup = [] {
        MovementGroup g;
        g.values.reserve(LedgerWriter::kMovementGroup * LedgerWriter::kMovementFields,
            LedgerWriter::kMovementGroup * 128);
        g.written.reserve(LedgerWriter::kMovementGroup);
        return g;
    };
    auto hand = [&](MovementGroup &&group) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return queue.size() < kQueued || stop; });
        queue.push_back(std::move(group));
        changed.notify_all();
    };
    std::thread reading([&] {
        MovementGroup group = newGroup();
        qint64 row = -1;
        const bool ok = m_source.readRows(Table::History, [&](const QVariantList &values) {
            if (stop)
                return false;
            ++row;
            ++group.read;
            RefusedRow why = refusal(Table::History, row, values, columns[0], columns[kRifCliente]);
            const LedgerRows::Mark start = group.values.mark();
            bool good = true;
            QString code;
            for (int i = 0; i < LedgerWriter::kMovementFields && good; ++i) {
                Stored stored;
                good = judge(kMovementLayout[i], values.value(columns[i]), &stored, &why);
                if (!good)
                    break;
                if (stored.engineJudges && m_checksByCaller) {
                    // Only the engine's own checks can judge this row: the
                    // conversion starts again with them.
                    m_engineJudges = true;
                    stop = true;
                    return false;
                }
                addStored(stored, group.values);
                if (i == kRifCliente)
                    code = std::move(stored.text);
            }
            if (good) {
                const bool *customer = writtenCustomer(code);
                if (!customer) {
                    good = false;
                    why.reason = Reason::MissingCustomer;
                } else if (!*customer) {
                    good = false;
                    why.reason = Reason::CustomerNotConverted;
                }
                if (!good)
                    why.field = QLatin1String(kMovementLayout[kRifCliente].name);
            }
            if (good) {
                group.written.push_back(std::move(why));
            } else {
                group.values.cut(start);
                group.refused.push_back(std::move(why));
            }
            if (group.read == LedgerWriter::kMovementGroup) {
                hand(std::move(group));
                group = newGroup();
            }
            return !stop;
        });
        if (group.read > 0)
            hand(std::move(group));
        std::lock_guard lock(mutex);
        readOk = ok;
        finished = true;
        changed.notify_all();
    });

    const size_t refusedBefore = m_result.refused.size();
    std::vector<LedgerWriter::Refusal> engineRefused;
    for (;;) {
        MovementGroup group;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !queue.empty() || finished; });
            if (queue.empty())
                break;
            group = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
        }
        engineRefused.clear();
        if (!group.written.empty())
            writer.addMovements(group.values, &engineRefused);
        m_result.movements += qint64(group.written.size() - engineRefused.size());
        for (const LedgerWriter::Refusal &r : engineRefused) {
            RefusedRow why = std::move(group.written[size_t(r.row)]);
            why.reason = Reason::RefusedByEngine;
            why.value = r.error;
            m_result.refused.push_back(std::move(why));
        }
        for (RefusedRow &why : group.refused)
            m_result.refused.push_back(std::move(why));
        for (qint64 i = 0; i < group.read; ++i)
            if (!step())
                break;
        if (m_cancelled || m_engineJudges)
            break;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    reading.join();
    // The engine's refusals come with their group: the list goes in the rows' order.
    std::stable_sort(m_result.refused.begin() + qsizetype(refusedBefore), m_result.refused.end(),
        [](const RefusedRow &a, const RefusedRow &b) { return a.row < b.row; });
    return readOk || m_cancelled ? true : sourceFailed();
}

JetConversion::Result Converter::run(const QString &target)
{
    if (!prepare() || !collectCodes())
        return m_result;
    if (m_cancelled) {
        m_result.outcome = JetConversion::Outcome::Cancelled;
        return m_result;
    }
    // The rows are checked here against the tables' rules, so the engine
    // need not check them again row by row. Should a value turn up that only
    // the engine's checks can judge, or the finished tables break the
    // relation, the conversion starts again with the engine checking every row.
    const qint64 doneBefore = m_done;
    WriteResult written = WriteResult::failed(WriteResult::Problem::CannotWrite, target);
    for (auto checks : { LedgerWriter::Checks::Caller, LedgerWriter::Checks::Engine }) {
        m_result = JetConversion::Result();
        m_result.outcome = JetConversion::Outcome::Done;
        m_written.clear();
        m_writtenByCode.clear();
        m_recentCodes.fill(RecentCode());
        m_done = doneBefore;
        m_engineJudges = false;
        m_checksByCaller = checks == LedgerWriter::Checks::Caller;
        bool relationBroken = false;
        written = LedgerWriter::createLedgerFile(
            target,
            [this](LedgerWriter &writer, QString *) {
                if (!writeCustomers(writer) || m_cancelled || m_engineJudges
                    || !writeMovements(writer) || m_cancelled || m_engineJudges)
                    return false;
                if (!m_result.refused.empty() && !m_options.leaveOutRefused) {
                    m_result.outcome = JetConversion::Outcome::Refused;
                    return false;
                }
                return true;
            },
            checks, &relationBroken);
        if (m_cancelled || !(m_engineJudges || relationBroken))
            break;
    }
    if (m_cancelled)
        m_result.outcome = JetConversion::Outcome::Cancelled;
    else if (!written && m_result.outcome == JetConversion::Outcome::Done) {
        m_result.outcome = JetConversion::Outcome::WriteFailed;
        m_result.error = written.text();
    }
    if (m_result.outcome != JetConversion::Outcome::Done) {
        m_result.customers = 0;
        m_result.movements = 0;
    }
    return m_result;
}

} // namespace

QStringList JetLedgerSource::fields(Table table) { return m_reader.fields(tableName(table)); }

qint64 JetLedgerSource::rowCount(Table table) { return m_reader.rowCount(tableName(table)); }

bool JetLedgerSource::readRows(Table table, const RowFunction &onRow)
{
    return m_reader.readRows(
        tableName(table), [&onRow](const JetRow &row) { return onRow(row.values()); });
}

JetConversion::Result JetConversion::convert(
    LedgerSource &source, bool olderLayout, const QString &target, const Options &options)
{
    Converter converter(source, olderLayout, options);
    return converter.run(target);
}

JetConversion::Result JetConversion::convertFile(
    const QString &jetPath, const QString &target, const Options &options)
{
    JetReader reader;
    if (!reader.openLedger(jetPath)) {
        Result result;
        result.outcome = Outcome::SourceFailed;
        result.sourceError = reader.error();
        result.error = reader.errorText();
        return result;
    }
    JetLedgerSource source(reader);
    return convert(source, reader.layout() == JetReader::Layout::Older, target, options);
}
