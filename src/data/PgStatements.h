// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statements of the PostgreSQL engine (see PgEngine.h), shared by the
// engine's own files only: a statement read row by row (PgStatement.cpp) and
// a long read through one COPY stream (PgCopyStatement.cpp).

#include "data/PgEngine.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <libpq-fe.h>
#include <string>
#include <vector>

namespace pg {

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

// A value in the server's text form read as the data layer reads a column:
// a yes/no as 1 or 0, a number of type numeric as an integer unless it has
// a fraction or an exponent.
EngineStatement::ColumnType columnTypeOf(Oid type, std::string_view text);
qint64 int64Of(Oid type, std::string_view text);
double realOf(Oid type, std::string_view text);

// The server's text for the last failure: of `r` when given, else of the connection.
QString messageOf(const PGconn *conn, const PGresult *r = nullptr);

// Waits until `conn` can give its next result without blocking, or no byte
// came for `patienceMs`: false then. A connection that failed meanwhile
// counts as ready (taking the result tells the failure).
bool awaitInput(PGconn *conn, int patienceMs);
// The next line of a COPY stream as PQgetCopyData gives it (its length, -1
// at the end, -2 on a failure), or 0 when no byte came for `patienceMs`.
int awaitCopyLine(PGconn *conn, char **line, int patienceMs);
// Asks the server to stop the statement running on `conn`, without waiting
// for it: a network that stopped carrying packets would hold the asking.
void cancelRunning(PGconn *conn);

} // namespace pg

// A statement whose rows may still be arriving on the connection.
class PgStream : public EngineStatement {
public:
    // Takes in every row still to come, so the connection is free.
    virtual void buffer() = 0;
    // The engine is going away: nothing more can be read.
    virtual void detach() = 0;
    // The connection was closed under it: what had not arrived never will.
    virtual void lose() = 0;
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
        return set(index, QByteArray::number(value), wide ? pg::kInt8 : 0, 0, false);
    }
    bool bindDouble(int index, double value) override
    {
        return set(index, QByteArray::number(value, 'g', 17), pg::kFloat8, 0, false);
    }
    bool bindText(int index, QByteArrayView utf8) override
    {
        return set(index, utf8.toByteArray(), 0, 0, false);
    }
    bool bindBlob(int index, QByteArrayView bytes) override
    {
        return set(index, bytes.toByteArray(), pg::kBytea, 1, false);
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
        while (m_engine->awaitResult()) {
            PGresult *r = PQgetResult(m_engine->m_conn);
            if (!r)
                break;
            m_buffered.push_back(r);
        }
        if (m_state == State::Streaming)
            m_state = State::Buffered;
        if (m_engine && m_engine->m_streaming == this)
            m_engine->m_streaming = nullptr;
    }

    void detach() override
    {
        abandon();
        m_engine = nullptr;
    }

    void lose() override
    {
        m_cursor.clear();
        if (m_state == State::Streaming) {
            m_state = State::Finished;
            m_failed = true;
        }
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
    std::string_view view(int column) const
    {
        return { value(column), size_t(PQgetlength(m_row, m_at, column)) };
    }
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
        return isNullAt(column)
            ? ColumnType::Null
            : pg::columnTypeOf(PQftype(m_meta, column), m_fields[size_t(column)]);
    }
    qint64 int64(int column) const override
    {
        return isNullAt(column) ? 0
                                : pg::int64Of(PQftype(m_meta, column), m_fields[size_t(column)]);
    }
    double real(int column) const override
    {
        return isNullAt(column) ? 0 : pg::realOf(PQftype(m_meta, column), m_fields[size_t(column)]);
    }
    std::string_view text(int column) const override
    {
        if (isNullAt(column))
            return {};
        switch (PQftype(m_meta, column)) {
        case pg::kBool:
            return m_fields[size_t(column)] == "t" ? std::string_view("1") : std::string_view("0");
        case pg::kBytea: {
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
        if (PQftype(m_meta, column) != pg::kBytea)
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
            const int n = pg::awaitCopyLine(m_engine->m_conn, &line, PgEngine::kLongWaitMs);
            if (n == 0) {
                stalled();
                return;
            }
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

    void lose() override
    {
        if (m_state == State::Streaming) {
            m_state = State::Finished;
            m_failed = true;
        }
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
    // No byte of the stream came for a minute: the connection is given up.
    void stalled();
    void fail(const PGresult *r)
    {
        m_failed = true;
        m_engine->noteFailure(pg::messageOf(m_engine->m_conn, r),
            r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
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
