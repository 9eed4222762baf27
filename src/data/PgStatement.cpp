// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/PgStatements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// Sends the statement, or for a read inside a transaction declares its cursor, leaving it
// Streaming; on failure the statement is Finished and failed, and a connection found broken is
// reported to the engine.
bool PgStatement::send()
{
    // Lost while the rows before were taken in: this statement fails with
    // them (the next one connects again).
    const bool wasConnected = m_engine->m_conn != nullptr;
    // Any other statement still streaming buffers its rows first; were the connection lost
    // meanwhile, reconnect() alone would open a new one, hence the check on wasConnected.
    m_engine->takeTheLine(this);
    m_failed = false;
    if ((wasConnected && !m_engine->m_conn) || !m_engine->reconnect()) {
        m_failed = true;
        m_state = State::Finished;
        return false;
    }
    PGconn *conn = m_engine->m_conn;
    // Each entry points into m_values, so both vectors must outlive the send; a null parameter is
    // a nullptr, and the lengths only count for the binary (bytea) ones.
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
        // Recorded so closeCursor() sends CLOSE only while the same transaction is still open.
        m_cursorTransaction = m_engine->m_transaction;
        // Batches grow fourfold to a ceiling: 64, 256, 1024, 4096, then 8192 rows per FETCH.
        m_batch = 64;
        const QByteArray declare = "DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + m_sql;
        PGresult *r = m_engine->run(declare, m_engine->patience(), int(m_values.size()),
            m_types.data(), values.data(), lengths.data(), m_formats.data());
        // A nullptr from run() already set lastError(), so only a result the server sent is noted.
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (r && !ok)
            m_engine->noteFailure(pg::messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        if (!ok) {
            m_cursor.clear();
            m_failed = true;
            m_state = State::Finished;
            if (PQstatus(m_engine->m_conn) == CONNECTION_BAD)
                m_engine->connectionLost();
            return false;
        }
        m_state = State::Streaming;
        return true;
    }
    if (!PQsendQueryParams(conn, m_sql.constData(), int(m_values.size()), m_types.data(),
            values.data(), lengths.data(), m_formats.data(), 0)) {
        m_engine->noteFailure(pg::messageOf(conn), nullptr);
        if (PQstatus(conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        return false;
    }
    // Must follow the send before any result is taken; each row then comes as its own
    // PGRES_SINGLE_TUPLE result.
    PQsetSingleRowMode(conn);
    // Marks the connection as busy with this statement, so the next user of the line makes it
    // buffer() first.
    m_engine->m_streaming = this;
    m_state = State::Streaming;
    return true;
}

// Results buffered while another statement needed the line come first, then those still on the
// connection; nullptr ends the run and frees the line.
PGresult *PgStatement::nextResult()
{
    if (!m_buffered.empty()) {
        PGresult *r = m_buffered.front();
        m_buffered.pop_front();
        return r;
    }
    if (m_state != State::Streaming || !m_engine)
        return nullptr;
    // A server that stopped answering closes the connection (and so
    // finishes this statement as failed).
    PGresult *r = m_engine->awaitResult() ? PQgetResult(m_engine->m_conn) : nullptr;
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
    // The last step's row is released, except when it is the result kept as m_meta for column
    // names and types.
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
            // For an insert of three rows, m_lastInsertId ends as the third key; the closing
            // PGRES_TUPLES_OK then sets m_rowsAffected from PQcmdTuples, here 3.
            if (m_returnsKey) {
                // Only the key of the last row written is kept: the rows of
                // an insert of several are let go of as they come.
                m_lastInsertId = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
                m_rowsAffected = 1;
                if (r != m_meta)
                    PQclear(r);
                m_row = nullptr;
                continue;
            }
            return Step::Row;
        }
        if ((status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) && !m_failed) {
            // A query with no rows keeps its closing result as m_meta, so columnCount() and
            // columnName() still answer.
            if (status == PGRES_TUPLES_OK && !m_meta) {
                m_meta = r;
            } else {
                m_rowsAffected = std::strtoll(PQcmdTuples(r), nullptr, 10);
                if (r != m_meta)
                    PQclear(r);
            }
            continue;
        }
        // Only the first failure is noted; the loop goes on clearing results so the connection
        // ends free.
        if (!m_failed && status != PGRES_SINGLE_TUPLE) {
            m_failed = true;
            m_engine->noteFailure(
                pg::messageOf(m_engine->m_conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        }
        if (r != m_meta)
            PQclear(r);
    }
    // m_meta stays owned until clearResults(); m_row must not keep pointing at it.
    if (m_row == m_meta)
        m_row = nullptr;
    m_state = State::Finished;
    if (m_failed && PQstatus(m_engine->m_conn) == CONNECTION_BAD)
        m_engine->connectionLost();
    return m_failed ? Step::Failed : Step::Done;
}

// Serves the rows of the current batch by m_at with no round trip; a new FETCH is sent only when
// the batch is used up.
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
    // takeTheLine() may have found the connection gone, and lose() clears the cursor's name.
    if (m_cursor.isEmpty()) { // the connection was lost with it
        m_failed = true;
        m_state = State::Finished;
        return Step::Failed;
    }
    PGconn *conn = m_engine->m_conn;
    const QByteArray fetch = "FETCH " + QByteArray::number(m_batch) + " FROM " + m_cursor;
    m_batch = std::min(m_batch * 4, 8192);
    PGresult *r = m_engine->run(fetch, m_engine->patience());
    // A nullptr from run() reads as a failure here as well.
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        if (r)
            m_engine->noteFailure(pg::messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        m_cursor.clear();
        m_failed = true;
        m_state = State::Finished;
        if (PQstatus(m_engine->m_conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        return Step::Failed;
    }
    if (!m_meta)
        m_meta = r;
    // An empty batch means the cursor is exhausted; it is closed now rather than at the
    // transaction's end.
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
    // A cursor of an ended transaction is already gone on the server, and a transaction in error
    // would reject the CLOSE, so it is sent only while that same transaction is idle and healthy.
    if (m_engine->m_inTransaction && m_engine->m_transaction == m_cursorTransaction
        && PQstatus(m_engine->m_conn) == CONNECTION_OK
        && PQtransactionStatus(m_engine->m_conn) == PQTRANS_INTRANS) {
        m_engine->takeTheLine(this);
        PQclear(m_engine->run("CLOSE " + m_cursor, m_engine->patience()));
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
    const bool cancelled = PQisBusy(conn) && PQtransactionStatus(conn) == PQTRANS_ACTIVE
        && !m_engine->m_inTransaction;
    if (cancelled)
        pg::cancelRunning(conn);
    // awaitResult() failing closes the connection, which ends the loop.
    while (m_engine && m_engine->awaitResult()) {
        PGresult *r = PQgetResult(m_engine->m_conn);
        if (!r)
            break;
        PQclear(r);
    }
    if (m_engine && m_engine->m_streaming == this)
        m_engine->m_streaming = nullptr;
    // A cancel that arrives late would stop the next statement of this
    // connection: it is closed rather than used again.
    if (cancelled && m_engine)
        m_engine->drop(false);
    m_state = State::Finished;
}

// Numeric text with no '.', exponent or 'N' (as in NaN) counts as an integer: "12" is Integer,
// "12.50" Real.
EngineStatement::ColumnType pg::columnTypeOf(Oid type, std::string_view text)
{
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return EngineStatement::ColumnType::Integer;
    case kFloat4:
    case kFloat8:
        return EngineStatement::ColumnType::Real;
    case kNumeric:
        return text.find_first_of(".eEN") == std::string_view::npos
            ? EngineStatement::ColumnType::Integer
            : EngineStatement::ColumnType::Real;
    case kBytea:
        return EngineStatement::ColumnType::Blob;
    default:
        return EngineStatement::ColumnType::Text;
    }
}

qint64 pg::int64Of(Oid type, std::string_view text)
{
    if (type == kBool)
        return text == "t" ? 1 : 0;
    qint64 n = 0;
    // The whole text must parse as an integer; otherwise it is rounded through realOf, so "12.50"
    // gives 12.5 and then 13.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size())
        return n;
    return qint64(std::llround(realOf(type, text)));
}

double pg::realOf(Oid type, std::string_view text)
{
    if (type == kBool)
        return text == "t" ? 1 : 0;
    return std::strtod(std::string(text).c_str(), nullptr);
}

// The type comes from the column's type number in the current row's result, a numeric one also
// from its text.
EngineStatement::ColumnType PgStatement::columnType(int column) const
{
    return isNullAt(column) ? ColumnType::Null
                            : pg::columnTypeOf(PQftype(m_row, column), view(column));
}

qint64 PgStatement::int64(int column) const
{
    return isNullAt(column) ? 0 : pg::int64Of(PQftype(m_row, column), view(column));
}

double PgStatement::real(int column) const
{
    return isNullAt(column) ? 0 : pg::realOf(PQftype(m_row, column), view(column));
}

// A yes/no reads as "1" or "0", and a bytea as its raw bytes rather than the server's escaped
// text.
std::string_view PgStatement::text(int column) const
{
    if (isNullAt(column))
        return {};
    const char *v = value(column);
    switch (PQftype(m_row, column)) {
    case pg::kBool:
        return *v == 't' ? std::string_view("1") : std::string_view("0");
    case pg::kBytea: {
        const QByteArrayView b = blob(column);
        return { b.data(), size_t(b.size()) };
    }
    default:
        return { v, size_t(PQgetlength(m_row, m_at, column)) };
    }
}

// Only bytea is unescaped; any other column returns its text as it came.
QByteArrayView PgStatement::blob(int column) const
{
    if (isNullAt(column))
        return {};
    const char *v = value(column);
    if (PQftype(m_row, column) != pg::kBytea)
        return { v, PQgetlength(m_row, m_at, column) };
    size_t n = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
    // The bytes are copied into m_bytes, so the view returned stays valid until the next blob() or
    // text() call on a bytea column.
    m_bytes = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n));
    PQfreemem(raw);
    return m_bytes;
}
