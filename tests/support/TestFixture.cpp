#include "TestFixture.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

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
    m_ctx.reset();
    QDir::setCurrent(m_previousDir);
}

QString TestApp::createDatabase(const QString &name)
{
    const QString p = path(name);
    QString error;
    if (!Schema::createDatabaseFile(p, &error))
        qFatal("cannot create test database: %s", qPrintable(error));
    m_ctx->setNomeDatabase(p);
    return p;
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
    auto db = open();
    QString error;
    if (!db->exec(sql, values, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

void TestApp::addCustomer(const QString &code, const QString &name, bool active)
{
    exec(QStringLiteral(
             "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)"),
        { name, code, active ? 1 : 0 });
}

void TestApp::addMovement(const QString &code, const QString &isoDate, int plus, int minus,
    const QString &type, const QString &description)
{
    exec(QStringLiteral(
             "INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, Tipo) "
             "VALUES (?, ?, ?, ?, ?, ?)"),
        { code, description, isoDate, plus, minus, type });
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

ExclusiveLock::ExclusiveLock(const QString &path) : m_name(QStringLiteral("exclusive-lock-") + path)
{
    Database::letGoOfAll();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        return;
    QSqlQuery q(db);
    m_held = q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"))
        && q.exec(QStringLiteral("BEGIN EXCLUSIVE"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS corvan_test_lock (x)"));
}

ExclusiveLock::~ExclusiveLock()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}
