// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh world for one test: a temporary folder that is also the working
// directory, a settings file of its own, scripted seams and a fixed locale.

#include "TestSeams.h"
#include "core/AppContext.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class Database;
class Transaction;
struct sqlite3;

// Runs every event already posted (and those they post in turn) without
// waiting on the clock: what a zero timer or a queued call would do next.
void settle();

// Triggers the action `name` of `window` as a menu choice does; false when
// the window has no such action.
bool triggerAction(QObject &window, const char *name);

// Whole-file helpers for tests that check bytes on disk.
QByteArray readFile(const QString &path); // empty when it cannot be read
void writeFile(const QString &path, const QByteArray &bytes); // fails the test on error

// Programs a test (or the benchmark) started and waits for.
using Processes = std::vector<std::unique_ptr<QProcess>>;
// Waits until every process has finished, or `ms` have passed; true when all have.
bool waitForAll(const Processes &processes, int ms);
// Stops whatever is still running after it was given its time.
void killLeftOvers(const Processes &processes);

// Makes a file or folder unchangeable even for root while the guard lives (as
// read-only media are); ok() is false when the file system does not allow it.
class Immutable {
public:
    explicit Immutable(const QString &path);
    ~Immutable();
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
};

// Another program that opens the file with its own connection (none of the
// program's database layer) and keeps it locked for itself alone.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString &path);
    ~ExclusiveLock();
    bool held() const { return m_held; }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

class TestApp {
public:
    explicit TestApp(
        const QLocale &regional = QLocale(QLocale::Italian, QLocale::Italy), qint16 language = 0);
    ~TestApp();

    AppContext &ctx() { return *m_ctx; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    // Creates an empty database of the current layout and makes it current.
    // Without a name of its own, and with CORVAN_TEST_LEDGER=server in the
    // environment (CTest's "_server" runs of a suite), the ledger is a server
    // ledger instead: see createServerLedger().
    QString createDatabase(const QString &name = QString());
    // True when the current ledger is a server ledger.
    bool onServer() const;
    // Creates a ledger of the current layout in a new database of the test
    // cluster (scripts/pg-cluster.sh, started by CTest) and makes it current.
    // The database is dropped with the TestApp.
    // `locale` is the database's collation and character classes. In the
    // cluster's own locale (C.UTF-8) the database is a copy of an empty ledger
    // the cluster keeps as a template, made once by the program's own
    // creation; in any other it is made anew.
    QString createServerLedger(const QString &locale = QStringLiteral("C.UTF-8"));
    // An empty database of the test cluster, made current (dropped with the
    // TestApp): for a ledger a test lays out itself.
    QString createServerDatabase(const QString &locale = QStringLiteral("C.UTF-8"));
    // The administrator's URI of the test cluster; fails the test (and
    // returns an empty text) when none runs.
    static QString serverAdminUri();
    // The URI of database `name` on the test cluster.
    static QString serverUri(const QString &name);
    // Makes the engine `engine` ("file" or "server") the current ledger.
    QString createLedger(const QString &engine);

    // Opens the current database (for setting up rows or reading them back).
    std::unique_ptr<Database> open();
    // Runs statements on the current database; fails the test on error.
    void exec(const QString &sql, const QVariantList &values = {});
    // Rows added (and statements run) while the returned object lives go in one
    // transaction on one connection, committed when it goes: a fixture of many
    // rows costs one sync, not one per row. Nothing else may use the file meanwhile.
    struct Rows {
        explicit Rows(TestApp &app) : m_app(app) { m_app.beginRows(); }
        ~Rows() { m_app.commitRows(); }
        Rows(const Rows &) = delete;
        Rows &operator=(const Rows &) = delete;

    private:
        TestApp &m_app;
    };
    [[nodiscard]] Rows rows() { return Rows(*this); }
    void addCustomer(const QString &code, const QString &name, bool active = true);
    void addMovement(const QString &code, const QString &isoDate, int plus, int minus,
        const QString &type = QStringLiteral("A"),
        const QString &description = QStringLiteral("movimento"));

    ScriptedMessageBoxes *messages;
    ScriptedFileDialogs *files;
    CountingBusyPointer *busy;
    MockClock *clock;
    ScriptedPrintDialogs *print;
    RecordingHelpViewer *help;
    ScriptedProgress *progress;

private:
    void beginRows();
    void commitRows();
    QString newServerDatabase(const QString &locale, bool ledger);

    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<Database> m_rows; // the connection of rows()
    std::unique_ptr<Transaction> m_rowsTransaction; // its open transaction
    QString m_serverDatabase; // made by createServerLedger(), dropped at the end
};
