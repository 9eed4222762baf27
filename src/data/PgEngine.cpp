#include "data/PgEngine.h"

#include "core/LedgerName.h"
#include "data/Database.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <libpq-fe.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// PostgreSQL type numbers (pg_type.oid) the engine reads specially.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Connections kept open between operations, per ledger.
constexpr int kPooledPerLedger = 8;

struct Pool {
    QMutex mutex;
    QHash<QString, QList<PGconn *>> idle;
    QHash<QString, QString> passwords;

    // The program ends: the sessions it kept ready end with it.
    ~Pool()
    {
        for (const QList<PGconn *> &list : std::as_const(idle))
            for (PGconn *c : list)
                PQfinish(c);
    }
};

Pool &pool()
{
    static Pool p;
    return p;
}

// Closes every pooled connection of `key` (all of them with an empty key).
void emptyPool(const QString &key)
{
    QList<PGconn *> closing;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        if (key.isEmpty()) {
            for (const QList<PGconn *> &list : std::as_const(p.idle))
                closing += list;
            p.idle.clear();
        } else {
            closing = p.idle.take(key);
        }
    }
    for (PGconn *c : std::as_const(closing))
        PQfinish(c);
}

// The names the data layer writes bare, as the server ledger spells them.
const QHash<QString, QByteArray> &ledgerNames()
{
    static const QHash<QString, QByteArray> names = [] {
        QHash<QString, QByteArray> h;
        for (const char *n :
            { "Customers", "History", "Indice", "RagioneSociale", "Codice", "ClienteAttivo",
                "RiepilogoGettoni", "RifCliente", "Descrizione", "Data", "Dalle", "Alle",
                "TokenPlus", "TokenMinus", "Tipo", "Autore", "NumeroRapportino", "Totale" })
            h.insert(QString::fromLatin1(n).toLower(), QByteArray("\"") + n + '"');
        return h;
    }();
    return names;
}

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

DbErrorKind kindOfState(const char *state)
{
    if (!state || !*state)
        return DbErrorKind::Other;
    const QByteArray s(state);
    if (s == "55P03" || s == "40001" || s == "40P01" || s == "57014")
        return DbErrorKind::Busy;
    if (s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DbErrorKind::Unavailable;
    if (s == "25006")
        return DbErrorKind::ReadOnly;
    return DbErrorKind::Other;
}

QString messageOf(const PGconn *conn, const PGresult *r = nullptr)
{
    const char *m = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    if ((!m || !*m) && conn)
        m = PQerrorMessage(conn);
    return QString::fromUtf8(m ? m : "").trimmed();
}

} // namespace

// A statement whose rows may still be arriving on the connection.
class PgStream : public EngineStatement {
public:
    // Takes in every row still to come, so the connection is free.
    virtual void buffer() = 0;
    // The engine is going away: nothing more can be read.
    virtual void detach() = 0;
};

// One statement on a server connection. Rows arrive one at a time (libpq's
// single-row mode), so a scan of a million movements holds one row in memory.
class PgStatement final : public PgStream {
public:
    PgStatement(PgEngine *engine, QByteArray sql, int parameters, bool returnsKey, bool reads) :
          m_engine(engine), m_sql(std::move(sql)), m_returnsKey(returnsKey), m_reads(reads),
          m_values(size_t(parameters)), m_null(size_t(parameters), 1),
          m_types(size_t(parameters), 0), m_formats(size_t(parameters), 0)
    {
        m_engine->m_statements.insert(this);
    }

    ~PgStatement() override
    {
        abandon();
        clearResults();
        if (m_engine)
            m_engine->m_statements.remove(this);
    }

    bool bindNull(int index) override { return set(index, {}, 0, 0, true); }
    bool bindInt64(int index, qint64 value) override
    {
        // Left to the server to type (a yes/no field takes 0 and 1 too),
        // unless only a 64-bit number holds it.
        const bool wide = value < std::numeric_limits<qint32>::min()
            || value > std::numeric_limits<qint32>::max();
        return set(index, QByteArray::number(value), wide ? kInt8 : 0, 0, false);
    }
    bool bindDouble(int index, double value) override
    {
        return set(index, QByteArray::number(value, 'g', 17), kFloat8, 0, false);
    }
    bool bindText(int index, QByteArrayView utf8) override
    {
        return set(index, utf8.toByteArray(), 0, 0, false);
    }
    bool bindBlob(int index, QByteArrayView bytes) override
    {
        return set(index, bytes.toByteArray(), kBytea, 1, false);
    }
    int parameterCount() const override { return int(m_values.size()); }

    Step step() override;
    void reset() override
    {
        abandon();
        clearResults();
        m_state = State::Ready;
        std::fill(m_null.begin(), m_null.end(), 1);
        std::fill(m_types.begin(), m_types.end(), 0);
        std::fill(m_formats.begin(), m_formats.end(), 0);
    }

    int columnCount() const override { return m_meta ? PQnfields(m_meta) : 0; }
    QString columnName(int column) const override
    {
        return m_meta ? QString::fromUtf8(PQfname(m_meta, column)) : QString();
    }
    ColumnType columnType(int column) const override;
    qint64 int64(int column) const override;
    double real(int column) const override;
    std::string_view text(int column) const override;
    QByteArrayView blob(int column) const override;

    qint64 rowsAffected() const override { return m_rowsAffected; }
    qint64 lastInsertId() const override { return m_lastInsertId; }

    void buffer() override
    {
        if (m_state != State::Streaming || !m_engine)
            return;
        while (PGresult *r = PQgetResult(m_engine->m_conn))
            m_buffered.push_back(r);
        m_state = State::Buffered;
        if (m_engine->m_streaming == this)
            m_engine->m_streaming = nullptr;
    }

    void detach() override
    {
        abandon();
        m_engine = nullptr;
    }

private:
    enum class State { Ready, Streaming, Buffered, Finished };

    bool set(int index, QByteArray value, Oid type, int format, bool null)
    {
        if (index < 0 || size_t(index) >= m_values.size())
            return false;
        m_values[size_t(index)] = std::move(value);
        m_null[size_t(index)] = null ? 1 : 0;
        m_types[size_t(index)] = type;
        m_formats[size_t(index)] = format;
        return true;
    }

    bool send();
    PGresult *nextResult();
    // Stops a run before its end: the rows still on their way are read and
    // dropped (or, outside a transaction, the server is asked to stop).
    void abandon();
    void clearResults()
    {
        for (PGresult *r : m_buffered)
            PQclear(r);
        m_buffered.clear();
        if (m_row && m_row != m_meta)
            PQclear(m_row);
        if (m_meta)
            PQclear(m_meta);
        m_row = m_meta = nullptr;
        m_rowsAffected = 0;
    }
    const char *value(int column) const { return PQgetvalue(m_row, m_at, column); }
    bool isNullAt(int column) const
    {
        return !m_row || column < 0 || column >= PQnfields(m_row)
            || PQgetisnull(m_row, m_at, column);
    }
    Step stepCursor();
    void closeCursor();

    PgEngine *m_engine;
    QByteArray m_sql;
    bool m_returnsKey; // an INSERT given "RETURNING Indice" for lastInsertId()
    bool m_reads; // a SELECT: inside a transaction its rows come through a cursor
    std::vector<QByteArray> m_values;
    std::vector<char> m_null;
    std::vector<Oid> m_types;
    std::vector<int> m_formats;

    State m_state = State::Ready;
    std::deque<PGresult *> m_buffered;
    PGresult *m_row = nullptr; // the result holding the current row
    int m_at = 0; // the current row's number in m_row
    QByteArray m_cursor; // the open cursor's name, if any
    quint64 m_cursorTransaction = 0; // the transaction it belongs to
    int m_batch = 0; // rows asked of the cursor at a time
    PGresult *m_meta = nullptr; // the first result: column names and types
    bool m_failed = false;
    qint64 m_rowsAffected = 0;
    qint64 m_lastInsertId = 0;
    mutable QByteArray m_bytes;
};

bool PgStatement::send()
{
    PGconn *conn = m_engine->m_conn;
    m_engine->takeTheLine(this);
    std::vector<const char *> values(m_values.size());
    std::vector<int> lengths(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
        lengths[i] = int(m_values[i].size());
    }
    m_failed = false;
    m_lastInsertId = 0;
    m_at = 0;
    if (m_reads && m_engine->m_inTransaction) {
        // Inside a transaction a long read goes through a cursor, fetched in
        // growing batches: the rows come a batch at a time, the connection
        // stays free between batches for the other statements.
        m_cursor = "corvan_c" + QByteArray::number(++m_engine->m_cursors);
        m_cursorTransaction = m_engine->m_transaction;
        m_batch = 64;
        const QByteArray declare = "DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + m_sql;
        PGresult *r = PQexecParams(conn, declare.constData(), int(m_values.size()), m_types.data(),
            values.data(), lengths.data(), m_formats.data(), 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            m_engine->noteFailure(messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        if (!ok) {
            m_cursor.clear();
            m_failed = true;
            m_state = State::Finished;
            if (PQstatus(conn) == CONNECTION_BAD)
                m_engine->connectionLost();
            return false;
        }
        m_state = State::Streaming;
        return true;
    }
    if (!PQsendQueryParams(conn, m_sql.constData(), int(m_values.size()), m_types.data(),
            values.data(), lengths.data(), m_formats.data(), 0)) {
        m_engine->noteFailure(messageOf(conn), nullptr);
        if (PQstatus(conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        return false;
    }
    PQsetSingleRowMode(conn);
    m_engine->m_streaming = this;
    m_state = State::Streaming;
    return true;
}

PGresult *PgStatement::nextResult()
{
    if (!m_buffered.empty()) {
        PGresult *r = m_buffered.front();
        m_buffered.pop_front();
        return r;
    }
    if (m_state != State::Streaming || !m_engine)
        return nullptr;
    PGresult *r = PQgetResult(m_engine->m_conn);
    if (!r && m_engine->m_streaming == this)
        m_engine->m_streaming = nullptr;
    return r;
}

EngineStatement::Step PgStatement::step()
{
    if (!m_engine)
        return Step::Failed;
    if (m_state == State::Finished)
        return m_failed ? Step::Failed : Step::Done;
    if (m_state == State::Ready && !send())
        return Step::Failed;
    if (!m_cursor.isEmpty())
        return stepCursor();
    if (m_row && m_row != m_meta) {
        PQclear(m_row);
        m_row = nullptr;
    }
    while (PGresult *r = nextResult()) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE && !m_failed) {
            if (!m_meta)
                m_meta = r;
            m_row = r;
            if (m_returnsKey) {
                m_lastInsertId = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
                m_rowsAffected = 1;
                continue;
            }
            return Step::Row;
        }
        if ((status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) && !m_failed) {
            if (status == PGRES_TUPLES_OK && !m_meta) {
                m_meta = r;
            } else {
                m_rowsAffected = std::strtoll(PQcmdTuples(r), nullptr, 10);
                if (r != m_meta)
                    PQclear(r);
            }
            continue;
        }
        if (!m_failed && status != PGRES_SINGLE_TUPLE) {
            m_failed = true;
            m_engine->noteFailure(
                messageOf(m_engine->m_conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        }
        if (r != m_meta)
            PQclear(r);
    }
    if (m_row == m_meta)
        m_row = nullptr;
    m_state = State::Finished;
    if (m_failed && PQstatus(m_engine->m_conn) == CONNECTION_BAD)
        m_engine->connectionLost();
    return m_failed ? Step::Failed : Step::Done;
}

EngineStatement::Step PgStatement::stepCursor()
{
    if (m_row && m_at + 1 < PQntuples(m_row)) {
        ++m_at;
        return Step::Row;
    }
    if (m_row && m_row != m_meta)
        PQclear(m_row);
    m_row = nullptr;
    m_at = 0;
    m_engine->takeTheLine(this);
    PGconn *conn = m_engine->m_conn;
    const QByteArray fetch = "FETCH " + QByteArray::number(m_batch) + " FROM " + m_cursor;
    m_batch = std::min(m_batch * 4, 8192);
    PGresult *r = PQexec(conn, fetch.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        m_engine->noteFailure(messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        m_cursor.clear();
        m_failed = true;
        m_state = State::Finished;
        if (PQstatus(conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        return Step::Failed;
    }
    if (!m_meta)
        m_meta = r;
    if (PQntuples(r) == 0) {
        if (r != m_meta)
            PQclear(r);
        closeCursor();
        m_state = State::Finished;
        return Step::Done;
    }
    m_row = r;
    return Step::Row;
}

// A cursor lives until its transaction ends; one closed before keeps the
// server from holding its rows.
void PgStatement::closeCursor()
{
    if (m_cursor.isEmpty() || !m_engine)
        return;
    if (m_engine->m_inTransaction && m_engine->m_transaction == m_cursorTransaction
        && PQstatus(m_engine->m_conn) == CONNECTION_OK
        && PQtransactionStatus(m_engine->m_conn) == PQTRANS_INTRANS) {
        m_engine->takeTheLine(this);
        PQclear(PQexec(m_engine->m_conn, ("CLOSE " + m_cursor).constData()));
    }
    m_cursor.clear();
}

void PgStatement::abandon()
{
    if (!m_cursor.isEmpty()) {
        closeCursor();
        m_state = State::Finished;
        return;
    }
    if (m_state != State::Streaming || !m_engine)
        return;
    PGconn *conn = m_engine->m_conn;
    // With the rest of the rows already here, reading them is cheapest. A
    // cancel inside a transaction would end the transaction too: read on.
    PQconsumeInput(conn);
    if (PQisBusy(conn) && PQtransactionStatus(conn) == PQTRANS_ACTIVE
        && !m_engine->m_inTransaction) {
        if (PGcancel *cancel = PQgetCancel(conn)) {
            char why[256];
            PQcancel(cancel, why, sizeof why);
            PQfreeCancel(cancel);
        }
    }
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    if (m_engine->m_streaming == this)
        m_engine->m_streaming = nullptr;
    m_state = State::Finished;
}

EngineStatement::ColumnType PgStatement::columnType(int column) const
{
    if (isNullAt(column))
        return ColumnType::Null;
    switch (PQftype(m_row, column)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return ColumnType::Integer;
    case kFloat4:
    case kFloat8:
        return ColumnType::Real;
    case kNumeric: {
        const char *v = value(column);
        return std::strpbrk(v, ".eEN") ? ColumnType::Real : ColumnType::Integer;
    }
    case kBytea:
        return ColumnType::Blob;
    default:
        return ColumnType::Text;
    }
}

qint64 PgStatement::int64(int column) const
{
    if (isNullAt(column))
        return 0;
    const char *v = value(column);
    if (PQftype(m_row, column) == kBool)
        return *v == 't' ? 1 : 0;
    char *end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (end && (*end == '.' || *end == 'e' || *end == 'E'))
        return qint64(std::llround(std::strtod(v, nullptr)));
    return n;
}

double PgStatement::real(int column) const
{
    if (isNullAt(column))
        return 0;
    const char *v = value(column);
    if (PQftype(m_row, column) == kBool)
        return *v == 't' ? 1 : 0;
    return std::strtod(v, nullptr);
}

std::string_view PgStatement::text(int column) const
{
    if (isNullAt(column))
        return {};
    const char *v = value(column);
    switch (PQftype(m_row, column)) {
    case kBool:
        return *v == 't' ? std::string_view("1") : std::string_view("0");
    case kBytea: {
        const QByteArrayView b = blob(column);
        return { b.data(), size_t(b.size()) };
    }
    default:
        return { v, size_t(PQgetlength(m_row, m_at, column)) };
    }
}

QByteArrayView PgStatement::blob(int column) const
{
    if (isNullAt(column))
        return {};
    const char *v = value(column);
    if (PQftype(m_row, column) != kBytea)
        return { v, PQgetlength(m_row, m_at, column) };
    size_t n = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
    m_bytes = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n));
    PQfreemem(raw);
    return m_bytes;
}

// A long read sent as COPY (...) TO STDOUT: the server writes the rows as one
// stream of text lines, which arrive with no round trip between batches and
// are taken apart here. The columns' names and types are asked once, before
// the stream starts, so the row reads like any other statement's.
class PgCopyStatement final : public PgStream {
public:
    PgCopyStatement(PgEngine *engine, QByteArray sql) : m_engine(engine), m_sql(std::move(sql))
    {
        m_engine->m_statements.insert(this);
    }

    ~PgCopyStatement() override
    {
        abandon();
        if (m_meta)
            PQclear(m_meta);
        if (m_engine)
            m_engine->m_statements.remove(this);
    }

    // It takes no parameters.
    bool bindNull(int) override { return false; }
    bool bindInt64(int, qint64) override { return false; }
    bool bindDouble(int, double) override { return false; }
    bool bindText(int, QByteArrayView) override { return false; }
    bool bindBlob(int, QByteArrayView) override { return false; }
    int parameterCount() const override { return 0; }

    Step step() override;
    void reset() override
    {
        abandon();
        m_state = State::Ready;
        m_failed = false;
    }

    int columnCount() const override { return m_meta ? PQnfields(m_meta) : 0; }
    QString columnName(int column) const override
    {
        return m_meta ? QString::fromUtf8(PQfname(m_meta, column)) : QString();
    }
    ColumnType columnType(int column) const override
    {
        if (isNullAt(column))
            return ColumnType::Null;
        switch (PQftype(m_meta, column)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return ColumnType::Integer;
        case kFloat4:
        case kFloat8:
            return ColumnType::Real;
        case kNumeric:
            return m_fields[size_t(column)].find_first_of(".eEN") == std::string_view::npos
                ? ColumnType::Integer
                : ColumnType::Real;
        case kBytea:
            return ColumnType::Blob;
        default:
            return ColumnType::Text;
        }
    }
    qint64 int64(int column) const override
    {
        if (isNullAt(column))
            return 0;
        const std::string_view v = m_fields[size_t(column)];
        if (PQftype(m_meta, column) == kBool)
            return v == "t" ? 1 : 0;
        qint64 n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec == std::errc() && end == v.data() + v.size())
            return n;
        return qint64(std::llround(real(column)));
    }
    double real(int column) const override
    {
        if (isNullAt(column))
            return 0;
        const std::string_view v = m_fields[size_t(column)];
        if (PQftype(m_meta, column) == kBool)
            return v == "t" ? 1 : 0;
        return std::strtod(std::string(v).c_str(), nullptr);
    }
    std::string_view text(int column) const override
    {
        if (isNullAt(column))
            return {};
        switch (PQftype(m_meta, column)) {
        case kBool:
            return m_fields[size_t(column)] == "t" ? std::string_view("1") : std::string_view("0");
        case kBytea: {
            const QByteArrayView b = blob(column);
            return { b.data(), size_t(b.size()) };
        }
        default:
            return m_fields[size_t(column)];
        }
    }
    QByteArrayView blob(int column) const override
    {
        if (isNullAt(column))
            return {};
        const std::string_view v = m_fields[size_t(column)];
        if (PQftype(m_meta, column) != kBytea)
            return { v.data(), qsizetype(v.size()) };
        const std::string escaped(v);
        size_t n = 0;
        unsigned char *raw
            = PQunescapeBytea(reinterpret_cast<const unsigned char *>(escaped.c_str()), &n);
        m_bytes = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return m_bytes;
    }

    qint64 rowsAffected() const override { return 0; }
    qint64 lastInsertId() const override { return 0; }

    void buffer() override
    {
        if (m_state != State::Streaming || !m_engine)
            return;
        for (;;) {
            char *line = nullptr;
            const int n = PQgetCopyData(m_engine->m_conn, &line, 0);
            if (n < 0)
                break;
            m_buffered.push_back({ line, n });
        }
        finishStream();
        m_state = State::Buffered;
    }

    void detach() override
    {
        abandon();
        m_engine = nullptr;
    }

private:
    enum class State { Ready, Streaming, Buffered, Finished };
    struct Line {
        char *text;
        int size;
    };

    bool start();
    // Reads the end of the stream: the server's last word on it.
    void finishStream();
    void fail(const PGresult *r)
    {
        m_failed = true;
        m_engine->noteFailure(
            messageOf(m_engine->m_conn, r), r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    }
    // Takes `line` apart into the current row (it is kept until the next step).
    bool split(Line line);
    void releaseLine()
    {
        if (m_line.text)
            PQfreemem(m_line.text);
        m_line = {};
    }
    void abandon();
    bool isNullAt(int column) const
    {
        return !m_line.text || column < 0 || size_t(column) >= m_null.size()
            || m_null[size_t(column)];
    }

    PgEngine *m_engine;
    QByteArray m_sql;
    State m_state = State::Ready;
    bool m_failed = false;
    PGresult *m_meta = nullptr; // the columns' names and types
    std::deque<Line> m_buffered;
    Line m_line {};
    std::vector<std::string_view> m_fields;
    std::vector<char> m_null;
    std::vector<std::string> m_unescaped; // a field that held escapes
    mutable QByteArray m_bytes;
};

bool PgCopyStatement::start()
{
    m_engine->takeTheLine(this);
    PGconn *conn = m_engine->m_conn;
    m_failed = false;
    if (!m_meta) {
        PGresult *r
            = PQexec(conn, ("SELECT * FROM (" + m_sql + ") AS corvan_columns LIMIT 0").constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            fail(r);
            PQclear(r);
            if (PQstatus(conn) == CONNECTION_BAD)
                m_engine->connectionLost();
            m_state = State::Finished;
            return false;
        }
        m_meta = r;
        const size_t columns = size_t(PQnfields(m_meta));
        m_fields.resize(columns);
        m_null.resize(columns);
        m_unescaped.resize(columns);
    }
    PGresult *r = PQexec(conn, ("COPY (" + m_sql + ") TO STDOUT").constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_OUT;
    if (!ok)
        fail(r);
    PQclear(r);
    if (!ok) {
        if (PQstatus(conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        m_state = State::Finished;
        return false;
    }
    m_engine->m_streaming = this;
    m_state = State::Streaming;
    return true;
}

void PgCopyStatement::finishStream()
{
    PGconn *conn = m_engine->m_conn;
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !m_failed)
            fail(r);
        PQclear(r);
    }
    if (m_engine->m_streaming == this)
        m_engine->m_streaming = nullptr;
    if (m_failed && PQstatus(conn) == CONNECTION_BAD)
        m_engine->connectionLost();
}

// One line of COPY's text form: fields parted by tabs, \N for a null, and a
// backslash before a tab, a line end or a backslash that are part of a value.
bool PgCopyStatement::split(Line line)
{
    m_line = line;
    const char *p = line.text;
    const char *end = line.text + line.size;
    if (end > p && end[-1] == '\n')
        --end;
    const size_t columns = m_fields.size();
    for (size_t column = 0; column < columns; ++column) {
        // A tab inside a value is written as an escape: every tab parts two fields.
        const char *tab = static_cast<const char *>(std::memchr(p, '\t', size_t(end - p)));
        const bool last = column + 1 == columns;
        if (last == (tab != nullptr))
            return false; // fewer or more fields than columns
        const char *stop = last ? end : tab;
        const std::string_view field(p, size_t(stop - p));
        p = stop + 1;
        m_null[column] = field == "\\N";
        if (m_null[column] || !std::memchr(field.data(), '\\', field.size())) {
            m_fields[column] = field;
            continue;
        }
        std::string &out = m_unescaped[column];
        out.clear();
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '\\' || i + 1 == field.size()) {
                out += field[i];
                continue;
            }
            const char c = field[++i];
            switch (c) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int k = 0; k < 2 && i + 1 < field.size() && field[i + 1] >= '0'
                         && field[i + 1] <= '7';
                         ++k)
                        v = v * 8 + (field[++i] - '0');
                    out += char(v);
                } else {
                    out += c;
                }
            }
        }
        m_fields[column] = out;
    }
    return true;
}

EngineStatement::Step PgCopyStatement::step()
{
    if (!m_engine)
        return Step::Failed;
    releaseLine();
    if (m_state == State::Ready && !start())
        return Step::Failed;
    Line line {};
    if (m_state == State::Buffered && !m_buffered.empty()) {
        line = m_buffered.front();
        m_buffered.pop_front();
    } else if (m_state == State::Streaming) {
        line.size = PQgetCopyData(m_engine->m_conn, &line.text, 0);
        if (line.size < 0) {
            line.text = nullptr;
            finishStream();
        }
    }
    if (!line.text) {
        m_state = State::Finished;
        return m_failed ? Step::Failed : Step::Done;
    }
    if (!split(line)) {
        // Not the shape asked for: nothing read from here on can be trusted.
        abandon();
        m_failed = true;
        m_engine->noteFailure(QStringLiteral("unexpected row from the server"), nullptr);
        return Step::Failed;
    }
    return Step::Row;
}

void PgCopyStatement::abandon()
{
    releaseLine();
    for (const Line &l : m_buffered)
        PQfreemem(l.text);
    m_buffered.clear();
    if (m_state == State::Streaming && m_engine) {
        PGconn *conn = m_engine->m_conn;
        // Outside a transaction the server is asked to stop; inside one a
        // cancel would end the transaction too, so the rest is read.
        if (!m_engine->m_inTransaction) {
            if (PGcancel *cancel = PQgetCancel(conn)) {
                char why[256];
                PQcancel(cancel, why, sizeof why);
                PQfreeCancel(cancel);
            }
        }
        char *rest = nullptr;
        while (PQgetCopyData(conn, &rest, 0) > 0)
            PQfreemem(rest);
        // A cancelled stream ends in an error, which is not this statement's.
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        if (m_engine->m_streaming == this)
            m_engine->m_streaming = nullptr;
    }
    m_state = State::Finished;
}

// ---------------------------------------------------------------------------

void PgEngine::rememberPassword(const QString &uri, const QString &password)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    p.passwords.insert(uri, password);
}

void PgEngine::letGoOfAll() { emptyPool({}); }

std::unique_ptr<PgEngine> PgEngine::open(const QString &uri, QString *error, bool *needsPassword)
{
    if (needsPassword)
        *needsPassword = false;
    QString password;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        QList<PGconn *> &idle = p.idle[uri];
        while (!idle.isEmpty()) {
            PGconn *c = idle.takeLast();
            // A server that ended the session meanwhile has said so on the
            // socket: reading what is there shows it without a round trip.
            PQconsumeInput(c);
            if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE)
                return std::unique_ptr<PgEngine>(new PgEngine(c, uri));
            PQfinish(c);
        }
        password = p.passwords.value(uri);
    }
    const QByteArray dbname = uri.toUtf8();
    const QByteArray pw = password.toUtf8();
    const char *keys[] = { "connect_timeout", "application_name", "dbname",
        password.isEmpty() ? nullptr : "password", nullptr };
    const char *values[] = { "10", "corvan", dbname.constData(),
        password.isEmpty() ? nullptr : pw.constData(), nullptr };
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = conn ? messageOf(conn) : QStringLiteral("out of memory");
        if (needsPassword && conn)
            *needsPassword = PQconnectionNeedsPassword(conn) != 0;
        PQfinish(conn);
        return nullptr;
    }
    // Each statement runs in its own server process, none in several: the
    // server is shared by every desk, and the ledger's statements are short
    // or stream their rows, where starting helper processes costs more than
    // it brings (counting the movement archive: 85 ms alone, 125-250 ms
    // with two helpers on a two-core server).
    PGresult *r = PQexec(conn,
        "SET datestyle = 'ISO, YMD'; SET intervalstyle = 'iso_8601';"
        " SET client_min_messages = warning; SET lock_timeout = 1500;"
        " SET max_parallel_workers_per_gather = 0;"
        " SET standard_conforming_strings = on");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = messageOf(conn, r);
    PQclear(r);
    if (!ok || PQsetClientEncoding(conn, "UTF8") != 0) {
        if (ok && error)
            *error = messageOf(conn);
        PQfinish(conn);
        return nullptr;
    }
    return std::unique_ptr<PgEngine>(new PgEngine(conn, uri));
}

PgEngine::~PgEngine()
{
    for (PgStream *s : std::as_const(m_statements))
        s->detach();
    if (!m_conn)
        return;
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        // Work tables of this connection go with it, not to the next user.
        PQclear(PQexec(m_conn, "DISCARD TEMP"));
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        QList<PGconn *> &idle = p.idle[m_key];
        if (idle.size() < kPooledPerLedger) {
            idle.append(m_conn);
            m_conn = nullptr;
        }
    }
    if (m_conn)
        PQfinish(m_conn);
}

QByteArray PgEngine::translate(const QString &sql, int *parameters)
{
    const QHash<QString, QByteArray> &names = ledgerNames();
    QByteArray out;
    out.reserve(sql.size() + 64);
    int count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or a quoted name, copied as it stands (doubled quotes inside).
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j + 1 - i).toUtf8();
            i = j + 1;
        } else if (c == QLatin1Char('?')) {
            out += '$' + QByteArray::number(++count);
            ++i;
        } else if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            const auto it = names.constFind(word.toLower());
            out += it != names.constEnd() ? it.value() : word.toUtf8();
            i = j;
        } else {
            out += QString(c).toUtf8();
            ++i;
        }
    }
    if (parameters)
        *parameters = count;
    return out;
}

std::unique_ptr<EngineStatement> PgEngine::prepare(const QString &sql)
{
    if (!m_conn) {
        noteFailure(QStringLiteral("no database connection"), nullptr);
        return nullptr;
    }
    int parameters = 0;
    QByteArray text = translate(sql, &parameters);
    // A row added to a ledger table tells its new key (what lastInsertId() gives).
    static const QRegularExpression insert(
        QStringLiteral(
            "^\\s*INSERT\\s+INTO\\s+\"?(Customers|History)\"?\\s*(\\(|DEFAULT\\s+VALUES)"),
        QRegularExpression::CaseInsensitiveOption);
    const bool returnsKey = insert.match(sql).hasMatch()
        && !sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String("SELECT"), Qt::CaseInsensitive);
    if (returnsKey)
        text += " RETURNING \"Indice\"";
    static const QRegularExpression read(
        QStringLiteral("^\\s*(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    const bool reads = read.match(sql).hasMatch();
    return std::make_unique<PgStatement>(this, std::move(text), parameters, returnsKey, reads);
}

std::unique_ptr<EngineStatement> PgEngine::prepareBulkRead(const QString &sql)
{
    if (!m_conn) {
        noteFailure(QStringLiteral("no database connection"), nullptr);
        return nullptr;
    }
    return std::make_unique<PgCopyStatement>(this, translate(sql, nullptr));
}

void PgEngine::takeTheLine(PgStream *next)
{
    if (m_streaming && m_streaming != next)
        m_streaming->buffer();
}

bool PgEngine::execute(const char *sql)
{
    takeTheLine(nullptr);
    PGresult *r = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (ok) {
        m_lastError.clear();
        m_lastErrorKind = DbErrorKind::None;
    } else {
        noteFailure(messageOf(m_conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
    }
    PQclear(r);
    if (!ok && PQstatus(m_conn) == CONNECTION_BAD)
        connectionLost();
    return ok;
}

bool PgEngine::begin(TransactionMode mode)
{
    if (!m_conn)
        return false;
    // A reader sees one moment of the ledger; a writer sees every committed
    // change as it comes, and waits on the rows another desk is writing.
    const bool ok = execute(
        mode == TransactionMode::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
    m_inTransaction = ok;
    ++m_transaction;
    return ok;
}

bool PgEngine::commit()
{
    if (!m_conn)
        return false;
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
        // The server already refused something in it: nothing is kept.
        const QString why = m_lastError;
        const DbErrorKind kind = m_lastErrorKind;
        execute("ROLLBACK");
        m_inTransaction = false;
        m_lastError = why.isEmpty() ? QStringLiteral("transaction aborted") : why;
        m_lastErrorKind = kind == DbErrorKind::None ? DbErrorKind::Other : kind;
        return false;
    }
    const bool ok = execute("COMMIT");
    m_inTransaction = false;
    return ok;
}

bool PgEngine::rollback()
{
    if (!m_conn)
        return false;
    m_inTransaction = false;
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    return execute("ROLLBACK");
}

QString PgEngine::lastError() const { return m_lastError; }

DbErrorKind PgEngine::lastErrorKind() const { return m_lastErrorKind; }

void PgEngine::noteFailure(const QString &message, const char *sqlState)
{
    m_lastError = message;
    m_lastErrorKind = kindOfState(sqlState);
    if (m_conn && PQstatus(m_conn) == CONNECTION_BAD)
        m_lastErrorKind = DbErrorKind::Unavailable;
}

void PgEngine::connectionLost()
{
    m_lastErrorKind = DbErrorKind::Unavailable;
    // Pooled connections to the same server are as likely gone.
    emptyPool(m_key);
}
