// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PostgreSQL engine: a ledger kept in a database on a server that several
// desks reach, through libpq.
//
// A server ledger is named by a connection URI in libpq's form,
// "postgresql://user@host:port/dbname?sslmode=require", wherever a file path
// would name a file ledger. A password is never part of what the program
// writes: libpq finds it in ~/.pgpass, or it is given once per run
// (rememberPassword) and kept in memory only.
//
// The data layer writes its SQL once, with "?" parameters and the ledger's
// names bare (Customers, RifCliente, ...). PostgreSQL folds bare names to
// lower case, so this engine quotes the ledger's own names and numbers the
// parameters ($1, $2, ...) before sending a statement; the few spellings that
// differ otherwise are chosen by the data layer from dialect().
//
// Connections are costly to open on a server: a connection let go of in a
// clean state waits in a small pool for the next operation on the same
// ledger. A connection that lost its server is never pooled, and finding one
// empties the pool of its ledger, so the next operation connects afresh.
//
// A network that stops carrying packets must not hold a window: connections
// use TCP keepalives and a user timeout (unless the URI names its own), and
// every answer is awaited for a bound: a few seconds for the statements of a
// window (the server stops them a little earlier itself), a minute without
// any byte for long work (Engine::setLongWork) and the COPY streams. When
// the bound passes the connection is closed and the failure is
// DbErrorKind::Unavailable; the next statement outside a transaction
// connects again.

#include "data/Engine.h"

#include <QSet>
#include <QStringList>

struct pg_conn;
struct pg_result;
class PgStream;

class PgEngine final : public Engine {
public:
    // nullptr and the server's reason in *error when the ledger cannot be
    // reached. *needsPassword is set when the server asked for a password
    // that was not given.
    static std::unique_ptr<PgEngine> open(const QString &uri, QString *error,
        bool *needsPassword = nullptr, DbErrorKind *kind = nullptr);
    // A password to use for `uri` for the rest of this run (never stored).
    static void rememberPassword(const QString &uri, const QString &password);
    // Closes the pooled connections of every ledger.
    static void letGoOfAll();

    ~PgEngine() override;
    PgEngine(const PgEngine &) = delete;
    PgEngine &operator=(const PgEngine &) = delete;

    std::unique_ptr<EngineStatement> prepare(const QString &sql) override;
    // Through COPY ... TO STDOUT: the rows come as one stream of text, with
    // no round trip between batches (several times faster than a cursor).
    std::unique_ptr<EngineStatement> prepareBulkRead(const QString &sql) override;
    bool begin(TransactionMode mode) override;
    bool commit() override;
    bool rollback() override;
    QString lastError() const override;
    DbErrorKind lastErrorKind() const override;
    bool isReadOnly() const override { return false; }
    SqlDialect dialect() const override { return SqlDialect::Postgres; }
    void setLongWork(bool on) override;

    // The kind of a failure the server reported with the SQLSTATE `state`.
    static DbErrorKind kindOfState(const char *state);
    // The kind of a failed connection, from the server's or libpq's text
    // (a connection refused at start-up has no SQLSTATE in libpq).
    static DbErrorKind kindOfConnectionFailure(const QString &message);

    // How long an answer is awaited (see above), in milliseconds.
    static constexpr int kInteractiveWaitMs = 5000;
    static constexpr int kLongWaitMs = 60000;
    // What the server itself allows a window's statement (unless the
    // server's administrator set less).
    static constexpr int kInteractiveStatementMs = 4000;

    // `sql` as the server reads it: "?" numbered, the ledger's names quoted.
    // *parameters receives how many "?" it held.
    static QByteArray translate(const QString &sql, int *parameters);

private:
    friend class PgStatement;
    friend class PgCopyStatement;
    friend class PgCopyWriter;
    PgEngine(pg_conn *conn, QString key) : m_conn(conn), m_key(std::move(key)) { }
    // Runs `sql` with no parameters and no rows; false with lastError() set.
    bool execute(const char *sql);
    // How long an answer of a statement is awaited now.
    int patience() const { return m_longWork ? kLongWaitMs : kInteractiveWaitMs; }
    // Waits until the next result can be taken without blocking: false,
    // with the connection closed, when the server stopped answering.
    bool awaitResult(int patienceMs);
    bool awaitResult() { return awaitResult(patience()); }
    // Sends `sql` (with parameters, when given) and takes in its results:
    // the first failure or the last result; nullptr when it could not be
    // sent or the server stopped answering (lastError() then says so).
    pg_result *run(const QByteArray &sql, int patienceMs, int parameters = 0,
        const unsigned int *types = nullptr, const char *const *values = nullptr,
        const int *lengths = nullptr, const int *formats = nullptr);
    // Connects again after the connection was lost, unless a transaction
    // was under way (it is lost with it); false with lastError() set.
    bool reconnect();
    // Closes the connection: the server stopped answering or went away; with
    // `wholePool` the pooled connections to the same server go too (as
    // likely gone). Without, only this one (it may not be used again).
    void drop(bool wholePool = true);
    void applyTimeout();
    // The statement whose rows are still arriving must take them all in
    // before anything else is sent on the connection.
    void takeTheLine(PgStream *next);
    void noteFailure(const QString &message, const char *sqlState);
    void connectionLost();

    pg_conn *m_conn = nullptr;
    QString m_key; // the ledger's URI, the pool's key
    PgStream *m_streaming = nullptr;
    QSet<PgStream *> m_statements; // told when the connection goes
    bool m_inTransaction = false;
    quint64 m_transaction = 0; // counts the transactions begun
    quint64 m_cursors = 0; // names the cursors of long reads
    bool m_longWork = false;
    bool m_sessionLong = false; // the session runs with the server's own statement timeout
    QString m_lastError;
    DbErrorKind m_lastErrorKind = DbErrorKind::None;
};
