#include "TestFixture.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QSqlQuery>
#include <QTest>

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void newDatabaseHasTheLayout();
    void engineRefusesBadRows_data();
    void engineRefusesBadRows();
    void codeChangeCascades();
    void customerWithMovementsCannotBeDeleted();
};

void TestSchema::newDatabaseHasTheLayout()
{
    TestApp app;
    app.createDatabase();
    auto db = app.open();
    QCOMPARE(Schema::tableNames(*db), (QStringList{"Customers", "History"}));

    struct F { const char *name; int type; bool required; int size; };
    const QList<F> customers = {{"Indice", 4, false, 0}, {"RagioneSociale", 10, true, 40},
                                {"Codice", 10, true, 7}, {"ClienteAttivo", 1, false, 0},
                                {"RiepilogoGettoni", 4, false, 0}};
    const QList<F> history = {{"Indice", 4, false, 0},    {"RifCliente", 10, true, 7},
                              {"Descrizione", 10, true, 255}, {"Data", 8, true, 0},
                              {"Dalle", 8, false, 0},     {"Alle", 8, false, 0},
                              {"TokenPlus", 4, true, 0},  {"TokenMinus", 4, true, 0},
                              {"Tipo", 10, false, 1},     {"Autore", 10, false, 15},
                              {"NumeroRapportino", 4, false, 0}};
    for (const auto &[table, expected] : {std::pair{QStringLiteral("Customers"), customers},
                                          std::pair{QStringLiteral("History"), history}}) {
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
    QCOMPARE(names("Customers"), (QStringList{"ChiavePrimaria/P/U", "ChiaveSuCodice/U"}));
    QCOMPARE(names("History"), (QStringList{"ChiavePrimaria/P/U", "ChiaveSuRifCli", "NumeroRapportino  "}));
    QVERIFY(Schema::CreaRelazione(*db));
}

void TestSchema::engineRefusesBadRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    const QString c = "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)";
    const QString h = "INSERT INTO History (RifCliente, Descrizione, Data, Dalle, TokenPlus, TokenMinus, Tipo, Autore) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    QTest::newRow("duplicate code, other case") << c << QVariantList{"Altro", "rossi", 1};
    QTest::newRow("name over 40") << c << QVariantList{QString(41, 'x'), "NEW", 1};
    QTest::newRow("code over 7") << c << QVariantList{"Nome", "12345678", 1};
    QTest::newRow("empty name") << c << QVariantList{"", "NEW", 1};
    QTest::newRow("empty code") << c << QVariantList{"Nome", "", 1};
    QTest::newRow("null name") << c << QVariantList{QVariant(), "NEW", 1};
    QTest::newRow("boolean 2") << c << QVariantList{"Nome", "NEW", 2};
    QTest::newRow("unknown customer") << h << QVariantList{"NOBODY", "d", "2024-01-05", QVariant(), 1, 0, "A", ""};
    QTest::newRow("letters in date") << h << QVariantList{"ROSSI", "d", "abc", QVariant(), 1, 0, "A", ""};
    QTest::newRow("31 february") << h << QVariantList{"ROSSI", "d", "2024-02-31", QVariant(), 1, 0, "A", ""};
    QTest::newRow("bad time") << h << QVariantList{"ROSSI", "d", "2024-02-01", "25:00:00", 1, 0, "A", ""};
    QTest::newRow("letters in number") << h << QVariantList{"ROSSI", "d", "2024-02-01", QVariant(), "12a", 0, "A", ""};
    QTest::newRow("empty description") << h << QVariantList{"ROSSI", "", "2024-02-01", QVariant(), 1, 0, "A", ""};
    QTest::newRow("description over 255") << h << QVariantList{"ROSSI", QString(256, 'd'), "2024-02-01", QVariant(), 1, 0, "A", ""};
    QTest::newRow("type over 1") << h << QVariantList{"ROSSI", "d", "2024-02-01", QVariant(), 1, 0, "AB", ""};
    QTest::newRow("author over 15") << h << QVariantList{"ROSSI", "d", "2024-02-01", QVariant(), 1, 0, "A", QString(16, 'a')};
    QTest::newRow("null tokens") << h << QVariantList{"ROSSI", "d", "2024-02-01", QVariant(), QVariant(), 0, "A", ""};
}

void TestSchema::engineRefusesBadRows()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    TestApp app;
    app.createDatabase();
    app.addCustomer("ROSSI", "Rossi Mario");
    auto db = app.open();
    QVERIFY(db->exec("INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, TokenMinus, Tipo, Autore) "
                     "VALUES ('rossi', 'ok', '2024-02-29', '10:00:00', '10:06:00', 3, 0, '', '')"));
    QString error;
    QVERIFY2(!db->exec(sql, values, &error), "the engine accepted a bad row");
}

void TestSchema::codeChangeCascades()
{
    TestApp app;
    app.createDatabase();
    app.addCustomer("ROSSI", "Rossi Mario");
    app.addMovement("ROSSI", "2024-01-05", 10, 0);
    app.addMovement("ROSSI", "2024-01-06", 0, 3);
    app.exec("UPDATE Customers SET Codice = 'RM' WHERE Codice = 'ROSSI'");
    auto db = app.open();
    QSqlQuery q = db->select("SELECT count(*) FROM History WHERE RifCliente = 'RM'");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

void TestSchema::customerWithMovementsCannotBeDeleted()
{
    TestApp app;
    app.createDatabase();
    app.addCustomer("ROSSI", "Rossi Mario");
    app.addCustomer("VERDI", "Verdi");
    app.addMovement("ROSSI", "2024-01-05", 10, 0);
    auto db = app.open();
    QVERIFY(!db->exec("DELETE FROM Customers WHERE Codice = 'ROSSI'"));
    QVERIFY(db->exec("DELETE FROM Customers WHERE Codice = 'VERDI'"));
}

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
