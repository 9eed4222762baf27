#include "TestFixture.h"
#include "app/ConfigFile.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/TextMatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void openNeverCreates();
    void lockedFileFailsWithoutHanging();
    void textSearch_data();
    void textSearch();
    void configFileIsOneCrLfLine();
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
    auto holder = Database::open(path);
    QVERIFY(holder->exec("BEGIN EXCLUSIVE"));
    QElapsedTimer t;
    t.start();
    QVERIFY(!Database::open(path));
    QVERIFY(t.elapsed() < 10000);
    holder->rollback();
    QVERIFY(Database::open(path));
}

void TestDatabase::textSearch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("exact, no wildcard") << "ROSSI" << QStringList{"ROSSI"};
    QTest::newRow("exact, other case") << "rossi" << QStringList{"ROSSI"};
    QTest::newRow("prefix") << "ROSSI*" << QStringList{"ROSSI", "ROSSI MARIO"};
    QTest::newRow("one character") << "R?SSI" << QStringList{"ROSSI"};
    QTest::newRow("accented, other case") << QString::fromUtf8("CAFFÈ*") << QStringList{QString::fromUtf8("Caffè Nerò")};
    QTest::newRow("accent inside") << QString::fromUtf8("*nerò") << QStringList{QString::fromUtf8("Caffè Nerò")};
    QTest::newRow("percent is literal") << "100%" << QStringList{"100%"};
    QTest::newRow("underscore is literal") << "A_B" << QStringList{"A_B"};
    QTest::newRow("apostrophe") << "D'ANGELO*" << QStringList{"D'Angelo Srl"};
    QTest::newRow("double quote") << "\"Q\"" << QStringList{"\"Q\""};
    QTest::newRow("star matches all") << "*" << QStringList{"ROSSI", "ROSSI MARIO", QString::fromUtf8("Caffè Nerò"), "100%", "1000", "A_B", "AXB", "D'Angelo Srl", "\"Q\""};
}

void TestDatabase::textSearch()
{
    QFETCH(QString, key);
    QFETCH(QStringList, found);
    TestApp app;
    app.createDatabase();
    const QStringList names{"ROSSI", "ROSSI MARIO", QString::fromUtf8("Caffè Nerò"), "100%", "1000",
                            "A_B", "AXB", "D'Angelo Srl", "\"Q\""};
    int i = 0;
    for (const QString &n : names)
        app.addCustomer(QString("C%1").arg(i++), n);
    auto db = app.open();
    QVariantList binds;
    const QString cond = TextMatch::condition("RagioneSociale", key, binds);
    bool ok = false;
    QSqlQuery q = db->select("SELECT RagioneSociale FROM Customers WHERE " + cond + " ORDER BY Indice", binds, &ok);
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
    QVERIFY(ConfigFile::writeOneLine(app.dir(), "Database.ini", QString::fromUtf8("/dati/perù.mdb")));
    // Names are matched in any letter case; the existing file is replaced.
    QVERIFY(ConfigFile::writeOneLine(app.dir(), "database.ini", "/dati/b.mdb"));
    QCOMPARE(QDir(app.dir()).entryList({"*.ini"}, QDir::Files, QDir::Name), (QStringList{"Database.ini"}));
    QFile f(app.path("Database.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("/dati/b.mdb\r\n"));
    QString line;
    QVERIFY(ConfigFile::readFirstLine(app.dir(), "DATABASE.INI", &line));
    QCOMPARE(line, QString("/dati/b.mdb"));
    QVERIFY(!ConfigFile::readFirstLine(app.dir(), "autore.ini", &line));
    QVERIFY(!ConfigFile::writeOneLine(app.path("no/folder"), "x.ini", "y"));
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
