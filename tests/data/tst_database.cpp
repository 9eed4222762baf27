// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/Schema.h"
#include "data/TextMatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

qint64 countRows(Database &db, const QString &table)
{
    Statement q = db.select(QStringLiteral("SELECT count(*) FROM ") + table);
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void openNeverCreates();
    void lockedFileFailsWithoutHanging();
    void textSearch_data();
    void textSearch();
    void configFileIsOneCrLfLine();
    void emptyFileIsNotADatabase();
    void readerDoesNotBlockASave();
    void busyFileIsReportedAsBusy();
    void readOnlyFileIsReportedAtOpen();
    void textsLoseNulCharacters();
    void fileInUseWhileAConnectionLives();
};

void TestDatabase::openNeverCreates()
{
    TestApp app;
    const QString missing = app.path("missing.mdb");
    QString error;
    QVERIFY(!Database::open(missing, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!Database::open(QString()));
    QVERIFY(!Database::open(app.dir())); // a folder
}

void TestDatabase::lockedFileFailsWithoutHanging()
{
    TestApp app;
    const QString path = app.createDatabase();
    auto lock = std::make_unique<ExclusiveLock>(path);
    QVERIFY(lock->held());
    QElapsedTimer t;
    t.start();
    QVERIFY(!Database::open(path));
    QVERIFY(t.elapsed() < 10000);
    lock.reset();
    QVERIFY(Database::open(path));
}

void TestDatabase::textSearch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("exact, no wildcard") << "ROSSI" << QStringList { "ROSSI" };
    QTest::newRow("exact, other case") << "rossi" << QStringList { "ROSSI" };
    QTest::newRow("prefix") << "ROSSI*" << QStringList { "ROSSI", "ROSSI MARIO" };
    QTest::newRow("one character") << "R?SSI" << QStringList { "ROSSI" };
    QTest::newRow("accented, other case")
        << QString::fromUtf8("CAFFÈ*") << QStringList { QString::fromUtf8("Caffè Nerò") };
    QTest::newRow("accent inside")
        << QString::fromUtf8("*nerò") << QStringList { QString::fromUtf8("Caffè Nerò") };
    QTest::newRow("percent is literal") << "100%" << QStringList { "100%" };
    QTest::newRow("underscore is literal") << "A_B" << QStringList { "A_B" };
    QTest::newRow("apostrophe") << "D'ANGELO*" << QStringList { "D'Angelo Srl" };
    QTest::newRow("double quote") << "\"Q\"" << QStringList { "\"Q\"" };
    QTest::newRow("star matches all")
        << "*"
        << QStringList { "ROSSI", "ROSSI MARIO", QString::fromUtf8("Caffè Nerò"), "100%", "1000",
               "A_B", "AXB", "D'Angelo Srl", "\"Q\"" };
}

void TestDatabase::textSearch()
{
    QFETCH(QString, key);
    QFETCH(QStringList, found);
    TestApp app;
    app.createDatabase();
    const QStringList names { "ROSSI", "ROSSI MARIO", QString::fromUtf8("Caffè Nerò"), "100%",
        "1000", "A_B", "AXB", "D'Angelo Srl", "\"Q\"" };
    int i = 0;
    for (const QString &n : names)
        app.addCustomer(QString("C%1").arg(i++), n);
    auto db = app.open();
    QVariantList binds;
    const QString cond = TextMatch::condition("RagioneSociale", key, binds);
    bool ok = false;
    Statement q = db->select(
        "SELECT RagioneSociale FROM Customers WHERE " + cond + " ORDER BY Indice", binds, &ok);
    QVERIFY(ok);
    QStringList got;
    while (q.next())
        got << q.value(0).toString();
    QCOMPARE(got, found);
    // The pattern class agrees with the engine.
    QStringList direct;
    const TextPattern p(key);
    for (const QString &n : names)
        if (p.matches(n))
            direct << n;
    QCOMPARE(direct, found);
}

void TestDatabase::configFileIsOneCrLfLine()
{
    TestApp app;
    QVERIFY(
        ConfigFile::writeOneLine(app.dir(), "Database.ini", QString::fromUtf8("/dati/perù.mdb")));
    // Names are matched in any letter case; the existing file is replaced.
    QVERIFY(ConfigFile::writeOneLine(app.dir(), "database.ini", "/dati/b.mdb"));
    QCOMPARE(QDir(app.dir()).entryList({ "*.ini" }, QDir::Files, QDir::Name),
        (QStringList { "Database.ini" }));
    QFile f(app.path("Database.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("/dati/b.mdb\r\n"));
    QString line;
    QVERIFY(ConfigFile::readFirstLine(app.dir(), "DATABASE.INI", &line));
    QCOMPARE(line, QString("/dati/b.mdb"));
    QVERIFY(!ConfigFile::readFirstLine(app.dir(), "autore.ini", &line));
    QVERIFY(!ConfigFile::writeOneLine(app.path("no/folder"), "x.ini", "y"));
}

void TestDatabase::emptyFileIsNotADatabase()
{
    TestApp app;
    const QString path = app.path("empty.mdb");
    writeFile(path, QByteArray());
    QString error;
    QVERIFY(!Database::open(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(DatabaseCheck::run(path).result, DatabaseCheck::Result::OpenFailed);
    QCOMPARE(QFileInfo(path).size(), 0); // nothing was made of it
}

// A desk printing the whole movement list keeps a read open for seconds; a
// call saved meanwhile on a local disk must go through at once.
void TestDatabase::readerDoesNotBlockASave()
{
    TestApp app;
    const QString path = app.createDatabase();
    app.addCustomer("ROSSI", "Rossi");
    for (int i = 0; i < 50; ++i)
        app.addMovement("ROSSI", "2024-01-05", 1, 0);
    auto reader = Database::open(path);
    Statement longRead = reader->select("SELECT * FROM History");
    QVERIFY(longRead.next()); // the read is under way

    auto writer = Database::open(path);
    QElapsedTimer t;
    t.start();
    QVERIFY(
        writer->exec("INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
                     "Tipo) VALUES ('ROSSI', 'call', '2024-01-06', 0, 1, 'T')"));
    QVERIFY2(t.elapsed() < Database::kBusyTimeoutMs / 2, "the save waited for the reader");
    QCOMPARE(countRows(*writer, "History"), 51);
    QVERIFY(longRead.next()); // and the reader goes on undisturbed
}

void TestDatabase::busyFileIsReportedAsBusy()
{
    TestApp app;
    const QString path = app.createDatabase();
    auto other = Database::open(path);
    QVERIFY(other->exec("BEGIN IMMEDIATE"));
    QVERIFY(other->exec("INSERT INTO Customers (RagioneSociale, Codice) VALUES ('x', 'X')"));

    auto desk = Database::open(path);
    QVERIFY(desk);
    QElapsedTimer t;
    t.start();
    QString error;
    QVERIFY(!desk->exec(
        "INSERT INTO Customers (RagioneSociale, Codice) VALUES ('y', 'Y')", {}, &error));
    QVERIFY(t.elapsed() < 10000);
    QCOMPARE(desk->lastErrorKind(), Database::ErrorKind::Busy);
    // A value the rules refuse is not "busy".
    QVERIFY(other->exec("ROLLBACK"));
    QVERIFY(!desk->exec("INSERT INTO Customers (RagioneSociale, Codice) VALUES ('', 'Z')"));
    QCOMPARE(desk->lastErrorKind(), Database::ErrorKind::Other);
}

void TestDatabase::readOnlyFileIsReportedAtOpen()
{
    TestApp app;
    const QString path = app.createDatabase();
    app.addCustomer("ROSSI", "Rossi");
    QCOMPARE(DatabaseCheck::run(path).readOnly, false);
    Database::letGoOfAll(); // the program holds nothing of the file when it changes
    const QByteArray before = readFile(path);
    {
        Immutable lock(path);
        if (!lock.ok())
            QSKIP("this file system cannot make a file unchangeable");
        const DatabaseCheck check = DatabaseCheck::run(path);
        QCOMPARE(check.result, DatabaseCheck::Result::Ready);
        QVERIFY(check.readOnly);
        auto db = Database::open(path);
        QVERIFY(db);
        QVERIFY(db->isReadOnly());
        QCOMPARE(countRows(*db, "Customers"), 1);
        QVERIFY(!db->exec("INSERT INTO Customers (RagioneSociale, Codice) VALUES ('y', 'Y')"));
        QCOMPARE(db->lastErrorKind(), Database::ErrorKind::ReadOnly);
    }
    QCOMPARE(readFile(path), before);
}

void TestDatabase::textsLoseNulCharacters()
{
    TestApp app;
    const QString path = app.createDatabase();
    app.addCustomer("ROSSI", "Rossi");
    auto db = Database::open(path);
    const QString insert
        = "INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
          "Tipo) VALUES ('ROSSI', ?, '2024-01-06', 0, 1, 'T')";
    // A NUL would hide the rest of the text from the length rule.
    QVERIFY(!db->exec(insert, { QStringLiteral("ab") + QChar(0) + QString(5000, 'x') }));
    QCOMPARE(countRows(*db, "History"), 0);
    QVERIFY(db->exec(insert, { QStringLiteral("one") + QChar(0) + QStringLiteral("two") }));
    Statement q = db->select("SELECT Descrizione, length(Descrizione), instr(Descrizione, char(0)) "
                             "FROM History");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("onetwo"));
    QCOMPARE(q.value(1).toInt(), 6);
    QCOMPARE(q.value(2).toInt(), 0);
}

void TestDatabase::fileInUseWhileAConnectionLives()
{
    TestApp app;
    const QString path = app.createDatabase();
    QVERIFY(!Database::isInUse(path));
    {
        auto db = Database::open(path);
        QVERIFY(Database::isInUse(path));
        QVERIFY(Database::isInUse(app.dir() + "/./test.mdb"));
    }
    QVERIFY(!Database::isInUse(path));
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
