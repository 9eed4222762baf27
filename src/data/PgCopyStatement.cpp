// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/PgStatements.h"

#include <cstring>

bool PgCopyStatement::start()
{
    const bool wasConnected = m_engine->m_conn != nullptr;
    m_engine->takeTheLine(this);
    m_failed = false;
    if ((wasConnected && !m_engine->m_conn) || !m_engine->reconnect()) {
        m_failed = true;
        m_state = State::Finished;
        return false;
    }
    if (!m_meta) {
        PGresult *r = m_engine->run(
            "SELECT * FROM (" + m_sql + ") AS corvan_columns LIMIT 0", PgEngine::kLongWaitMs);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            if (r)
                fail(r);
            else
                m_failed = true;
            PQclear(r);
            if (PQstatus(m_engine->m_conn) == CONNECTION_BAD)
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
    PGresult *r = m_engine->run("COPY (" + m_sql + ") TO STDOUT", PgEngine::kLongWaitMs);
    const bool ok = PQresultStatus(r) == PGRES_COPY_OUT;
    if (!ok && r)
        fail(r);
    else if (!ok)
        m_failed = true;
    PQclear(r);
    if (!ok) {
        if (PQstatus(m_engine->m_conn) == CONNECTION_BAD)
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
    while (m_engine->awaitResult(PgEngine::kLongWaitMs)) {
        PGresult *r = PQgetResult(m_engine->m_conn);
        if (!r)
            break;
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !m_failed)
            fail(r);
        PQclear(r);
    }
    if (!m_engine->m_conn)
        m_failed = true;
    if (m_engine->m_streaming == this)
        m_engine->m_streaming = nullptr;
    if (m_failed && PQstatus(m_engine->m_conn) == CONNECTION_BAD)
        m_engine->connectionLost();
}

void PgCopyStatement::stalled()
{
    m_engine->drop();
    m_engine->m_lastError
        = QStringLiteral("the server did not answer for %1 s").arg(PgEngine::kLongWaitMs / 1000);
    m_engine->m_lastErrorKind = DbErrorKind::Unavailable;
    m_failed = true;
    m_state = State::Finished;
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
        line.size = pg::awaitCopyLine(m_engine->m_conn, &line.text, PgEngine::kLongWaitMs);
        if (line.size == 0) {
            line.text = nullptr;
            stalled();
        } else if (line.size < 0) {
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
        const bool cancelled = !m_engine->m_inTransaction;
        if (cancelled)
            pg::cancelRunning(conn);
        char *rest = nullptr;
        int n = 0;
        while ((n = pg::awaitCopyLine(conn, &rest, PgEngine::kLongWaitMs)) > 0)
            PQfreemem(rest);
        if (n == 0) {
            m_engine->drop(); // nothing came for a minute: the connection is given up
        } else {
            // A cancelled stream ends in an error, which is not this statement's.
            while (m_engine->awaitResult(PgEngine::kLongWaitMs)) {
                PGresult *r = PQgetResult(m_engine->m_conn);
                if (!r)
                    break;
                PQclear(r);
            }
        }
        if (m_engine && m_engine->m_streaming == this)
            m_engine->m_streaming = nullptr;
        // The cancel request travels on its own and may reach the server
        // after the stream ended: it would stop whatever this connection ran
        // next. The connection is closed rather than used again.
        if (cancelled && m_engine)
            m_engine->drop(false);
    }
    m_state = State::Finished;
}
