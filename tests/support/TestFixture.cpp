// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"

#include "core/LedgerName.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

// The working directory becomes the temporary folder, so relative paths used by the program land
// inside it; the destructor restores the old one.
TestApp::TestApp(const QLocale &regional, qint16 language)
{
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    AppContext::Seams seams;
    auto m = std::make_unique<ScriptedMessageBoxes>();
    auto f = std::make_unique<ScriptedFileDialogs>();
    auto b = std::make_unique<CountingBusyPointer>();
    auto c = std::make_unique<MockClock>();
    auto p = std::make_unique<ScriptedPrintDialogs>();
    auto h = std::make_unique<RecordingHelpViewer>();
    auto g = std::make_unique<ScriptedProgress>();
    // Raw pointers are taken before the unique_ptrs are moved into the seams. The AppContext then
    // owns the objects, so these pointers stay valid only while m_ctx lives.
    messages = m.get();
    files = f.get();
    busy = b.get();
    clock = c.get();
    print = p.get();
    help = h.get();
    progress = g.get();
    seams.messages = std::move(m);
    seams.files = std::move(f);
    seams.busy = std::move(b);
    seams.clock = std::move(c);
    seams.print = std::move(p);
    seams.help = std::move(h);
    seams.progress = std::move(g);
    m_ctx = std::make_unique<AppContext>(
        std::move(seams), UserSettings(settingsFile()), StringTable::builtIn(), regional);
    m_ctx->setLinguaCorrente(language);
    m_ctx->setDirectoryIniziale(m_dir.path());
    m_ctx->setNumeroVersione(111);
    m_ctx->setProgramReportsDir(QStringLiteral(CORVAN_TEST_REPORTS_DIR));
}

TestApp::~TestApp()
{
    // The teardown order matters. The fixture's transaction ends before its connection closes, and
    // both go before the context. The server database is dropped only after the pooled connections
    // are released, and the working directory is restored last.
    m_rowsTransaction.reset();
    m_rows.reset();
    m_ctx.reset();
    if (!m_serverDatabase.isEmpty()) {
        Database::letGoOfAll();
        if (auto admin = Database::open(serverAdminUri()))
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                            .arg(Database::quoted(m_serverDatabase)));
    }
    QDir::setCurrent(m_previousDir);
}

namespace {

// The empty ledger is made once per test process, in a folder of its own, and
// copied for each test: making it costs a transaction and its syncs.
QString emptyLedger()
{
    // Both statics live until the process ends; the lambda runs once, on the first call, so every
    // later call just returns the same path.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("empty.mdb"));
        // When the folder is invalid, a default WriteResult is used only so that the qFatal
        // message has something to print.
        const WriteResult made = dir.isValid() ? Schema::createDatabaseFile(p) : WriteResult();
        if (!dir.isValid() || !made)
            qFatal("cannot create the empty ledger: %s", qPrintable(made.text()));
        Database::letGo(p);
        return p;
    }();
    return path;
}

} // namespace

QString TestApp::createDatabase(const QString &name)
{
    // Only the unnamed default goes to the server, so a test that names its file always gets a
    // file ledger.
    if (name.isEmpty() && qEnvironmentVariable("CORVAN_TEST_LEDGER") == QLatin1String("server"))
        return createServerLedger();
    // For example, createDatabase() makes test.mdb in the temporary folder: a copy of the empty
    // ledger the first time, and a fresh Schema-made file when test.mdb already exists.
    const QString p = path(name.isEmpty() ? QStringLiteral("test.mdb") : name);
    if (QFileInfo::exists(p)) {
        // Replacing a file: the program's own way, with its companions.
        if (const WriteResult made = Schema::createDatabaseFile(p); !made)
            qFatal("cannot create test database: %s", qPrintable(made.text()));
    } else if (!QFile::copy(emptyLedger(), p)) {
        qFatal("cannot copy the empty ledger to %s", qPrintable(p));
    }
    m_ctx->setNomeDatabase(p);
    return p;
}

bool TestApp::onServer() const { return LedgerName::isServer(m_ctx->NomeDatabase()); }

QString TestApp::serverAdminUri()
{
    QFile file(QStringLiteral(CORVAN_TEST_PG_URI_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("no test cluster: %s is missing (CTest's pg_cluster_start makes it)",
            CORVAN_TEST_PG_URI_FILE);
        return {};
    }
    // Trimmed so that a trailing newline in the file does not end up inside the URI.
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString TestApp::serverUri(const QString &name)
{
    QString uri = serverAdminUri();
    // The admin URI must name the database as "/postgres?"; for example ".../postgres?opts" with
    // name "x" becomes ".../x?opts". Without that text the admin URI comes back unchanged, and an
    // empty admin URI stays empty.
    return uri.replace(QStringLiteral("/postgres?"), QLatin1Char('/') + name + QLatin1Char('?'));
}

namespace {

// The locale of the cluster's template ledger: the one every test uses unless
// it asks for another.
const QString kTemplateLocale = QStringLiteral("C.UTF-8");
const QString kTemplateName = QStringLiteral("corvan_template");

QString newServerDatabaseName()
{
    // 64 random bits in 16 zero-padded hex digits, so every name has the same length and
    // collisions between concurrent tests are unlikely.
    return QStringLiteral("corvan_t_%1")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// An empty ledger made once per cluster, by the first test (of any process)
// that needs one, with the program's own Schema::createServerLedger; each test
// then gets a copy of it (CREATE DATABASE ... TEMPLATE), a database of its own.
// Processes that start at once take turns through an advisory lock of the
// cluster; the ledger is built under a name of its own and renamed only when
// complete, so one left half-made by a crash is never copied. Nobody may
// connect to the template afterwards: every copy is the empty ledger.
void makeServerTemplate(const QString &admin)
{
    // made only spares the same process the lock and the lookup; other processes find the finished
    // template in pg_database while they hold the lock.
    static bool made = false;
    if (made)
        return;
    QString error;
    auto db = Database::open(admin, &error);
    // pg_advisory_lock blocks until whichever process holds the same key unlocks it, so only one
    // process at a time looks for the template or builds it.
    if (!db || !db->exec(QStringLiteral("SELECT pg_advisory_lock(4242)"), {}, &error))
        qFatal("cannot wait for the test cluster's template ledger: %s", qPrintable(error));
    Statement exists = db->select(
        QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), { kTemplateName });
    if (!exists.ok())
        qFatal("cannot look for the template ledger: %s", qPrintable(exists.error()));
    if (!exists.next()) {
        exists = Statement();
        // The build happens under a random name; only the rename below gives it kTemplateName, so
        // a crash midway leaves a stray database, never a half-made template.
        const QString building = newServerDatabaseName();
        if (!db->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                     "LC_COLLATE '%2' LC_CTYPE '%2'")
                          .arg(building, kTemplateLocale),
                {}, &error))
            qFatal("cannot create the template database: %s", qPrintable(error));
        {
            // The inner block closes this connection before the rename, since a database cannot be
            // renamed while connected to.
            auto ledger = Database::open(TestApp::serverUri(building), &error);
            if (!ledger || !Schema::createServerLedger(*ledger, &error))
                qFatal("cannot create the template ledger: %s", qPrintable(error));
        }
        // The pool's idle connection to it would keep it from being renamed.
        Database::letGoOfAll();
        // After the rename, the database is marked as a template and connections to it are
        // refused, so no test can change the ledger that later copies come from.
        if (!db->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, kTemplateName),
                {}, &error)
            || !db->exec(QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE true "
                                        "ALLOW_CONNECTIONS false")
                             .arg(kTemplateName),
                {}, &error))
            qFatal("cannot make the template ledger a template: %s", qPrintable(error));
    }
    exists = Statement();
    if (!db->exec(QStringLiteral("SELECT pg_advisory_unlock(4242)"), {}, &error))
        qFatal("cannot let others at the template ledger: %s", qPrintable(error));
    // made is set only after the unlock; every failure before it ends the process through qFatal.
    made = true;
}

} // namespace

QString TestApp::newServerDatabase(const QString &locale, bool ledger)
{
    const QString admin = serverAdminUri();
    if (admin.isEmpty())
        qFatal("no test cluster to make a server ledger on");
    // Only a ledger in the template's locale is copied. createServerLedger() copies the template;
    // createServerLedger with another locale gets a new database plus Schema::createServerLedger;
    // createServerDatabase() gets an empty database in either case.
    const bool fromTemplate = ledger && locale == kTemplateLocale;
    if (fromTemplate)
        makeServerTemplate(admin);
    const QString name = newServerDatabaseName();
    QString error;
    {
        // The admin connection lives only in this block, so it is closed before the new database
        // is opened.
        auto db = Database::open(admin, &error);
        // A copy of the template's files costs half the server's time of one
        // written through its log (the default), and leaves less for the drop
        // at the end to write out.
        const QString sql = fromTemplate
            ? QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                  .arg(name, kTemplateName)
            : QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                             "LC_COLLATE '%2' LC_CTYPE '%2'")
                  .arg(name, locale);
        if (!db || !db->exec(sql, {}, &error))
            qFatal("cannot create a server database: %s", qPrintable(error));
    }
    // Recorded here so the destructor drops the database together with the TestApp.
    m_serverDatabase = name;
    const QString uri = serverUri(name);
    m_ctx->setNomeDatabase(uri);
    if (ledger && !fromTemplate) {
        auto db = Database::open(uri, &error);
        if (!db || !Schema::createServerLedger(*db, &error))
            qFatal("cannot create the server ledger: %s", qPrintable(error));
    }
    return uri;
}

QString TestApp::createServerDatabase(const QString &locale)
{
    return newServerDatabase(locale, false);
}

QString TestApp::createServerLedger(const QString &locale)
{
    return newServerDatabase(locale, true);
}

QString TestApp::createLedger(const QString &engine)
{
    // Any engine other than "server" gives a file ledger.
    return engine == QLatin1String("server") ? createServerLedger() : createDatabase();
}

std::unique_ptr<Database> TestApp::open()
{
    QString error;
    auto db = Database::open(m_ctx->NomeDatabase(), &error);
    if (!db)
        qFatal("cannot open test database: %s", qPrintable(error));
    return db;
}

void TestApp::exec(const QString &sql, const QVariantList &values)
{
    // While rows() is open, every exec uses its connection and transaction; otherwise each call
    // opens a connection of its own and closes it on return.
    std::unique_ptr<Database> own = m_rows ? nullptr : open();
    Database &db = m_rows ? *m_rows : *own;
    QString error;
    if (!db.exec(sql, values, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

void TestApp::beginRows()
{
    // Rows cannot be nested: a second rows() while one lives ends the process.
    if (m_rows)
        qFatal("rows() is already open");
    m_rows = open();
    m_rowsTransaction = std::make_unique<Transaction>(*m_rows);
    if (!m_rowsTransaction->isActive())
        qFatal("cannot begin the fixture's transaction");
}

void TestApp::commitRows()
{
    // The transaction is committed before its connection is reset; with no transaction, both
    // resets simply do nothing.
    if (m_rowsTransaction && !m_rowsTransaction->commit())
        qFatal("cannot commit the fixture's rows");
    m_rowsTransaction.reset();
    m_rows.reset();
}

void TestApp::addCustomer(const QString &code, const QString &name, bool active)
{
    // active is stored as 1 or 0 in ClienteAttivo.
    exec(QStringLiteral(
             "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)"),
        { name, code, active ? 1 : 0 });
}

void TestApp::addMovement(const QString &code, const QString &isoDate, int plus, int minus,
    const QString &type, const QString &description)
{
    // isoDate is passed through as text, so its format is whatever the caller wrote.
    exec(QStringLiteral(
             "INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, Tipo) "
             "VALUES (?, ?, ?, ?, ?, ?)"),
        { code, description, isoDate, plus, minus, type });
}

void settle()
{
    // Ten rounds run events that post further events, up to ten levels deep, without waiting on
    // any timer interval.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool triggerAction(QObject &window, const char *name)
{
    // findChild searches the whole object tree of the window by object name, not just its direct
    // children.
    auto *a = window.findChild<QAction *>(QLatin1String(name));
    if (!a)
        return false;
    a->trigger();
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY2 records the failure and returns from writeFile, so nothing is written; the calling
    // test goes on unless it checks for failure.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

ExclusiveLock::ExclusiveLock(const QString &path)
{
    // The program's pooled connections are released first, so they do not hold the file while this
    // connection takes it.
    Database::letGoOfAll();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        return;
    // held() is true only when all three steps succeed. In exclusive locking mode, the write made
    // by CREATE TABLE takes the file's exclusive lock and keeps it until the rollback.
    m_held = sqlite3_exec(m_db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr)
            == SQLITE_OK
        && sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(
               m_db, "CREATE TABLE IF NOT EXISTS corvan_test_lock (x)", nullptr, nullptr, nullptr)
            == SQLITE_OK;
}

ExclusiveLock::~ExclusiveLock()
{
    if (m_held)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // sqlite3_close_v2 also accepts the handle left by a failed open, and a null one.
    sqlite3_close_v2(m_db);
}

bool waitForAll(const Processes &processes, int ms)
{
    auto allDone = [&] {
        for (const auto &p : processes)
            if (p->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    // Returning early skips the event loop when nothing is running, including for an empty list.
    if (allDone())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (const auto &p : processes) {
        // errorOccurred is watched too, because a process that fails to start never emits
        // finished. Each handler quits only when the last running process has stopped.
        QObject::connect(p.get(), &QProcess::finished, &loop, [&] {
            if (allDone())
                loop.quit();
        });
        QObject::connect(p.get(), &QProcess::errorOccurred, &loop, [&] {
            if (allDone())
                loop.quit();
        });
    }
    deadline.start(ms);
    loop.exec();
    // State is read again after the loop, so a deadline reached with any process still running
    // gives false.
    return allDone();
}

void killLeftOvers(const Processes &processes)
{
    for (const auto &p : processes) {
        if (p->state() != QProcess::NotRunning) {
            // Each leftover is killed and then given up to 5 seconds to end, so a list of n
            // processes can wait up to n times 5 seconds.
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

Immutable::Immutable(const QString &path) : m_path(path)
{
    // ok is true only when chattr exits with 0; the destructor removes the flag only in that case.
    m_ok = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
}

Immutable::~Immutable()
{
    if (m_ok)
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), m_path });
}
