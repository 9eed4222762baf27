// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/PgEngine.h"

#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/PgStatements.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>
#include <thread>

namespace {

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

// A window's statement time on the server: kInteractiveStatementMs, or
// less when the role or the database (or the address's options) say so.
QByteArray interactiveTimeout()
{
    const QByteArray ms = QByteArray::number(PgEngine::kInteractiveStatementMs);
    return "SELECT set_config('statement_timeout', CASE WHEN reset_val::bigint BETWEEN 1 AND " + ms
        + " THEN reset_val ELSE '" + ms
        + "' END, false) FROM pg_settings WHERE name = 'statement_timeout'";
}

// What every session of the program sets first. A window's statement is
// stopped by the server after kInteractiveStatementMs (or the shorter time
// the server's administrator set for the role or database), a little before
// the program stops waiting for it, so that a slow server says so itself.
QByteArray sessionSetup()
{
    return "SET datestyle = 'ISO, YMD'; SET intervalstyle = 'iso_8601';"
           " SET client_min_messages = warning; SET lock_timeout = 1500;"
           " SET max_parallel_workers_per_gather = 0;"
           " SET standard_conforming_strings = on; "
        + interactiveTimeout();
}

// The connection's own choice of the address's parameters, before the
// address: what the address names is what libpq keeps (its later entries
// win). A cut network is found within seconds, idle or not.
PGconn *connectTo(const QString &uri, const QString &password)
{
    const QByteArray dbname = uri.toUtf8();
    const QByteArray pw = password.toUtf8();
    const char *keys[] = { "connect_timeout", "keepalives", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout", "application_name", "dbname",
        password.isEmpty() ? nullptr : "password", nullptr };
    const char *values[] = { "5", "1", "5", "2", "2", "5000", "corvan", dbname.constData(),
        password.isEmpty() ? nullptr : pw.constData(), nullptr };
    return PQconnectdbParams(keys, values, 1);
}

} // namespace

QString pg::messageOf(const PGconn *conn, const PGresult *r)
{
    const char *m = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    if ((!m || !*m) && conn)
        m = PQerrorMessage(conn);
    return QString::fromUtf8(m ? m : "").trimmed();
}

DbErrorKind PgEngine::kindOfState(const char *state)
{
    if (!state || !*state)
        return DbErrorKind::Other;
    const QByteArray s(state);
    // Another desk holds the rows, or the server chose this transaction to
    // give way to another: the same work goes through when tried again.
    if (s == "55P03" || s == "40001" || s == "40P01")
        return DbErrorKind::Busy;
    if (s == "57014")
        return DbErrorKind::TimedOut;
    if (s == "42501")
        return DbErrorKind::NoRights;
    if (s == "53300")
        return DbErrorKind::TooManyConnections;
    if (s.startsWith("53")) // disk full, out of memory, a limit of the server
        return DbErrorKind::ServerFull;
    if (s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DbErrorKind::Unavailable;
    if (s == "25006")
        return DbErrorKind::ReadOnly;
    if (s == "23503")
        return DbErrorKind::StillReferred;
    return DbErrorKind::Other;
}

DbErrorKind PgEngine::kindOfConnectionFailure(const QString &message)
{
    if (message.contains(QLatin1String("too many connections"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("too many clients"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("connection slots are reserved"), Qt::CaseInsensitive))
        return DbErrorKind::TooManyConnections;
    if (message.contains(QLatin1String("permission denied"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("not permitted to log in"), Qt::CaseInsensitive))
        return DbErrorKind::NoRights;
    return DbErrorKind::Unavailable;
}

bool pg::awaitInput(PGconn *conn, int patienceMs)
{
    QDeadlineTimer deadline(patienceMs);
    for (;;) {
        if (!PQconsumeInput(conn) || !PQisBusy(conn))
            return true;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd p { PQsocket(conn), POLLIN, 0 };
        const int n = poll(&p, 1, int(left));
        if (n > 0)
            deadline.setRemainingTime(patienceMs); // the server is there
        else if (n < 0 && errno != EINTR)
            return true;
    }
}

int pg::awaitCopyLine(PGconn *conn, char **line, int patienceMs)
{
    QDeadlineTimer deadline(patienceMs);
    for (;;) {
        const int n = PQgetCopyData(conn, line, 1);
        if (n != 0)
            return n;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return 0;
        pollfd p { PQsocket(conn), POLLIN, 0 };
        const int ready = poll(&p, 1, int(left));
        if (ready > 0)
            deadline.setRemainingTime(patienceMs);
        else if (ready < 0 && errno != EINTR)
            return -2;
        if (!PQconsumeInput(conn))
            return -2;
    }
}

void pg::cancelRunning(PGconn *conn)
{
    PGcancel *cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    // libpq's cancel connects and waits with no bound of its own: it is
    // left to finish on its own thread.
    std::thread([cancel] {
        char why[256];
        PQcancel(cancel, why, sizeof why);
        PQfreeCancel(cancel);
    }).detach();
}

void PgEngine::rememberPassword(const QString &uri, const QString &password)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    p.passwords.insert(uri, password);
}

void PgEngine::letGoOfAll() { emptyPool({}); }

namespace {

// A new session of the ledger, set up; nullptr with the reason otherwise.
// The server of a ledger this thread just failed to reach: one operation
// (a save that first connects its window again, then its own statement)
// waits for it once, not once per connection it tries.
struct Unreached {
    QString uri;
    QDeadlineTimer until;
};
thread_local Unreached lastUnreached;

PGconn *newSession(const QString &uri, const QString &password, QString *error, bool *needsPassword,
    DbErrorKind *kind)
{
    if (lastUnreached.uri == uri && !lastUnreached.until.hasExpired()) {
        lastUnreached = {};
        if (error)
            *error = QStringLiteral("the server did not answer a moment ago");
        if (kind)
            *kind = DbErrorKind::Unavailable;
        return nullptr;
    }
    lastUnreached = {};
    PGconn *conn = connectTo(uri, password);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString why = conn ? pg::messageOf(conn) : QStringLiteral("out of memory");
        if (error)
            *error = why;
        const DbErrorKind failure = PgEngine::kindOfConnectionFailure(why);
        if (kind)
            *kind = failure;
        if (failure == DbErrorKind::Unavailable && conn && !PQconnectionNeedsPassword(conn))
            lastUnreached = { uri, QDeadlineTimer(2000) };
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
    bool ok = PQsendQuery(conn, sessionSetup().constData()) == 1;
    QByteArray state;
    QString why;
    while (ok) {
        if (!pg::awaitInput(conn, PgEngine::kInteractiveWaitMs)) {
            ok = false;
            why = QStringLiteral("the server did not answer");
            break;
        }
        PGresult *r = PQgetResult(conn);
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && why.isEmpty()) {
            why = pg::messageOf(conn, r);
            state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        }
        PQclear(r);
    }
    if (ok && why.isEmpty() && PQsetClientEncoding(conn, "UTF8") != 0)
        why = pg::messageOf(conn);
    if (!ok && why.isEmpty())
        why = pg::messageOf(conn);
    if (!ok || !why.isEmpty()) {
        if (error)
            *error = why;
        if (kind)
            *kind = state.isEmpty() ? DbErrorKind::Unavailable
                                    : PgEngine::kindOfState(state.constData());
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

QString passwordOf(const QString &uri)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    return p.passwords.value(uri);
}

} // namespace

std::unique_ptr<PgEngine> PgEngine::open(
    const QString &uri, QString *error, bool *needsPassword, DbErrorKind *kind)
{
    if (needsPassword)
        *needsPassword = false;
    if (kind)
        *kind = DbErrorKind::None;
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
    }
    PGconn *conn = newSession(uri, passwordOf(uri), error, needsPassword, kind);
    if (!conn)
        return nullptr;
    return std::unique_ptr<PgEngine>(new PgEngine(conn, uri));
}

PgEngine::~PgEngine()
{
    for (PgStream *s : std::as_const(m_statements))
        s->detach();
    if (!m_conn)
        return;
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        while (m_conn && awaitResult())
            if (PGresult *r = PQgetResult(m_conn))
                PQclear(r);
            else
                break;
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(run("ROLLBACK", kInteractiveWaitMs));
    }
    // The next user of a pooled session gets a window's time bound.
    if (m_conn && m_sessionLong && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        m_longWork = false;
        applyTimeout();
    }
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK
        && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        // Work tables of this connection go with it, not to the next user.
        PQclear(run("DISCARD TEMP", kInteractiveWaitMs));
    }
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK
        && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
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
            // A literal or a quoted name, copied as it stands. (A doubled
            // quote inside ends one piece and starts the next, copied alike.)
            qsizetype j = i + 1;
            while (j < n && sql.at(j) != c)
                ++j;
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
    // Nothing is sent yet: a connection lost meanwhile is made again when
    // the statement runs.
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
    return std::make_unique<PgCopyStatement>(this, translate(sql, nullptr));
}

void PgEngine::takeTheLine(PgStream *next)
{
    if (m_streaming && m_streaming != next)
        m_streaming->buffer();
}

bool PgEngine::execute(const char *sql)
{
    // Lost while another statement's rows were taken in: this one fails too.
    const bool wasConnected = m_conn != nullptr;
    takeTheLine(nullptr);
    if ((wasConnected && !m_conn) || !reconnect())
        return false;
    PGresult *r = run(sql, patience());
    if (!r)
        return false;
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (ok) {
        m_lastError.clear();
        m_lastErrorKind = DbErrorKind::None;
    } else {
        noteFailure(pg::messageOf(m_conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
    }
    PQclear(r);
    if (!ok && PQstatus(m_conn) == CONNECTION_BAD)
        connectionLost();
    return ok;
}

bool PgEngine::awaitResult(int patienceMs)
{
    if (!m_conn)
        return false;
    if (pg::awaitInput(m_conn, patienceMs))
        return true;
    drop();
    m_lastError = QStringLiteral("the server did not answer for %1 s").arg(patienceMs / 1000);
    m_lastErrorKind = DbErrorKind::Unavailable;
    return false;
}

PGresult *PgEngine::run(const QByteArray &sql, int patienceMs, int parameters, const Oid *types,
    const char *const *values, const int *lengths, const int *formats)
{
    if (!m_conn)
        return nullptr;
    const int sent = parameters > 0 || values
        ? PQsendQueryParams(m_conn, sql.constData(), parameters, types, values, lengths, formats, 0)
        : PQsendQuery(m_conn, sql.constData());
    if (!sent) {
        noteFailure(pg::messageOf(m_conn), nullptr);
        if (PQstatus(m_conn) == CONNECTION_BAD)
            connectionLost();
        return nullptr;
    }
    // The first failure is what the statement's sender learns.
    PGresult *kept = nullptr;
    bool keptFailure = false;
    while (awaitResult(patienceMs)) {
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            return kept;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_OUT) {
            PQclear(kept);
            return r; // the stream's rows follow
        }
        if (keptFailure) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
        keptFailure = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    }
    PQclear(kept);
    return nullptr;
}

bool PgEngine::reconnect()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (m_inTransaction) {
        // What the transaction did is gone with the connection.
        m_lastError = QStringLiteral("the connection to the server was lost");
        m_lastErrorKind = DbErrorKind::Unavailable;
        return false;
    }
    drop();
    DbErrorKind kind = DbErrorKind::Unavailable;
    m_conn = newSession(m_key, passwordOf(m_key), &m_lastError, nullptr, &kind);
    if (!m_conn) {
        m_lastErrorKind = kind;
        return false;
    }
    m_sessionLong = false;
    m_lastError.clear();
    m_lastErrorKind = DbErrorKind::None;
    if (m_longWork)
        applyTimeout();
    return m_conn != nullptr;
}

void PgEngine::drop(bool wholePool)
{
    for (PgStream *s : std::as_const(m_statements))
        s->lose();
    m_streaming = nullptr;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    // Pooled connections to the same server are as likely gone.
    if (wholePool)
        emptyPool(m_key);
}

void PgEngine::setLongWork(bool on)
{
    m_longWork = on;
    if (m_conn && on != m_sessionLong && !m_streaming)
        applyTimeout();
}

// Long work runs with the server's own statement time (the administrator's
// choice, none by default); a window's statements with the interactive one.
void PgEngine::applyTimeout()
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    takeTheLine(nullptr);
    PGresult *r = run(m_longWork ? QByteArray("RESET statement_timeout") : interactiveTimeout(),
        kInteractiveWaitMs);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        m_sessionLong = m_longWork;
    PQclear(r);
}

bool PgEngine::begin(TransactionMode mode)
{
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
    if (!m_conn) {
        m_inTransaction = false;
        if (m_lastErrorKind == DbErrorKind::None)
            m_lastErrorKind = DbErrorKind::Unavailable;
        return false;
    }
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
    m_inTransaction = false;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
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
    drop();
}
