// SPDX-License-Identifier: GPL-3.0-or-later
// File > Move the ledger to a server, through the main window: the connection
// window's fields, the progress, the refused rows' window, the question and
// the current ledger; what the server holds afterwards, field by field; what
// a cancel, a refusal or a database already in use leaves behind (nothing).
// And corvan-bench generate, which must never drop another program's tables.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "core/LedgerName.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "data/LedgerSettings.h"
#include "data/Schema.h"
#include "import/RefusedRowsWindow.h"
#include "shell/frmCorvan.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every field of every row of `table`, in Indice order, as texts.
QStringList rowsOf(const QString &ledger, const QString &table)
{
    auto db = Database::open(ledger);
    if (!db)
        return { QStringLiteral("cannot open ") + ledger };
    const QString fields = table == QLatin1String("Customers")
        ? QStringLiteral("Indice, RagioneSociale, Codice, ClienteAttivo, RiepilogoGettoni")
        : QStringLiteral("Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
                         "TokenMinus, Tipo, Autore, NumeroRapportino");
    Statement q
        = db->select(QStringLiteral("SELECT %1 FROM %2 ORDER BY Indice").arg(fields, table));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.columnCount(); ++i)
            values << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    if (!q.ok())
        rows << q.error();
    return rows;
}

// Every row of any table (or what went wrong), as texts.
QStringList allRows(const QString &uri, const QString &table)
{
    auto db = Database::open(uri);
    if (!db)
        return { QStringLiteral("cannot open") };
    Statement q = db->select(QStringLiteral("SELECT * FROM %1").arg(Database::quoted(table)));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.columnCount(); ++i)
            values << q.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    if (!q.ok())
        rows << QStringLiteral("no such table");
    return rows;
}

QStringList tablesOf(const QString &uri)
{
    auto db = Database::open(uri);
    return db ? Schema::tableNames(*db) : QStringList { QStringLiteral("cannot open") };
}

} // namespace

class TestServerMove : public QObject {
    Q_OBJECT

private:
    // A file ledger made current and an empty database on the test cluster
    // (its URI in m_server), the main window started on the file.
    void setUp(TestApp &app);
    // File > Move the ledger to a server, with the server's fields typed
    // into the connection window.
    void chooseMove(frmCorvan &w);

    QString m_file;
    QString m_server;

private slots:
    void movedThroughTheWindow_data();
    void movedThroughTheWindow();
    void refusedRowsListedBeforeWriting_data();
    void refusedRowsListedBeforeWriting();
    void cancelLeavesTheServerEmpty_data();
    void cancelLeavesTheServerEmpty();
    void databaseInUseRefused_data();
    void databaseInUseRefused();
    void serverLedgerIsNotMoved_data();
    void serverLedgerIsNotMoved();
    void benchGenerateKeepsForeignTables_data();
    void benchGenerateKeepsForeignTables();
};

void TestServerMove::setUp(TestApp &app)
{
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    m_server = app.createServerLedger();
    {
        auto db = app.open();
        QVERIFY(db->exec(u"DROP TABLE History"_s));
        QVERIFY(db->exec(u"DROP TABLE Customers"_s));
    }
    m_file = app.createDatabase(u"hotline.mdb"_s);
}

void TestServerMove::chooseMove(frmCorvan &w)
{
    const LedgerName::ServerAddress at = LedgerName::ServerAddress::fromUri(m_server);
    QVERIFY_MODAL(
        u"ServerLedgerWindow"_s, [&] { QVERIFY(triggerAction(w, "mnuMoveToServer")); },
        [&](QWidget *shown) {
            auto box = [&](const char *name) {
                return shown->findChild<QLineEdit *>(QString::fromUtf8(name));
            };
            QVERIFY(box("txtHost") && box("txtDatabase"));
            box("txtHost")->setText(at.host);
            box("txtPort")->setText(QString::number(at.port));
            box("txtDatabase")->clear();
            QTest::keyClicks(box("txtDatabase"), at.database);
            box("txtUser")->setText(at.user);
            shown->findChild<QPushButton *>(u"cmdConnect"_s)->click();
        });
}

void TestServerMove::movedThroughTheWindow_data()
{
    QTest::addColumn<bool>("useServer");
    QTest::newRow("then used") << true;
    QTest::newRow("file kept in use") << false;
}

// The main path: every field of every row arrives as the file holds it (texts
// with tabs, line ends, backslashes and accents, empty fields, times, yes/no),
// with its Indice; new rows on the server follow the moved ones (and the keys
// the file once gave); the balance levels come along; the question decides
// which ledger is current.
void TestServerMove::movedThroughTheWindow()
{
    QFETCH(bool, useServer);
    TestApp app;
    setUp(app);
    {
        auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi S.r.l."_s);
        app.addCustomer(u"cantù"_s, u"Cantù & C.\tvia Roma"_s, false);
        app.addCustomer(u"NULLO"_s, u"Senza stato"_s);
        app.addCustomer(u"GONE"_s, u"Deleted later"_s);
        app.exec(u"UPDATE Customers SET RiepilogoGettoni = 7 WHERE Codice = 'ROSSI'"_s);
        app.exec(u"UPDATE Customers SET ClienteAttivo = NULL WHERE Codice = 'NULLO'"_s);
        app.addMovement(u"ROSSI"_s, u"2024-01-31"_s, 10, 0, u"A"_s, u"Acquisto\r\ndi 10 gettoni"_s);
        app.addMovement(
            u"rossi"_s, u"2024-02-01"_s, 0, 3, u"T"_s, u"C:\\percorso\\file\tcon tab"_s);
        app.exec(u"INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
                 "TokenMinus, Tipo, Autore, NumeroRapportino) VALUES ('CANTù', 'Perù caffè', "
                 "'2023-12-31', '09:00:00', '09:07:59', 0, 2, NULL, 'Anna', 42)"_s);
        // Empty texts stay empty, apart from the missing ones.
        app.exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
                 "Tipo, Autore) VALUES ('cantù', 'vuoti', '2024-03-02', 5, 0, '', '')"_s);
        app.addMovement(u"GONE"_s, u"2024-03-01"_s, 1, 0);
    }
    {
        // The last customer and movement are deleted: their keys are not given again.
        auto db = app.open();
        QVERIFY(db->exec(u"DELETE FROM History WHERE RifCliente = 'GONE'"_s));
        QVERIFY(db->exec(u"DELETE FROM Customers WHERE Codice = 'GONE'"_s));
        QVERIFY(LedgerSettings::setBalanceLevels(*db, { 9, 2 }));
        // Phone numbers, one of them a switchboard two customers share.
        QVERIFY(CustomerPhones::setNumbers(*db, u"ROSSI"_s,
            { { u"02 1234 5678"_s, u"390212345678"_s },
                { u"+41 44 123 45 67"_s, u"41441234567"_s } }));
        QVERIFY(CustomerPhones::setNumbers(
            *db, u"cantù"_s, { { u"tel:+39-02-1234-5678"_s, u"390212345678"_s } }));
    }
    const QStringList customers = rowsOf(m_file, u"Customers"_s);
    const QStringList movements = rowsOf(m_file, u"History"_s);
    QCOMPARE(customers.size(), 3);
    QCOMPARE(movements.size(), 4);

    frmCorvan w(app.ctx());
    w.start();
    app.ctx().setNomeDatabase(m_file);
    app.messages->clear();
    app.messages->answers.enqueue(useServer ? MsgAnswer::Yes : MsgAnswer::No);
    chooseMove(w);

    // The progress window came and went; the question was the one message.
    QCOMPARE(app.progress->starts, QList<QString> { app.ctx().Testo(621) });
    QCOMPARE(app.progress->open, 0);
    QVERIFY(!app.progress->steps.isEmpty());
    QCOMPARE(app.progress->steps.last().value, app.progress->steps.last().maximum);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        app.ctx().Testo(624).arg(
            LedgerName::shown(LedgerName::ServerAddress::fromUri(m_server).uri()), u"3"_s, u"4"_s,
            m_file));
    QCOMPARE(app.messages->last().buttons, MsgButtons::YesNo);

    QCOMPARE(rowsOf(m_server, u"Customers"_s), customers);
    QCOMPARE(rowsOf(m_server, u"History"_s), movements);
    QCOMPARE(rowsOf(m_file, u"History"_s), movements); // the file is only read
    QCOMPARE(LedgerSettings::balanceLevels(m_server), (BalanceLevels { 9, 2 }));
    {
        // The phone numbers came along, each with its customer.
        auto server = Database::open(m_server);
        QVERIFY(server);
        QCOMPARE(CustomerPhones::numbersOf(*server, u"rossi"_s),
            (QList<CustomerPhones::Number> { { u"02 1234 5678"_s, u"390212345678"_s },
                { u"+41 44 123 45 67"_s, u"41441234567"_s } }));
        QStringList owners;
        for (const CustomerPhones::Owner &o :
            CustomerPhones::findByNumber(*server, u"390212345678"_s))
            owners << o.code;
        QCOMPARE(owners, (QStringList { u"cantù"_s, u"ROSSI"_s }));
    }

    QString ini;
    ConfigFile::readFirstLine(app.dir(), u"database.ini"_s, &ini);
    if (useServer) {
        QVERIFY(LedgerName::isServer(app.ctx().NomeDatabase()));
        QCOMPARE(LedgerName::ServerAddress::fromUri(app.ctx().NomeDatabase()).database,
            LedgerName::ServerAddress::fromUri(m_server).database);
        QCOMPARE(ini, app.ctx().NomeDatabase());
    } else {
        QCOMPARE(app.ctx().NomeDatabase(), m_file);
        QVERIFY(!LedgerName::isServer(ini));
    }

    auto db = Database::open(m_server);
    QVERIFY(db);
    // The server has its figures on the moved rows at once: its plans rest on them.
    Statement figures = db->select(u"SELECT (SELECT reltuples FROM pg_class WHERE relname = "
                                   "'Customers'), (SELECT reltuples FROM pg_class WHERE relname = "
                                   "'History')"_s);
    QVERIFY(figures.next());
    QCOMPARE(figures.value(0).toDouble(), 3.0);
    QCOMPARE(figures.value(1).toDouble(), 4.0);
    figures.finish();

    // New rows on the server take keys after every key the file gave.
    QVERIFY(db->exec(u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('Nuovo', 'NEW')"_s));
    QVERIFY(db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus) "
                     "VALUES ('new', 'primo', '2024-04-01', 1, 0)"_s));
    Statement keys = db->select(u"SELECT (SELECT Indice FROM Customers WHERE Codice = 'NEW'), "
                                "(SELECT Indice FROM History WHERE Descrizione = 'primo')"_s);
    QVERIFY(keys.next());
    QCOMPARE(keys.int64(0), qint64(5)); // 4 was the deleted customer's
    QCOMPARE(keys.int64(1), qint64(6)); // 5 was the deleted movement's
}

void TestServerMove::refusedRowsListedBeforeWriting_data()
{
    QTest::addColumn<bool>("leaveOut");
    QTest::newRow("cancelled") << false;
    QTest::newRow("moved without them") << true;
}

// Codes the file tells apart but the server's collation holds equal, a
// movement of a customer that is not there, a text that is no UTF-8: listed
// in the refused rows' window while the server database is still empty;
// Cancel leaves it so, the other button moves the rest.
void TestServerMove::refusedRowsListedBeforeWriting()
{
    QFETCH(bool, leaveOut);
    TestApp app;
    setUp(app);
    {
        auto rows = app.rows();
        app.addCustomer(u"ÈA1"_s, u"Prima"_s);
        app.addCustomer(u"èa1"_s, u"Seconda"_s);
        app.addCustomer(u"B1"_s, u"Terza"_s);
        app.addMovement(u"ÈA1"_s, u"2024-01-02"_s, 5, 0); // 1
        app.addMovement(u"èa1"_s, u"2024-01-03"_s, 4, 0); // 2: its customer stays behind
        app.addMovement(u"B1"_s, u"2024-01-04"_s, 3, 0); // 3
        app.exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus, "
                 "Autore) VALUES ('B1', 'x', '2024-01-05', 1, 0, CAST(X'41FF' AS TEXT))"_s); // 4
    }
    {
        // A movement whose customer is missing: the file's relation switched off.
        auto db = app.open();
        QVERIFY(db->exec(u"PRAGMA foreign_keys = OFF"_s));
        QVERIFY(db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                         "TokenMinus) VALUES ('ZZ', 'orfano', '2024-01-06', 1, 0)"_s)); // 5
    }
    const QStringList expected = {
        u"Customers, Indice 2, èa1: "_s + app.ctx().Testo(524).arg(1),
        u"History, Indice 2, èa1: "_s + app.ctx().Testo(633),
        u"History, Indice 4, B1: "_s
            + app.ctx().Testo(523).arg(u"Autore"_s, u"A"_s + QChar(0xFFFD)),
        u"History, Indice 5, ZZ: "_s + app.ctx().Testo(525),
    };
    const QStringList customers = rowsOf(m_file, u"Customers"_s);
    const QStringList movements = rowsOf(m_file, u"History"_s);

    frmCorvan w(app.ctx());
    w.start();
    app.ctx().setNomeDatabase(m_file);
    app.messages->clear();
    app.messages->answers.enqueue(MsgAnswer::Yes);
    QStringList listed;
    QStringList tablesMeanwhile { u"not looked at"_s };
    QVERIFY_MODAL(
        u"RefusedRowsWindow"_s, [&] { chooseMove(w); },
        [&](QWidget *shown) {
            auto *window = qobject_cast<RefusedRowsWindow *>(shown);
            QVERIFY(window);
            tablesMeanwhile = tablesOf(m_server);
            for (int i = 0; i < window->lineCount(); ++i)
                listed << window->line(i);
            QCOMPARE(window->windowTitle(), app.ctx().Testo(628));
            QCOMPARE(window->lblRows->text(), app.ctx().Testo(629).arg(4));
            QCOMPARE(window->cmdConvert->text(), app.ctx().Testo(630));
            QCOMPARE(window->lstRows->model()->rowCount(), 4);
            (leaveOut ? window->cmdConvert : window->cmdCancel)->click();
        });
    QCOMPARE(listed, expected);
    QCOMPARE(tablesMeanwhile, QStringList());
    if (!leaveOut) {
        QCOMPARE(tablesOf(m_server), QStringList());
        QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
        QCOMPARE(app.ctx().NomeDatabase(), m_file);
        return;
    }
    QCOMPARE(app.messages->last().text.section(u' ', 0, 2),
        app.ctx().Testo(624).section(u' ', 0, 2)); // the question
    QCOMPARE(rowsOf(m_server, u"Customers"_s), (QStringList { customers[0], customers[2] }));
    QCOMPARE(rowsOf(m_server, u"History"_s), (QStringList { movements[0], movements[2] }));
    QVERIFY(LedgerName::isServer(app.ctx().NomeDatabase()));
}

void TestServerMove::cancelLeavesTheServerEmpty_data()
{
    // With 2 customers and 9000 movements the progress is told at the start
    // (1), after the customers are looked at (2), every 4096 movements looked
    // at and at their end (3-5), after the customers are written (6), every
    // 4096 movements written and at their end (7-9) and after the check (10).
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("at the start") << 1;
    QTest::newRow("while the file is looked at") << 4;
    QTest::newRow("in the middle of the movements' stream") << 7;
    QTest::newRow("after the check, before the commit") << 10;
}

void TestServerMove::cancelLeavesTheServerEmpty()
{
    QFETCH(int, cancelAt);
    TestApp app;
    setUp(app);
    {
        auto rows = app.rows();
        app.addCustomer(u"A1"_s, u"Primo"_s);
        app.addCustomer(u"B2"_s, u"Secondo"_s);
        app.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
                 "INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus) "
                 "SELECT CASE i % 2 WHEN 0 THEN 'A1' ELSE 'b2' END, 'chiamata ' || i, "
                 "'2024-05-06', i % 3, 1 FROM n"_s);
    }
    frmCorvan w(app.ctx());
    w.start();
    app.ctx().setNomeDatabase(m_file);
    app.messages->clear();
    app.progress->cancelAtStep = cancelAt;
    chooseMove(w);
    QCOMPARE(app.progress->steps.size(), qsizetype(cancelAt)); // it stopped there
    QCOMPARE(app.progress->open, 0);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(627));
    QCOMPARE(tablesOf(m_server), QStringList());
    QCOMPARE(app.ctx().NomeDatabase(), m_file);

    // The same move, not cancelled, goes through on the same database.
    app.progress->cancelAtStep = 0;
    app.progress->steps.clear();
    app.messages->answers.enqueue(MsgAnswer::No);
    chooseMove(w);
    QCOMPARE(app.progress->steps.size(), qsizetype(10));
    QCOMPARE(
        app.messages->last().text.section(u' ', 0, 2), app.ctx().Testo(624).section(u' ', 0, 2));
    QCOMPARE(rowsOf(m_server, u"History"_s), rowsOf(m_file, u"History"_s));
}

void TestServerMove::databaseInUseRefused_data()
{
    QTest::addColumn<QStringList>("made"); // statements run on the server database first
    QTest::addColumn<QStringList>("holds"); // the tables named in the refusal; none: moved
    QTest::newRow("another program's table") << QStringList {
        u"CREATE TABLE something_else (x integer)"_s, u"INSERT INTO something_else VALUES (1)"_s
    } << QStringList { u"something_else"_s };
    QTest::newRow("another program's Customers, empty")
        << QStringList { u"CREATE TABLE Customers (nome text)"_s }
        << QStringList { u"Customers"_s };
    QTest::newRow("a ledger with a customer") << QStringList { u"ledger"_s,
        u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('Già qui', 'QUI')"_s }
                                              << QStringList { u"Customers"_s, u"History"_s };
    QTest::newRow("an empty ledger") << QStringList { u"ledger"_s } << QStringList();
}

// A database that holds anything is refused, with what it holds, and left as
// it was; an empty ledger of the program's own takes the rows.
void TestServerMove::databaseInUseRefused()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, holds);
    TestApp app;
    setUp(app);
    {
        auto rows = app.rows();
        app.addCustomer(u"A1"_s, u"Primo"_s);
        app.addMovement(u"A1"_s, u"2024-01-02"_s, 5, 0);
    }
    {
        auto db = Database::open(m_server);
        QVERIFY(db);
        for (const QString &sql : made)
            QVERIFY2(sql == "ledger"_L1 ? Schema::createServerLedger(*db) : db->exec(sql),
                qPrintable(sql));
    }
    const QStringList before = tablesOf(m_server);
    const QStringList customersBefore = allRows(m_server, u"Customers"_s);
    const QStringList otherBefore = allRows(m_server, u"something_else"_s);

    frmCorvan w(app.ctx());
    w.start();
    app.ctx().setNomeDatabase(m_file);
    app.messages->clear();
    app.messages->answers.enqueue(MsgAnswer::No);
    chooseMove(w);
    QCOMPARE(app.messages->shown.size(), 1);
    if (holds.isEmpty()) {
        QCOMPARE(app.messages->last().text.section(u' ', 0, 2),
            app.ctx().Testo(624).section(u' ', 0, 2));
        QCOMPARE(rowsOf(m_server, u"History"_s), rowsOf(m_file, u"History"_s));
        return;
    }
    const QString shown = LedgerName::shown(LedgerName::ServerAddress::fromUri(m_server).uri());
    QCOMPARE(app.messages->last().text, app.ctx().Testo(623).arg(shown, holds.join(u", "_s)));
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(tablesOf(m_server), before);
    QCOMPARE(allRows(m_server, u"Customers"_s), customersBefore);
    QCOMPARE(allRows(m_server, u"something_else"_s), otherBefore);
    QCOMPARE(app.ctx().NomeDatabase(), m_file);
}

void TestServerMove::serverLedgerIsNotMoved_data()
{
    QTest::addColumn<QString>("current"); // "server" or "none"
    QTest::addColumn<int>("message");
    QTest::newRow("a server ledger in use") << "server" << 622;
    QTest::newRow("no ledger in use") << "none" << 17;
}

// Only a ledger file is moved: with a server ledger (or none) in use the
// menu item says so and asks for no server.
void TestServerMove::serverLedgerIsNotMoved()
{
    QFETCH(QString, current);
    QFETCH(int, message);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString uri = app.createServerLedger();
    frmCorvan w(app.ctx());
    w.start();
    app.ctx().setNomeDatabase(current == "server"_L1 ? uri : QString());
    app.messages->clear();
    const QString why = ModalDriver::drive(
        u"ServerLedgerWindow"_s, [&] { QVERIFY(triggerAction(w, "mnuMoveToServer")); },
        [](QWidget *) {}, 2000);
    QVERIFY2(why.contains(u"never showed"_s), qPrintable(why));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(message));
}

void TestServerMove::benchGenerateKeepsForeignTables_data()
{
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<bool>("refused");
    QTest::newRow("another program's Customers")
        << QStringList { u"CREATE TABLE Customers (nome text)"_s,
               u"INSERT INTO Customers VALUES ('da non perdere')"_s }
        << true;
    QTest::newRow("another program's table")
        << QStringList { u"CREATE TABLE something_else (x integer)"_s } << true;
    QTest::newRow("a ledger with rows") << QStringList { u"ledger"_s,
        u"INSERT INTO Customers (RagioneSociale, Codice) VALUES ('Già qui', 'QUI')"_s }
                                        << true;
    QTest::newRow("an empty ledger") << QStringList { u"ledger"_s } << false;
    QTest::newRow("an empty database") << QStringList() << false;
}

// corvan-bench generate makes a ledger in an empty database (or over an empty
// ledger of its own) and refuses any other, dropping nothing.
void TestServerMove::benchGenerateKeepsForeignTables()
{
    QFETCH(QStringList, made);
    QFETCH(bool, refused);
    TestApp app;
    setUp(app);
    {
        auto db = Database::open(m_server);
        QVERIFY(db);
        for (const QString &sql : made)
            QVERIFY2(sql == "ledger"_L1 ? Schema::createServerLedger(*db) : db->exec(sql),
                qPrintable(sql));
    }
    const QStringList before = tablesOf(m_server);
    const QStringList customersBefore = allRows(m_server, u"Customers"_s);
    QProcess bench;
    bench.start(QStringLiteral(CORVAN_BENCH),
        { u"generate"_s, u"--customers"_s, u"3"_s, u"--movements"_s, u"10"_s, u"--seed"_s, u"1"_s,
            m_server });
    QVERIFY(bench.waitForFinished(60000));
    const QString err = QString::fromUtf8(bench.readAllStandardError());
    if (refused) {
        QCOMPARE(bench.exitCode(), 1);
        QVERIFY2(err.contains(u"refused: the database"_s) && err.contains(u"not empty"_s),
            qPrintable(err));
        QCOMPARE(tablesOf(m_server), before);
        QCOMPARE(allRows(m_server, u"Customers"_s), customersBefore);
        return;
    }
    QVERIFY2(bench.exitCode() == 0, qPrintable(err));
    QCOMPARE(rowsOf(m_server, u"Customers"_s).size(), 3);
    QCOMPARE(rowsOf(m_server, u"History"_s).size(), 10);
}

QTEST_MAIN(TestServerMove)
#include "tst_servermove.moc"
