// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SQLite engine: a connection opened on a file with the libsqlite3 the
// program links, nothing in between.
//
// Opening never creates a file unless asked to: a missing path, something
// that is not a SQLite database (an empty file included), or a file another
// program keeps locked all fail the open. The file is never opened but through
// the engine (see LedgerFiles.h). A file alone on read-only media opens
// read-only as it is. Each connection waits
// Database::kBusyTimeoutMs for another's lock, has foreign keys switched on
// and the text-search function `corvan_like(pattern, value)` registered (see
// TextMatch.h). On a local disk the file is switched to the write-ahead log,
// on a network share it keeps the rollback journal.

#include "data/Engine.h"

struct sqlite3;

class SqliteEngine final : public Engine {
public:
    // nullptr and a reason in *error when the file cannot be used. With
    // `create`, makes a new empty file at `path` (which must not exist).
    static std::unique_ptr<SqliteEngine> open(const QString &path, bool create, QString *error);

    // Closes the bare connection kept on the file between uses (see
    // SqliteEngine.cpp), when no connection uses it; or every such one.
    static void letGo(const QString &path);
    static void letGoOfAll();

    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine &) = delete;
    SqliteEngine &operator=(const SqliteEngine &) = delete;

    std::unique_ptr<EngineStatement> prepare(const QString &sql) override;
    bool begin(TransactionMode mode) override;
    bool commit() override;
    bool rollback() override;
    QString lastError() const override;
    DbErrorKind lastErrorKind() const override;
    bool isReadOnly() const override;
    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    // The connection itself, for the data layer's own SQL functions.
    sqlite3 *handle() const { return m_db; }

    // The kind of an SQLite result code.
    static DbErrorKind kindOf(int resultCode);

private:
    explicit SqliteEngine(sqlite3 *db) : m_db(db) { }
    // A connection set up on `path` (opened as `uri` when given); nullptr with
    // the engine's result code in *failure and its words in *why when it
    // cannot read the file.
    static std::unique_ptr<SqliteEngine> connect(
        const QString &path, int flags, const char *uri, int *failure, QString *why);
    bool execute(const char *sql);
    void noteFailure(int resultCode);

    sqlite3 *m_db = nullptr;
    QString m_keeperKey;
    QString m_lastError;
    int m_lastCode = 0;
    DbErrorKind m_lastErrorKind = DbErrorKind::None;
    friend class SqliteStatementImpl;
};
