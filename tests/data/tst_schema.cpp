// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestSchema : public QObject {
    Q_OBJECT
private:
    static void bothEngines();

private slots:
    void newDatabaseHasTheLayout_data() { bothEngines(); }
    void newDatabaseHasTheLayout();
    void engineRefusesBadRows_data();
    void engineRefusesBadRows();
    void codeChangeCascades_data() { bothEngines(); }
    void codeChangeCascades();
    void customerWithMovementsCannotBeDeleted_data() { bothEngines(); }
    void customerWithMovementsCannotBeDeleted();
    void columnTypesFollowTheEngine_data();
    void columnTypesFollowTheEngine();
    void missingFieldIsAWrongDatabase_data();
    void missingFieldIsAWrongDatabase();
    void staleJournalIsNotRolledIntoANewDatabase();
    void interruptedCreationsAreCleanedUp();
    void failedCreationNamesTheReason();
};

// A ledger file and a server ledger keep the same layout and rules.
void TestSchema::bothEngines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("file") << "file";
    QTest::newRow("server") << "server";
}

void TestSchema::newDatabaseHasTheLayout()
{
    QFETCH(QString, engine);
    TestApp app;
    app.createLedger(engine);
    auto db = app.open();
    QCOMPARE(Schema::tableNames(*db), (QStringList { "Customers", "History" }));

    struct F {
        const char *name;
        int type;
        bool required;
        int size;
    };
    const QList<F> customers = { { "Indice", 4, false, 0 }, { "RagioneSociale", 10, true, 40 },
        { "Codice", 10, true, 7 }, { "ClienteAttivo", 1, false, 0 },
        { "RiepilogoGettoni", 4, false, 0 } };
    const QList<F> history = { { "Indice", 4, false, 0 }, { "RifCliente", 10, true, 7 },
        { "Descrizione", 10, true, 255 }, { "Data", 8, true, 0 }, { "Dalle", 8, false, 0 },
        { "Alle", 8, false, 0 }, { "TokenPlus", 4, true, 0 }, { "TokenMinus", 4, true, 0 },
        { "Tipo", 10, false, 1 }, { "Autore", 10, false, 15 },
        { "NumeroRapportino", 4, false, 0 } };
    for (const auto &[table, expected] : { std::pair { QStringLiteral("Customers"), customers },
             std::pair { QStringLiteral("History"), history } }) {
        const QList<FieldInfo> got = Schema::fields(*db, table);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].name, QString::fromLatin1(expected[i].name));
            QCOMPARE(got[i].type, expected[i].type);
            QCOMPARE(got[i].required, expected[i].required);
            QCOMPARE(got[i].size, expected[i].size);
        }
    }
    QVERIFY(Schema::fields(*db, "Customers").first().autoIncrement);

    auto names = [&](const QString &t) {
        QStringList n;
        for (const IndexInfo &i : Schema::indexes(*db, t))
            n << i.name + (i.primary ? "/P" : "") + (i.unique ? "/U" : "");
        return n;
    };
    QCOMPARE(names("Customers"), (QStringList { "ChiavePrimaria/P/U", "ChiaveSuCodice/U" }));
    QCOMPARE(names("History"),
        (QStringList { "ChiavePrimaria/P/U", "ChiaveSuRifCli", "NumeroRapportino  " }));
    QVERIFY(Schema::CreaRelazione(*db));
}

void TestSchema::engineRefusesBadRows_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    for (const QString engine : { "file", "server" }) {
        const auto newRow = [&](const char *name) -> QTestData & {
            return QTest::newRow(
                       qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(name), engine)))
                << engine;
        };
        const QString c
            = "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)";
        const QString h = "INSERT INTO History (RifCliente, Descrizione, Data, Dalle, TokenPlus, "
                          "TokenMinus, Tipo, Autore) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        newRow("duplicate code, other case") << c << QVariantList { "Altro", "rossi", 1 };
        newRow("name over 40") << c << QVariantList { QString(41, 'x'), "NEW", 1 };
        newRow("code over 7") << c << QVariantList { "Nome", "12345678", 1 };
        newRow("empty name") << c << QVariantList { "", "NEW", 1 };
        newRow("empty code") << c << QVariantList { "Nome", "", 1 };
        newRow("null name") << c << QVariantList { QVariant(), "NEW", 1 };
        newRow("boolean 2") << c << QVariantList { "Nome", "NEW", 2 };
        newRow("unknown customer")
            << h << QVariantList { "NOBODY", "d", "2024-01-05", QVariant(), 1, 0, "A", "" };
        newRow("letters in date") << h
                                  << QVariantList { "ROSSI", "d", "abc", QVariant(), 1, 0, "A",
                                         "" };
        newRow("31 february") << h
                              << QVariantList { "ROSSI", "d", "2024-02-31", QVariant(), 1, 0, "A",
                                     "" };
        newRow("bad time") << h
                           << QVariantList { "ROSSI", "d", "2024-02-01", "25:00:00", 1, 0, "A",
                                  "" };
        newRow("letters in number")
            << h << QVariantList { "ROSSI", "d", "2024-02-01", QVariant(), "12a", 0, "A", "" };
        newRow("empty description")
            << h << QVariantList { "ROSSI", "", "2024-02-01", QVariant(), 1, 0, "A", "" };
        newRow("description over 255")
            << h
            << QVariantList { "ROSSI", QString(256, 'd'), "2024-02-01", QVariant(), 1, 0, "A", "" };
        newRow("type over 1") << h
                              << QVariantList { "ROSSI", "d", "2024-02-01", QVariant(), 1, 0, "AB",
                                     "" };
        newRow("author over 15") << h
                                 << QVariantList { "ROSSI", "d", "2024-02-01", QVariant(), 1, 0,
                                        "A", QString(16, 'a') };
        newRow("null tokens") << h
                              << QVariantList { "ROSSI", "d", "2024-02-01", QVariant(), QVariant(),
                                     0, "A", "" };
    }
}

void TestSchema::engineRefusesBadRows()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer("ROSSI", "Rossi Mario");
    auto db = app.open();
    QVERIFY(db->exec("INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
                     "TokenMinus, Tipo, Autore) "
                     "VALUES ('rossi', 'ok', '2024-02-29', '10:00:00', '10:06:00', 3, 0, '', '')"));
    QString error;
    QVERIFY2(!db->exec(sql, values, &error), "the engine accepted a bad row");
}

void TestSchema::codeChangeCascades()
{
    QFETCH(QString, engine);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer("ROSSI", "Rossi Mario");
    app.addMovement("ROSSI", "2024-01-05", 10, 0);
    app.addMovement("ROSSI", "2024-01-06", 0, 3);
    app.exec("UPDATE Customers SET Codice = 'RM' WHERE Codice = 'ROSSI'");
    auto db = app.open();
    Statement q = db->select("SELECT count(*) FROM History WHERE RifCliente = 'RM'");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

void TestSchema::customerWithMovementsCannotBeDeleted()
{
    QFETCH(QString, engine);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer("ROSSI", "Rossi Mario");
    app.addCustomer("VERDI", "Verdi");
    app.addMovement("ROSSI", "2024-01-05", 10, 0);
    auto db = app.open();
    QVERIFY(!db->exec("DELETE FROM Customers WHERE Codice = 'ROSSI'"));
    QVERIFY(db->exec("DELETE FROM Customers WHERE Codice = 'VERDI'"));
}

void TestSchema::columnTypesFollowTheEngine_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    const int text = FieldType::Text, memo = FieldType::Memo, lng = FieldType::Long;
    QTest::newRow("VARCHAR(40)") << "VARCHAR(40)" << text << 40;
    QTest::newRow("TEXT(40)") << "TEXT(40)" << text << 40;
    QTest::newRow("NVARCHAR(40)") << "NVARCHAR(40)" << text << 40;
    QTest::newRow("CHARACTER(7)") << "CHARACTER(7)" << text << 7;
    QTest::newRow("varying character") << "VARYING CHARACTER(12)" << text << 12;
    QTest::newRow("native character") << "NATIVE CHARACTER (70)" << text << 70;
    QTest::newRow("plain VARCHAR") << "VARCHAR" << text << 255;
    QTest::newRow("lower case text") << "text" << text << 255;
    QTest::newRow("CLOB") << "CLOB" << memo << 0;
    QTest::newRow("BIGINT") << "BIGINT" << lng << 0;
    QTest::newRow("INT") << "INT" << lng << 0;
    QTest::newRow("UNSIGNED BIG INT") << "UNSIGNED BIG INT" << lng << 0;
    QTest::newRow("MEDIUMINT") << "MEDIUMINT" << lng << 0;
    QTest::newRow("SMALLINT") << "SMALLINT" << int(FieldType::Integer) << 0;
    QTest::newRow("DOUBLE PRECISION") << "DOUBLE PRECISION" << int(FieldType::Double) << 0;
    QTest::newRow("DECIMAL(10,5)") << "DECIMAL(10,5)" << int(FieldType::Double) << 0;
    QTest::newRow("no type") << "" << memo << 0;
    QTest::newRow("BLOB") << "BLOB" << memo << 0;
    QTest::newRow("BOOLEAN") << "BOOLEAN" << int(FieldType::Boolean) << 0;
    QTest::newRow("DATETIME") << "DATETIME" << int(FieldType::DateTime) << 0;
    QTest::newRow("DATE") << "DATE" << int(FieldType::DateTime) << 0;
}

void TestSchema::columnTypesFollowTheEngine()
{
    QFETCH(QString, declared);
    QFETCH(int, type);
    QFETCH(int, size);
    TestApp app;
    auto db = Database::createFile(app.path("t.mdb"));
    QVERIFY(db->exec("CREATE TABLE T (Indice INTEGER PRIMARY KEY, F " + declared + ")"));
    const FieldInfo f = Schema::field(*db, "T", "F");
    QCOMPARE(f.type, type);
    QCOMPARE(f.size, size);
}

void TestSchema::missingFieldIsAWrongDatabase_data()
{
    QTest::addColumn<QString>("customers");
    QTest::addColumn<QString>("history");
    QTest::addColumn<bool>("accepted");
    const QString c
        = "Indice INTEGER PRIMARY KEY, RagioneSociale NVARCHAR(40) NOT NULL, "
          "Codice CHARACTER(7) NOT NULL, ClienteAttivo BOOLEAN, RiepilogoGettoni BIGINT";
    const QString h
        = "Indice INTEGER PRIMARY KEY, RifCliente TEXT(7) NOT NULL, Descrizione TEXT(255), "
          "Data DATE, Dalle TIME, Alle TIME, TokenPlus INT, TokenMinus INT, Tipo CHAR(1), "
          "Autore NVARCHAR(15), NumeroRapportino INT";
    QTest::newRow("other spellings, complete") << c << h << true;
    QTest::newRow("Customers without its name")
        << QString(c).replace("RagioneSociale", "Nome") << h << false;
    QTest::newRow("History without Autore")
        << c << QString(h).replace("Autore", "Scrittore") << false;
    QTest::newRow("no History") << c << QString() << false;
}

void TestSchema::missingFieldIsAWrongDatabase()
{
    QFETCH(QString, customers);
    QFETCH(QString, history);
    QFETCH(bool, accepted);
    TestApp app;
    const QString path = app.path("other.mdb");
    {
        auto db = Database::createFile(path);
        QVERIFY(db->exec("CREATE TABLE Customers (" + customers + ")"));
        if (!history.isEmpty())
            QVERIFY(db->exec("CREATE TABLE History (" + history + ")"));
    }
    const DatabaseCheck check = DatabaseCheck::run(path);
    QCOMPARE(check.result == DatabaseCheck::Result::Ready, accepted);
    if (!accepted)
        QCOMPARE(check.result, DatabaseCheck::Result::WrongLayout);
}

// A crash leaves "NAME.mdb-journal" beside the ledger; a new database made
// under that name must not have the old file's pages rolled into it.
void TestSchema::staleJournalIsNotRolledIntoANewDatabase()
{
    TestApp app;
    const QString old = app.path("old.mdb");
    const QString target = app.path("ledger.mdb");
    {
        auto db = Database::createFile(old);
        QVERIFY(db->exec("PRAGMA journal_mode = DELETE"));
        QVERIFY(db->exec("PRAGMA synchronous = OFF"));
        QVERIFY(db->exec("PRAGMA cache_size = 1"));
        QVERIFY(db->exec("CREATE TABLE Other (x)"));
        for (int i = 0; i < 200; ++i)
            QVERIFY(
                db->exec("INSERT INTO Other VALUES (?)", { QString(500, QChar('a' + i % 26)) }));
        QVERIFY(db->exec("BEGIN"));
        QVERIFY(db->exec("UPDATE Other SET x = 'changed'"));
        // The moment of the crash: a ledger and its hot journal.
        QVERIFY(QFile::exists(old + "-journal"));
        QVERIFY(QFile::copy(old, target));
        QVERIFY(QFile::copy(old + "-journal", target + "-journal"));
        QVERIFY(db->exec("ROLLBACK"));
    }
    const WriteResult made = Schema::createDatabaseFile(target);
    QVERIFY2(made, qPrintable(made.text()));
    QVERIFY(!QFile::exists(target + "-journal"));
    auto db = Database::open(target);
    QVERIFY(db);
    Statement q = db->select("PRAGMA integrity_check");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("ok"));
    QCOMPARE(Schema::tableNames(*db), (QStringList { "Customers", "History" }));
}

void TestSchema::interruptedCreationsAreCleanedUp()
{
    TestApp app;
    const QStringList leftovers = { ".ledger.mdb.0badf00d.part",
        ".ledger.mdb.0badf00d.part-journal", ".ledger.mdb.12345678.part-wal" };
    // Left by runs killed a while ago; one being made this very moment stays.
    for (const QString &name : leftovers) {
        writeFile(app.path(name), "half a database");
        QFile file(app.path(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    writeFile(app.path(".ledger.mdb.0000beef.part"), "being written now");
    writeFile(app.path(".ledger.mdb.notes"), "keep me"); // not ours
    QVERIFY(Schema::createDatabaseFile(app.path("ledger.mdb")));
    for (const QString &name : leftovers)
        QVERIFY2(!QFile::exists(app.path(name)), qPrintable(name));
    QVERIFY(QFile::exists(app.path(".ledger.mdb.notes")));
    QCOMPARE(QDir(app.dir()).entryList({ ".ledger.mdb.*" }, QDir::Files | QDir::Hidden),
        (QStringList { ".ledger.mdb.0000beef.part", ".ledger.mdb.notes" }));
}

void TestSchema::failedCreationNamesTheReason()
{
    TestApp app;
    const QString folder = app.path("locked");
    QVERIFY(QDir().mkpath(folder));
    if (QProcess::execute("chattr", { "+i", folder }) != 0)
        QSKIP("this file system cannot make a folder unchangeable");
    const WriteResult made = Schema::createDatabaseFile(folder + "/ledger.mdb");
    QProcess::execute("chattr", { "-i", folder });
    QVERIFY(!made);
    const QString error = made.text();
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(folder + "/ledger.mdb")), qPrintable(error));
    QVERIFY2(error.contains("unable to open", Qt::CaseInsensitive)
            || error.contains("permission", Qt::CaseInsensitive)
            || error.contains("read-only", Qt::CaseInsensitive)
            || error.contains("not permitted", Qt::CaseInsensitive),
        qPrintable(error));
    QVERIFY(QDir(folder).isEmpty());
}

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
