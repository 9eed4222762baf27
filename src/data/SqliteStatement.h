#pragma once
// A prepared statement on the raw SQLite handle of a Database connection, for
// the report scans that read every selected row: Qt's per-value overhead would
// cost seconds on a million rows. Values are always bound, never spliced.

#include <QString>
#include <QVariantList>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
class Database;

// The SQLite handle under a Database connection (nullptr if it is not SQLite).
sqlite3 *sqliteHandle(const Database &db);

class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql, const QVariantList &binds = {});
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }

    // True with a row; false at the end or on an error (then ok() turns false).
    bool next();
    // Runs a statement that returns no rows; false on an error.
    bool run();
    // Makes the statement ready to run again with other values.
    bool reset(const QVariantList &binds);

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    std::string_view text(int column) const; // UTF-8, valid until the next step
    QString string(int column) const;
    bool isInteger(int column) const;

private:
    bool bind(const QVariantList &binds);
    void failed();

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_ok = false;
    QString m_error;
};

// Runs a statement that returns no rows (BEGIN, COMMIT, ...).
bool sqliteExec(sqlite3 *db, const char *sql, QString *error = nullptr);
