#pragma once
// One connection to a Corvan database file. Every operation of the program
// opens its own connection, works and lets it go; nothing is shared.
//
// Opening never creates a file: a missing path, something that is not a SQLite
// database, or a file another program keeps locked all fail the open. Each
// connection has foreign keys switched on and the text-search function
// `corvan_like(pattern, value)` registered (see TextMatch.h).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;

class Database {
public:
    // How long a connection waits for another program's lock before failing.
    static constexpr int kBusyTimeoutMs = 1500;

    // nullptr and a reason in *error when the file cannot be used.
    static std::unique_ptr<Database> open(const QString &path, QString *error = nullptr);

    // Makes a new, empty SQLite file at `path` (which must not exist yet).
    static std::unique_ptr<Database> createFile(const QString &path, QString *error = nullptr);

    // True while any connection of this program has the file open (a record
    // window keeps one for as long as it is open).
    static bool isInUse(const QString &path);
    // Closes what the program still keeps open of the file between
    // connections (see Database.cpp), before the file is replaced. Only
    // when no connection uses it.
    static void letGo(const QString &path);
    static void letGoOfAll();

    // Why a statement failed, as far as the user needs to know.
    enum class ErrorKind {
        None,
        Busy, // another connection holds the file: try again
        ReadOnly, // the file cannot be written
        Other, // the engine refused the values, or anything else
    };
    static ErrorKind classify(const QSqlError &error);
    // The kind of the last failure of exec(), select() or commit().
    ErrorKind lastErrorKind() const { return m_lastErrorKind; }
    // True when the engine could open the file for reading only.
    bool isReadOnly() const;
    // A value as it is bound: texts lose any NUL character (the engine's
    // length and comparison stop at one, so it would slip past the rules).
    static QVariant storableValue(const QVariant &value);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const { return m_path; }
    QSqlDatabase handle() const;
    QSqlQuery query() const;
    // The engine's own handle, for the few hot paths that read millions of rows;
    // nullptr if the driver does not expose one.
    sqlite3 *sqliteHandle() const;

    // Prepares `sql`, binds `values` in order and runs it. On failure returns
    // false and leaves the engine's text in *error.
    bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr);
    // Runs a prepared statement and returns it positioned before the first row.
    QSqlQuery select(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr,
        QString *error = nullptr);

    bool transaction();
    bool commit();
    void rollback();

private:
    Database(QString path, QString connectionName);
    void registerOpenFile();
    static std::unique_ptr<Database> connect(const QString &path, bool mustExist, QString *error);

    QString m_path;
    QString m_connection;
    QString m_openKey;
    QString m_keeperKey;
    ErrorKind m_lastErrorKind = ErrorKind::None;
};
