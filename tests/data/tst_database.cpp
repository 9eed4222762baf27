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

using namespace Qt::StringLiterals;

namespace {

// Returns the table's row count, or -1 when the query gives no row at all, so a failed select
// shows up as a mismatch instead of as zero. The table name is pasted into the SQL text, and the
// callers here pass fixed table names.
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
    // Feeds textSearch one row per case. Each expected list follows the order in which textSearch
    // adds the nine customers, because that query sorts by Indice.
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

// A path that is not an existing database must fail to open, report a reason and leave nothing
// behind. The same holds for an empty path and for a folder.
void TestDatabase::openNeverCreates()
{
    TestApp app;
    const QString missing = app.path(u"missing.mdb"_s);
    QString error;
    QVERIFY(!Database::open(missing, &error));
    QVERIFY(!error.isEmpty());
    // Opening must not create the file as a side effect of failing.
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!Database::open(QString()));
    QVERIFY(!Database::open(app.dir())); // a folder
}

// While another holder keeps an ExclusiveLock, open has to give up within ten seconds instead of
// waiting. Once the lock is gone, open succeeds again, which shows that the lock was the only
// reason for the failure.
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
    // Releasing the lock first is what lets the last open succeed; with the lock still held it
    // would fail like the one above.
    lock.reset();
    QVERIFY(Database::open(path));
}

void TestDatabase::textSearch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("found");
    // With no wildcard the key must match the whole text, so "ROSSI MARIO" is not found. Case is
    // ignored.
    QTest::newRow("exact, no wildcard") << "ROSSI" << QStringList { u"ROSSI"_s };
    QTest::newRow("exact, other case") << "rossi" << QStringList { u"ROSSI"_s };
    // A trailing star turns the key into a prefix. It finds both names that start with ROSSI and
    // nothing else.
    QTest::newRow("prefix") << "ROSSI*" << QStringList { u"ROSSI"_s, u"ROSSI MARIO"_s };
    // "?" stands for exactly one character, and the match still covers the whole text.
    QTest::newRow("one character") << "R?SSI" << QStringList { u"ROSSI"_s };
    // Case folding covers accented letters too: "CAFFÈ*" finds "Caffè Nerò".
    QTest::newRow("accented, other case")
        << QString::fromUtf8("CAFFÈ*") << QStringList { QString::fromUtf8("Caffè Nerò") };
    QTest::newRow("accent inside")
        << QString::fromUtf8("*nerò") << QStringList { QString::fromUtf8("Caffè Nerò") };
    // SQL LIKE wildcards carry no meaning in a key: "100%" finds only itself and not "1000", and
    // "A_B" below does not find "AXB".
    QTest::newRow("percent is literal") << "100%" << QStringList { u"100%"_s };
    QTest::newRow("underscore is literal") << "A_B" << QStringList { u"A_B"_s };
    QTest::newRow("apostrophe") << "D'ANGELO*" << QStringList { u"D'Angelo Srl"_s };
    QTest::newRow("double quote") << "\"Q\"" << QStringList { u"\"Q\""_s };
    // A lone star finds all nine names, including the ones with quotes, apostrophes and accents.
    QTest::newRow("star matches all")
        << "*"
        << QStringList { u"ROSSI"_s, u"ROSSI MARIO"_s, QString::fromUtf8("Caffè Nerò"), u"100%"_s,
               u"1000"_s, u"A_B"_s, u"AXB"_s, u"D'Angelo Srl"_s, u"\"Q\""_s };
}

// The same key is tried twice. The first time it runs as SQL through the engine, using the
// condition and bind values that TextMatch builds. The second time it runs in memory through
// TextPattern over the same names. Both must give exactly the expected list, so the two matchers
// cannot drift apart.
void TestDatabase::textSearch()
{
    QFETCH(QString, key);
    QFETCH(QStringList, found);
    TestApp app;
    app.createDatabase();
    const QStringList names { u"ROSSI"_s, u"ROSSI MARIO"_s, QString::fromUtf8("Caffè Nerò"),
        u"100%"_s, u"1000"_s, u"A_B"_s, u"AXB"_s, u"D'Angelo Srl"_s, u"\"Q\""_s };
    int i = 0;
    for (const QString &n : names)
        app.addCustomer(u"C%1"_s.arg(i++), n);
    auto db = app.open();
    QVariantList binds;
    // condition fills `binds` with the values its SQL refers to, so the text and the list must go
    // to select together.
    const QString cond = TextMatch::condition(u"RagioneSociale"_s, key, binds);
    bool ok = false;
    Statement q = db->select(
        u"SELECT RagioneSociale FROM Customers WHERE "_s + cond + u" ORDER BY Indice"_s, binds,
        &ok);
    // ok tells a failed statement apart from one that simply matched no row.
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

// Writing twice under differently cased names leaves a single file. It keeps the first spelling
// "Database.ini" and holds the second content as one line ended by CR LF. Reading also ignores
// case. A missing file reads as false, and a missing folder makes the write fail.
void TestDatabase::configFileIsOneCrLfLine()
{
    TestApp app;
    QVERIFY(ConfigFile::writeOneLine(
        app.dir(), u"Database.ini"_s, QString::fromUtf8("/dati/perù.mdb")));
    // Names are matched in any letter case; the existing file is replaced.
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, u"/dati/b.mdb"_s));
    // Exactly one .ini entry proves that the second write replaced the file instead of adding a
    // second one.
    QCOMPARE(QDir(app.dir()).entryList({ u"*.ini"_s }, QDir::Files, QDir::Name),
        (QStringList { u"Database.ini"_s }));
    QFile f(app.path(u"Database.ini"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The bytes must be exactly the line plus "\r\n", with nothing before it and no second line.
    QCOMPARE(f.readAll(), QByteArray("/dati/b.mdb\r\n"));
    QString line;
    QVERIFY(ConfigFile::readFirstLine(app.dir(), u"DATABASE.INI"_s, &line));
    QCOMPARE(line, u"/dati/b.mdb"_s);
    QVERIFY(!ConfigFile::readFirstLine(app.dir(), u"autore.ini"_s, &line));
    QVERIFY(!ConfigFile::writeOneLine(app.path(u"no/folder"_s), u"x.ini"_s, u"y"_s));
}

// An empty file is neither opened nor reported ready by the start-up check. Its size stays 0, so
// neither of the two turned it into a fresh database.
void TestDatabase::emptyFileIsNotADatabase()
{
    TestApp app;
    const QString path = app.path(u"empty.mdb"_s);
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
    app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
    for (int i = 0; i < 50; ++i)
        app.addMovement(u"ROSSI"_s, u"2024-01-05"_s, 1, 0);
    auto reader = Database::open(path);
    // With 50 movements the select has more rows to give. After one next() the read is left open
    // in the middle of its result.
    Statement longRead = reader->select(u"SELECT * FROM History"_s);
    QVERIFY(longRead.next()); // the read is under way

    auto writer = Database::open(path);
    QElapsedTimer t;
    t.start();
    QVERIFY(
        writer->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
                     "Tipo) VALUES ('ROSSI', 'call', '2024-01-06', 0, 1, 'T')"_s));
    // Half the engine's busy timeout is a bound that any wait on the reader would overrun.
    QVERIFY2(t.elapsed() < Database::kBusyTimeoutMs / 2, "the save waited for the reader");
    // The 50 rows added earlier plus the one just inserted make 51.
    QCOMPARE(countRows(*writer, u"History"_s), 51);
    // The reader still gets its second row after the write went through.
    QVERIFY(longRead.next()); // and the reader goes on undisturbed
}

void TestDatabase::busyFileIsReportedAsBusy()
{
    TestApp app;
    const QString path = app.createDatabase();
    auto other = Database::open(path);
    // BEGIN IMMEDIATE takes the write lock at once, and the insert keeps the transaction open, so
    // the file stays busy for writing.
    QVERIFY(other->exec(u"BEGIN IMMEDIATE"_s));
    QVERIFY(other->exec(u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('x', 'X')"_s));

    auto desk = Database::open(path);
    // Opening still works while another connection writes; only the desk's own write is blocked.
    QVERIFY(desk);
    QElapsedTimer t;
    t.start();
    QString error;
    QVERIFY(!desk->exec(
        u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('y', 'Y')"_s, {}, &error));
    QVERIFY(t.elapsed() < 10000);
    // The failure must be classed as Busy, and it must come back within ten seconds.
    QCOMPARE(desk->lastErrorKind(), Database::ErrorKind::Busy);
    // A value the rules refuse is not "busy".
    QVERIFY(other->exec(u"ROLLBACK"_s));
    // After the rollback no lock remains, so this failure can only come from the empty name being
    // refused.
    QVERIFY(!desk->exec(u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('', 'Z')"_s));
    QCOMPARE(desk->lastErrorKind(), Database::ErrorKind::Other);
}

// A file that nothing may change must pass the start-up check as ready but read-only. It must open
// read-only, still answer reads, refuse a write with the ReadOnly kind, and keep its bytes.
void TestDatabase::readOnlyFileIsReportedAtOpen()
{
    TestApp app;
    const QString path = app.createDatabase();
    app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
    QCOMPARE(DatabaseCheck::run(path).readOnly, false);
    Database::letGoOfAll(); // the program holds nothing of the file when it changes
    // Snapshot taken before the file is made unchangeable, for the final comparison.
    const QByteArray before = readFile(path);
    {
        Immutable lock(path);
        // Skipped instead of failed where the file system does not support unchangeable files.
        if (!lock.ok())
            QSKIP("this file system cannot make a file unchangeable");
        const DatabaseCheck check = DatabaseCheck::run(path);
        QCOMPARE(check.result, DatabaseCheck::Result::Ready);
        QVERIFY(check.readOnly);
        auto db = Database::open(path);
        QVERIFY(db);
        QVERIFY(db->isReadOnly());
        QCOMPARE(countRows(*db, u"Customers"_s), 1);
        QVERIFY(!db->exec(u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('y', 'Y')"_s));
        QCOMPARE(db->lastErrorKind(), Database::ErrorKind::ReadOnly);
    }
    // The open and the refused insert must leave the file byte for byte as it was.
    QCOMPARE(readFile(path), before);
}

// NUL characters are removed from bound text before it is stored and before the length rule looks
// at it.
void TestDatabase::textsLoseNulCharacters()
{
    TestApp app;
    const QString path = app.createDatabase();
    app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
    auto db = Database::open(path);
    const QString insert
        = u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
          "Tipo) VALUES ('ROSSI', ?, '2024-01-06', 0, 1, 'T')"_s;
    // A NUL would hide the rest of the text from the length rule.
    QVERIFY(!db->exec(insert, { QString(QStringLiteral("ab") + QChar(0) + QString(5000, u'x')) }));
    // The refused insert left no row behind.
    QCOMPARE(countRows(*db, u"History"_s), 0);
    QVERIFY(
        db->exec(insert, { QString(QStringLiteral("one") + QChar(0) + QStringLiteral("two")) }));
    Statement q
        = db->select(u"SELECT Descrizione, length(Descrizione), instr(Descrizione, char(0)) "
                     "FROM History"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"onetwo"_s);
    // "one" plus "two" is six characters once the NUL is gone.
    QCOMPARE(q.value(1).toInt(), 6);
    // instr returns 0 when char(0) does not occur anywhere in the stored text.
    QCOMPARE(q.value(2).toInt(), 0);
}

// isInUse is true only while a connection to the file exists, and it ends with that connection's
// scope. A spelling with "/./" names the same file and must count too.
void TestDatabase::fileInUseWhileAConnectionLives()
{
    TestApp app;
    const QString path = app.createDatabase();
    QVERIFY(!Database::isInUse(path));
    {
        auto db = Database::open(path);
        QVERIFY(Database::isInUse(path));
        // Holds only because createDatabase() named the file test.mdb in the test folder; the "./"
        // segment must be folded away before comparing.
        QVERIFY(Database::isInUse(app.dir() + u"/./test.mdb"_s));
    }
    QVERIFY(!Database::isInUse(path));
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
