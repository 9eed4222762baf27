// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/PgCopyWriter.h"

#include "data/Database.h"
#include "data/PgStatements.h"

#include <QStringList>

namespace {

// Pieces of about this size go to the server at a time: large enough that
// the calls cost nothing, small enough to stay in the processor's caches.
constexpr qsizetype kPieceBytes = 256 * 1024;

} // namespace

PgCopyWriter::PgCopyWriter(Database &db)
{
    // For a file ledger m_engine stays null, so start() fails with "no server connection" and the
    // stream never opens.
    if (db.isServer())
        m_engine = static_cast<PgEngine *>(db.engine());
    // Room for one full piece plus a last row of up to 4 KiB that crosses the threshold, before
    // the buffer must grow.
    m_buffer.reserve(kPieceBytes + 4096);
}

PgCopyWriter::~PgCopyWriter()
{
    if (m_open)
        abandon();
}

void PgCopyWriter::fail(const QString &why)
{
    m_failed = true;
    // Only the first reason is kept: a later failure, such as the abandon after a refused row,
    // does not replace it.
    if (m_error.isEmpty())
        m_error = why;
}

bool PgCopyWriter::start(const QString &table, const QStringList &columns)
{
    m_failed = false;
    m_error.clear();
    m_rows = 0;
    m_fieldsInRow = 0;
    m_buffer.clear();
    if (!m_engine || !m_engine->m_conn) {
        fail(QStringLiteral("no server connection"));
        return false;
    }
    // A statement streaming rows on this connection is asked to buffer them first, because COPY
    // needs the line to itself.
    m_engine->takeTheLine(nullptr);
    // translate() gives known names their ledger spelling, e.g. history becomes "History"; other
    // names pass unchanged.
    const QByteArray sql = PgEngine::translate(
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))),
        nullptr);
    PGconn *conn = m_engine->m_conn;
    PGresult *r = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    if (!ok) {
        m_engine->noteFailure(pg::messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
        fail(m_engine->m_lastError);
    }
    PQclear(r);
    if (!ok) {
        if (PQstatus(conn) == CONNECTION_BAD)
            m_engine->connectionLost();
        return false;
    }
    m_open = true;
    return true;
}

void PgCopyWriter::field(std::string_view utf8)
{
    separate();
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        // The plain run up to the next character that needs its escape.
        const char *q = p;
        // Example: a, tab, b goes out as a, then \t, then b, copied as runs rather than byte by
        // byte.
        while (q < end && *q != '\\' && *q != '\t' && *q != '\n' && *q != '\r')
            ++q;
        m_buffer.append(p, q - p);
        if (q == end)
            break;
        switch (*q) {
        case '\t':
            m_buffer.append("\\t", 2);
            break;
        case '\n':
            m_buffer.append("\\n", 2);
            break;
        case '\r':
            m_buffer.append("\\r", 2);
            break;
        default:
            // Only a backslash is left here, doubled so that the server does not read it as an
            // escape.
            m_buffer.append("\\\\", 2);
        }
        p = q + 1;
    }
}

void PgCopyWriter::field(qint64 value)
{
    separate();
    char digits[24];
    // 24 chars hold any qint64 (at most 20 with the sign), so to_chars cannot run out of room.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    m_buffer.append(digits, end - digits);
}

void PgCopyWriter::null()
{
    separate();
    m_buffer.append("\\N", 2);
}

bool PgCopyWriter::endRow()
{
    m_buffer.append('\n');
    m_fieldsInRow = 0;
    ++m_rows;
    // A piece goes out only after a complete row, so this writer never splits a row between two
    // pieces.
    if (m_buffer.size() >= kPieceBytes)
        return flush();
    return !m_failed;
}

bool PgCopyWriter::flush()
{
    if (!m_open || m_failed)
        return false;
    if (m_buffer.isEmpty())
        return true;
    PGconn *conn = m_engine->m_conn;
    // PQputCopyData gives 1 on success; anything else means the stream cannot go on.
    if (PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1) {
        // The connection is gone, or the server ended the stream (it refused a row).
        fail(pg::messageOf(conn));
        m_buffer.clear();
        return false;
    }
    m_buffer.clear();
    return true;
}

bool PgCopyWriter::finish()
{
    if (!m_open)
        return false;
    // Its result is not checked here: a failure sets m_failed, which turns the end below into a
    // refusal.
    flush();
    PGconn *conn = m_engine->m_conn;
    m_open = false;
    // With an error text, the server fails the whole COPY, so nothing sent is kept.
    if (PQputCopyEnd(conn, m_failed ? "abandoned" : nullptr) != 1)
        fail(pg::messageOf(conn));
    // The server's word on the whole stream.
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !m_failed) {
            m_engine->noteFailure(pg::messageOf(conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
            fail(m_engine->m_lastError);
        }
        PQclear(r);
    }
    if (m_failed && PQstatus(conn) == CONNECTION_BAD)
        m_engine->connectionLost();
    return !m_failed;
}

void PgCopyWriter::abandon()
{
    if (!m_open)
        return;
    m_buffer.clear();
    PGconn *conn = m_engine->m_conn;
    m_open = false;
    // error() then reports "abandoned" unless an earlier reason was already recorded.
    fail(QStringLiteral("abandoned"));
    PQputCopyEnd(conn, "abandoned");
    // The server's error for the refused COPY is expected; draining clears the connection for its
    // next statement.
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    if (PQstatus(conn) == CONNECTION_BAD)
        m_engine->connectionLost();
}
