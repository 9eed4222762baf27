// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One connection to a Corvan ledger: a database file, or a database on a
// PostgreSQL server named by a connection URI (see PgEngine.h). Every
// operation of the program opens its own connection, works and lets it go;
// nothing is shared.
//
// Opening never creates a file: a missing path, something that is not a
// database, or a file another program keeps locked all fail the open. Each
// connection has foreign keys switched on and the text-search function
// `corvan_like(pattern, value)` registered (see TextMatch.h). The engine under
// it (see Engine.h, SqliteEngine.h) is the one thing that knows the file.

#include "data/Engine.h"
#include "data/Statement.h"

#include <QString>
#include <QVariant>
#include <memory>

class Database {
public:
    // How long a connection waits for another program's lock before failing.
    static constexpr int kBusyTimeoutMs = 1500;

    // nullptr and a reason in *error when the ledger cannot be used;
    // *needsPassword tells when a server asked for a password not given, and
    // *kind what kind of failure it was (a server that cannot be reached or
    // takes no more connections, a role without the right to connect).
    static std::unique_ptr<Database> open(const QString &path, QString *error = nullptr,
        bool *needsPassword = nullptr, DbErrorKind *kind = nullptr);

    // Makes a new, empty database file at `path` (which must not exist yet).
    static std::unique_ptr<Database> createFile(const QString &path, QString *error = nullptr);

    // True while any connection of this program has the file open (a record
    // window keeps one for as long as it is open).
    static bool isInUse(const QString &path);
    // Closes what the program still keeps open of the file between
    // connections (see SqliteEngine.cpp), before the file is replaced. Only
    // when no connection uses it.
    static void letGo(const QString &path);
    static void letGoOfAll();

    // True for the name of a ledger on a database server (a connection URI,
    // see PgEngine.h) rather than a file.
    static bool isServerName(const QString &name);
    // A password for the server ledger `uri`, kept in memory for this run.
    static void rememberServerPassword(const QString &uri, const QString &password);

    using ErrorKind = DbErrorKind;
    // The kind of the last failure of exec(), select() or a commit.
    ErrorKind lastErrorKind() const { return m_lastErrorKind; }
    // The engine's own text for the last failure on this connection.
    QString lastError() const;
    // True when the engine could open the file for reading only.
    bool isReadOnly() const;
    // A value as it is bound (see Statement.h).
    static QVariant storableValue(const QVariant &value) { return Statement::storableValue(value); }
    // An identifier (table, field, index name) as SQL text, quotes doubled.
    static QString quoted(const QString &identifier);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const { return m_path; }
    // False once close() let go of the connection: every statement then fails.
    bool isOpen() const { return m_engine != nullptr; }
    void close();
    Engine *engine() const { return m_engine.get(); }
    // Which engine's spellings this connection's SQL needs.
    SqlDialect dialect() const { return m_engine ? m_engine->dialect() : SqlDialect::Sqlite; }
    bool isServer() const { return dialect() == SqlDialect::Postgres; }
    // See Engine::setLongWork: the lists, totals and exports that read or
    // write a great many rows switch it on for their connection.
    void setLongWork(bool on);
    bool isLongWork() const { return m_longWork; }

    // A statement to prepare() on this connection.
    Statement query() { return Statement(m_engine.get(), nullptr); }
    // Runs `sql`, a read of a great many rows taken in one pass, and returns
    // it positioned before the first row. On a server ledger it holds the
    // connection until its last row is read or it is let go of (another
    // statement meanwhile first takes in all its rows).
    Statement bulkRead(const QString &sql);

    // Prepares `sql`, binds `values` in order and runs it. On failure returns
    // false and leaves the engine's text in *error.
    bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr);
    // Runs a prepared statement and returns it positioned before the first row.
    Statement select(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr,
        QString *error = nullptr);

private:
    friend class Transaction;
    Database(QString path, std::unique_ptr<Engine> engine);
    static std::unique_ptr<Database> connect(
        const QString &path, bool create, QString *error, bool *needsPassword, DbErrorKind *kind);
    bool begin(Engine::TransactionMode mode);
    bool commit();
    void rollback();

    QString m_path;
    std::unique_ptr<Engine> m_engine;
    QString m_openKey;
    ErrorKind m_lastErrorKind = ErrorKind::None;
    bool m_longWork = false;
};

// Long work on a connection for as long as it lives (see Database::setLongWork).
class LongWork {
public:
    explicit LongWork(Database &db) : m_db(db), m_was(db.isLongWork()) { db.setLongWork(true); }
    ~LongWork() { m_db.setLongWork(m_was); }
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

private:
    Database &m_db;
    bool m_was;
};

// A transaction on a connection, rolled back when it goes out of scope
// without commit(). A writer takes the write lock at once (Write): two
// writers never both read and then find they cannot write.
class Transaction {
public:
    using Mode = Engine::TransactionMode;
    explicit Transaction(Database &db, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // False when the transaction could not begin (see Database::lastErrorKind).
    bool isActive() const { return m_active; }
    bool commit();
    void rollback();

private:
    Database &m_db;
    bool m_active = false;
};
