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

using namespace Qt::StringLiterals;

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
    void serverLedgerGetsTheStatementPaths();
    void fileLedgerGetsTheListIndexWithTheTokens();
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
    QCOMPARE(Schema::tableNames(*db), (QStringList { u"Customers"_s, u"History"_s }));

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
    QVERIFY(Schema::fields(*db, u"Customers"_s).first().autoIncrement);

    auto names = [&](const QString &t) {
        QStringList n;
        for (const IndexInfo &i : Schema::indexes(*db, t))
            n << i.name + (i.primary ? u"/P"_s : QString()) + (i.unique ? u"/U"_s : QString());
        return n;
    };
    QCOMPARE(
        names(u"Customers"_s), (QStringList { u"ChiavePrimaria/P/U"_s, u"ChiaveSuCodice/U"_s }));
    QCOMPARE(names(u"History"_s),
        (QStringList { u"ChiavePrimaria/P/U"_s, u"ChiaveSuRifCli"_s, u"NumeroRapportino  "_s }));
    QVERIFY(Schema::CreaRelazione(*db));
}

void TestSchema::engineRefusesBadRows_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    for (const QString &engine : { u"file"_s, u"server"_s }) {
        const auto newRow = [&](const char *name) -> QTestData & {
            return QTest::newRow(
                       qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(name), engine)))
                << engine;
        };
        const QString c
            = u"INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)"_s;
        const QString h = "INSERT INTO History (RifCliente, Descrizione, Data, Dalle, TokenPlus, "
                          "TokenMinus, Tipo, Autore) "
                          u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
        newRow("duplicate code, other case") << c << QVariantList { u"Altro"_s, u"rossi"_s, 1 };
        newRow("name over 40") << c << QVariantList { QString(41, u'x'), u"NEW"_s, 1 };
        newRow("code over 7") << c << QVariantList { u"Nome"_s, u"12345678"_s, 1 };
        newRow("empty name") << c << QVariantList { u""_s, u"NEW"_s, 1 };
        newRow("empty code") << c << QVariantList { u"Nome"_s, u""_s, 1 };
        newRow("null name") << c << QVariantList { QVariant(), u"NEW"_s, 1 };
        newRow("boolean 2") << c << QVariantList { u"Nome"_s, u"NEW"_s, 2 };
        newRow("unknown customer") << h
                                   << QVariantList { u"NOBODY"_s, u"d"_s, u"2024-01-05"_s,
                                          QVariant(), 1, 0, u"A"_s, u""_s };
        newRow("letters in date") << h
                                  << QVariantList { u"ROSSI"_s, u"d"_s, u"abc"_s, QVariant(), 1, 0,
                                         u"A"_s, u""_s };
        newRow("31 february") << h
                              << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-31"_s, QVariant(), 1,
                                     0, u"A"_s, u""_s };
        newRow("bad time") << h
                           << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-01"_s, u"25:00:00"_s, 1,
                                  0, u"A"_s, u""_s };
        newRow("letters in number") << h
                                    << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-01"_s,
                                           QVariant(), u"12a"_s, 0, u"A"_s, u""_s };
        newRow("empty description")
            << h
            << QVariantList { u"ROSSI"_s, u""_s, u"2024-02-01"_s, QVariant(), 1, 0, u"A"_s, u""_s };
        newRow("description over 255") << h
                                       << QVariantList { u"ROSSI"_s, QString(256, u'd'),
                                              u"2024-02-01"_s, QVariant(), 1, 0, u"A"_s, u""_s };
        newRow("type over 1") << h
                              << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-01"_s, QVariant(), 1,
                                     0, u"AB"_s, u""_s };
        newRow("author over 15") << h
                                 << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-01"_s, QVariant(),
                                        1, 0, u"A"_s, QString(16, u'a') };
        newRow("null tokens") << h
                              << QVariantList { u"ROSSI"_s, u"d"_s, u"2024-02-01"_s, QVariant(),
                                     QVariant(), 0, u"A"_s, u""_s };
    }
}

void TestSchema::engineRefusesBadRows()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    auto db = app.open();
    QVERIFY(
        db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
                 "TokenMinus, Tipo, Autore) "
                 "VALUES ('rossi', 'ok', '2024-02-29', '10:00:00', '10:06:00', 3, 0, '', '')"_s));
    QString error;
    QVERIFY2(!db->exec(sql, values, &error), "the engine accepted a bad row");
}

void TestSchema::codeChangeCascades()
{
    QFETCH(QString, engine);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    app.addMovement(u"ROSSI"_s, u"2024-01-05"_s, 10, 0);
    app.addMovement(u"ROSSI"_s, u"2024-01-06"_s, 0, 3);
    app.exec(u"UPDATE Customers SET Codice = 'RM' WHERE Codice = 'ROSSI'"_s);
    auto db = app.open();
    Statement q = db->select(u"SELECT count(*) FROM History WHERE RifCliente = 'RM'"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

void TestSchema::customerWithMovementsCannotBeDeleted()
{
    QFETCH(QString, engine);
    TestApp app;
    app.createLedger(engine);
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    app.addCustomer(u"VERDI"_s, u"Verdi"_s);
    app.addMovement(u"ROSSI"_s, u"2024-01-05"_s, 10, 0);
    auto db = app.open();
    QVERIFY(!db->exec(u"DELETE FROM Customers WHERE Codice = 'ROSSI'"_s));
    QVERIFY(db->exec(u"DELETE FROM Customers WHERE Codice = 'VERDI'"_s));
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
    auto db = Database::createFile(app.path(u"t.mdb"_s));
    QVERIFY(db->exec(u"CREATE TABLE T (Indice INTEGER PRIMARY KEY, F "_s + declared + u")"_s));
    const FieldInfo f = Schema::field(*db, u"T"_s, u"F"_s);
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
          u"Codice CHARACTER(7) NOT NULL, ClienteAttivo BOOLEAN, RiepilogoGettoni BIGINT"_s;
    const QString h
        = "Indice INTEGER PRIMARY KEY, RifCliente TEXT(7) NOT NULL, Descrizione TEXT(255), "
          "Data DATE, Dalle TIME, Alle TIME, TokenPlus INT, TokenMinus INT, Tipo CHAR(1), "
          u"Autore NVARCHAR(15), NumeroRapportino INT"_s;
    QTest::newRow("other spellings, complete") << c << h << true;
    QTest::newRow("Customers without its name")
        << QString(c).replace(u"RagioneSociale"_s, u"Nome"_s) << h << false;
    QTest::newRow("History without Autore")
        << c << QString(h).replace(u"Autore"_s, u"Scrittore"_s) << false;
    QTest::newRow("no History") << c << QString() << false;
}

void TestSchema::missingFieldIsAWrongDatabase()
{
    QFETCH(QString, customers);
    QFETCH(QString, history);
    QFETCH(bool, accepted);
    TestApp app;
    const QString path = app.path(u"other.mdb"_s);
    {
        auto db = Database::createFile(path);
        QVERIFY(db->exec(u"CREATE TABLE Customers ("_s + customers + u")"_s));
        if (!history.isEmpty())
            QVERIFY(db->exec(u"CREATE TABLE History ("_s + history + u")"_s));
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
    const QString old = app.path(u"old.mdb"_s);
    const QString target = app.path(u"ledger.mdb"_s);
    {
        auto db = Database::createFile(old);
        QVERIFY(db->exec(u"PRAGMA journal_mode = DELETE"_s));
        QVERIFY(db->exec(u"PRAGMA synchronous = OFF"_s));
        QVERIFY(db->exec(u"PRAGMA cache_size = 1"_s));
        QVERIFY(db->exec(u"CREATE TABLE Other (x)"_s));
        for (int i = 0; i < 200; ++i)
            QVERIFY(
                db->exec(u"INSERT INTO Other VALUES (?)"_s, { QString(500, QChar('a' + i % 26)) }));
        QVERIFY(db->exec(u"BEGIN"_s));
        QVERIFY(db->exec(u"UPDATE Other SET x = 'changed'"_s));
        // The moment of the crash: a ledger and its hot journal.
        QVERIFY(QFile::exists(old + u"-journal"_s));
        QVERIFY(QFile::copy(old, target));
        QVERIFY(QFile::copy(old + u"-journal"_s, target + u"-journal"_s));
        QVERIFY(db->exec(u"ROLLBACK"_s));
    }
    const WriteResult made = Schema::createDatabaseFile(target);
    QVERIFY2(made, qPrintable(made.text()));
    QVERIFY(!QFile::exists(target + u"-journal"_s));
    auto db = Database::open(target);
    QVERIFY(db);
    Statement q = db->select(u"PRAGMA integrity_check"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"ok"_s);
    QCOMPARE(Schema::tableNames(*db), (QStringList { u"Customers"_s, u"History"_s }));
}

void TestSchema::interruptedCreationsAreCleanedUp()
{
    TestApp app;
    const QStringList leftovers = { u".ledger.mdb.0badf00d.part"_s,
        u".ledger.mdb.0badf00d.part-journal"_s, u".ledger.mdb.12345678.part-wal"_s };
    // Left by runs killed a while ago; one being made this very moment stays.
    for (const QString &name : leftovers) {
        writeFile(app.path(name), "half a database");
        QFile file(app.path(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    writeFile(app.path(u".ledger.mdb.0000beef.part"_s), "being written now");
    writeFile(app.path(u".ledger.mdb.notes"_s), "keep me"); // not ours
    QVERIFY(Schema::createDatabaseFile(app.path(u"ledger.mdb"_s)));
    for (const QString &name : leftovers)
        QVERIFY2(!QFile::exists(app.path(name)), qPrintable(name));
    QVERIFY(QFile::exists(app.path(u".ledger.mdb.notes"_s)));
    QCOMPARE(QDir(app.dir()).entryList({ u".ledger.mdb.*"_s }, QDir::Files | QDir::Hidden),
        (QStringList { u".ledger.mdb.0000beef.part"_s, u".ledger.mdb.notes"_s }));
}

void TestSchema::failedCreationNamesTheReason()
{
    TestApp app;
    const QString folder = app.path(u"locked"_s);
    QVERIFY(QDir().mkpath(folder));
    if (QProcess::execute(u"chattr"_s, { u"+i"_s, folder }) != 0)
        QSKIP("this file system cannot make a folder unchangeable");
    const WriteResult made = Schema::createDatabaseFile(folder + u"/ledger.mdb"_s);
    QProcess::execute(u"chattr"_s, { u"-i"_s, folder });
    QVERIFY(!made);
    const QString error = made.text();
    QVERIFY2(
        error.startsWith(QDir::toNativeSeparators(folder + u"/ledger.mdb"_s)), qPrintable(error));
    QVERIFY2(error.contains(u"unable to open"_s, Qt::CaseInsensitive)
            || error.contains(u"permission"_s, Qt::CaseInsensitive)
            || error.contains(u"read-only"_s, Qt::CaseInsensitive)
            || error.contains(u"not permitted"_s, Qt::CaseInsensitive),
        qPrintable(error));
    QVERIFY(QDir(folder).isEmpty());
}

// The server's statement index and its figures on dates as text: made with a
// new ledger, and given at open to one made before them or left with a build
// that never finished; neither shows in the layout.
void TestSchema::serverLedgerGetsTheStatementPaths()
{
    TestApp app;
    app.createLedger(u"server"_s);
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    app.addMovement(u"ROSSI"_s, u"2024-01-05"_s, 10, 0);
    auto db = app.open();
    auto paths = [&] {
        Statement q = db->select(
            u"SELECT (SELECT string_agg(CAST(x.indisvalid AS TEXT) || ' ' || "
            "pg_get_indexdef(x.indexrelid), ';') FROM pg_index x JOIN pg_class i ON i.oid = "
            "x.indexrelid WHERE i.relname = 'History_EstrattoConto'), (SELECT count(*) FROM "
            "pg_statistic_ext WHERE stxname = 'History_DataComeTesto')"_s);
        return q.next() ? q.string(0) + u" | "_s + q.string(1) : q.error();
    };
    const QString made = paths();
    QVERIFY2(made.startsWith(u"true CREATE INDEX \"History_EstrattoConto\" ON public.\"History\" "
                             "USING btree (\"RifCliente\", \"Data\", \"Dalle\" NULLS FIRST, "
                             "\"Indice\") INCLUDE (\"TokenPlus\", \"TokenMinus\") | "_s),
        qPrintable(made));
    QVERIFY2(made.endsWith(u" | 1"_s), qPrintable(made));

    auto names = [&] {
        QStringList n;
        for (const IndexInfo &i : Schema::indexes(*db, u"History"_s))
            n << i.name;
        return n;
    };
    QCOMPARE(names(),
        (QStringList { u"ChiavePrimaria"_s, u"ChiaveSuRifCli"_s, u"NumeroRapportino  "_s }));

    // A ledger made before them.
    QVERIFY(db->exec(u"DROP INDEX \"History_EstrattoConto\""_s));
    QVERIFY(db->exec(u"DROP STATISTICS \"History_DataComeTesto\""_s));
    QVERIFY(paths().endsWith(u" | 0"_s));
    QCOMPARE(DatabaseCheck::run(app.ctx().NomeDatabase()).result, DatabaseCheck::Result::Ready);
    QCOMPARE(paths(), made);

    // A build left unfinished leaves an index the server does not use.
    if (!db->exec(u"UPDATE pg_index SET indisvalid = false WHERE indexrelid = "
                  "'\"History_EstrattoConto\"'::regclass"_s))
        QSKIP("the test cluster's user cannot mark an index unfinished");
    QVERIFY(paths().startsWith(u"false "_s));
    QCOMPARE(DatabaseCheck::run(app.ctx().NomeDatabase()).result, DatabaseCheck::Result::Ready);
    QCOMPARE(paths(), made);
    QCOMPARE(names(),
        (QStringList { u"ChiavePrimaria"_s, u"ChiaveSuRifCli"_s, u"NumeroRapportino  "_s }));
}

// A file's list index carries the tokens: made so with a new file, made again
// so at open in a file of an earlier version, added to one without it; it is
// no part of the layout.
void TestSchema::fileLedgerGetsTheListIndexWithTheTokens()
{
    TestApp app;
    app.createLedger(u"file"_s);
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    app.addMovement(u"ROSSI"_s, u"2024-01-05"_s, 10, 0);
    const QString path = app.ctx().NomeDatabase();
    auto columns = [&] {
        auto db = Database::open(path);
        QStringList names;
        Statement q = db->select(
            u"SELECT name FROM pragma_index_info('History_ElencoMovimenti') ORDER BY seqno"_s);
        while (q.next())
            names << q.value(0).toString();
        return names.join(u',');
    };
    const QString wanted = u"RifCliente,Data,Dalle,Indice,TokenPlus,TokenMinus"_s;
    QCOMPARE(columns(), wanted);
    const QStringList earlier = { u"CREATE INDEX History_ElencoMovimenti ON History (RifCliente, "
                                  "Data, Dalle)"_s,
        QString() };
    for (const QString &made : earlier) {
        app.exec(u"DROP INDEX History_ElencoMovimenti"_s);
        if (!made.isEmpty())
            app.exec(made);
        QCOMPARE(DatabaseCheck::run(path).result, DatabaseCheck::Result::Ready);
        QCOMPARE(columns(), wanted);
    }
    auto db = Database::open(path);
    QStringList names;
    for (const IndexInfo &i : Schema::indexes(*db, u"History"_s))
        names << i.name;
    QCOMPARE(
        names, (QStringList { u"ChiavePrimaria"_s, u"ChiaveSuRifCli"_s, u"NumeroRapportino  "_s }));
}

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
