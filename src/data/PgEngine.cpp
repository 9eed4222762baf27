#include "data/PgEngine.h"

#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/PgStatements.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <libpq-fe.h>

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

} // namespace

QString pg::messageOf(const PGconn *conn, const PGresult *r)
{
    const char *m = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    if ((!m || !*m) && conn)
        m = PQerrorMessage(conn);
    return QString::fromUtf8(m ? m : "").trimmed();
}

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
            *error = conn ? pg::messageOf(conn) : QStringLiteral("out of memory");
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
        *error = pg::messageOf(conn, r);
    PQclear(r);
    if (!ok || PQsetClientEncoding(conn, "UTF8") != 0) {
        if (ok && error)
            *error = pg::messageOf(conn);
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
        noteFailure(pg::messageOf(m_conn, r), PQresultErrorField(r, PG_DIAG_SQLSTATE));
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
