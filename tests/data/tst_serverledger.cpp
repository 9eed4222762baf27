// SPDX-License-Identifier: GPL-3.0-or-later
// A ledger on a PostgreSQL server (the test cluster CTest starts) against the
// same ledger in a file: the same answers, and what only several desks and a
// server bring: two desks on one record, saves at once, a server that cannot
// be reached or goes away.
#include "TestFixture.h"
#include "calldesk/CallRecorder.h"
#include "data/CustomerTotals.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/LedgerSettings.h"
#include "data/LookupSearch.h"
#include "data/PgEngine.h"
#include "data/RecordSource.h"
#include "data/SaldoCliente.h"
#include "data/SearchStatement.h"
#include "data/StatisticTotals.h"
#include "export/ArchiveExport.h"
#include "records/RecordTestUtil.h"
#include "records/frmArchivio.h"
#include "records/frmClienti.h"
#include "reports/BalanceRefresh.h"
#include "reports/LowBalanceList.h"
#include "ui/ServerRefusal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The same rows, in the same order, for both ledgers: codes in mixed case,
// movements naming them in other cases, texts with accents, quotes, "|" and
// line breaks, times and days on the edges.
void fill(TestApp &app)
{
    std::mt19937 rng(7);
    const QStringList names = { u"Rossi & Figli"_s, u"L'Òrto di Zoë"_s, u"Bianchi \"B\" srl"_s,
        u"Ünal Çelik"_s, u"Verdi|Neri"_s, u"ßtraße GmbH"_s, u"Àlfa"_s, u"zeta minuscola"_s };
    const QStringList texts = { u"Stampante ferma"_s, u"Rete lenta\r\nriavvio"_s,
        u"Ùltimo \"test\""_s, u"Posta | allegati"_s, u"Contratto rinnovato"_s, u"è tutto ok"_s };
    auto rows = app.rows();
    QStringList codes;
    for (int i = 0; i < 60; ++i) {
        const QString code = QStringLiteral("%1%2")
                                 .arg(i % 3 == 0 ? u"ab"_s : u"CD"_s)
                                 .arg(i, 3, 10, QLatin1Char('0'));
        codes << code;
        app.addCustomer(code, names.at(i % names.size()) + QString::number(i), i % 5 != 0);
    }
    for (int i = 0; i < 900; ++i) {
        QString code = codes.at(int(rng() % codes.size()));
        if (i % 4 == 0)
            code = code.toLower();
        else if (i % 4 == 1)
            code = code.toUpper();
        const QDate day = QDate(2023, 1, 1).addDays(int(rng() % 800));
        const int plus = i % 7 == 0 ? int(rng() % 50) : 0;
        const int minus = plus ? 0 : int(rng() % 9);
        app.exec(QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, "
                                "TokenPlus, TokenMinus, Tipo, Autore, NumeroRapportino) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { code, texts.at(i % texts.size()), day.toString(Qt::ISODate),
                i % 3 ? QVariant(QStringLiteral("09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')))
                      : QVariant(),
                i % 3 ? QVariant(QStringLiteral("10:00:05")) : QVariant(), plus, minus,
                plus ? QStringLiteral("A") : QStringLiteral("T"), QStringLiteral("Anna"),
                i % 11 == 0 ? QVariant(i) : QVariant() });
    }
}

// Movements of one customer and day, then rows rewritten after their entry:
// a server keeps the new versions elsewhere in its table, so its table is no
// longer read in the order of entry.
void rewriteSomeRows(TestApp &app)
{
    for (int i = 0; i < 8; ++i)
        app.exec(QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                                "TokenMinus) VALUES (?, ?, '2024-05-05', 0, ?)"),
            { i % 2 ? u"AB000"_s : u"ab000"_s, QStringLiteral("Stesso giorno %1").arg(i), i });
    app.exec(u"UPDATE History SET Descrizione = Descrizione || '.' WHERE Indice % 4 = 1"_s);
}

struct Answers {
    QList<std::optional<qint32>> balances;
    QStringList totals; // code, name and total of every customer, by total
    QStringList periodTotals;
    QList<QStringList> lookups;
    QList<qint64> searches; // records found by the customers' search
    QByteArray exported;
};

QStringList totalsText(TestApp &app)
{
    auto db = app.open();
    QList<StatisticRow> rows;
    if (!StatisticTotals::readByTotal(*db, &rows))
        return { u"failed"_s };
    QStringList out;
    for (const StatisticRow &r : rows)
        out << r.code + u'|' + r.name + u'|' + (r.total ? QString::number(*r.total) : u"-"_s);
    return out;
}

Answers ask(TestApp &app)
{
    Answers a;
    const QString name = app.ctx().NomeDatabase();
    for (const QString &code : { u"ab000"_s, u"AB000"_s, u"cd001"_s, u"CD059"_s, u"nobody"_s })
        a.balances << SaldoCliente(name, code);
    {
        auto db = app.open();
        if (CustomerTotals::write(*db, CustomerTotals::What::Balance)
            != CustomerTotals::Outcome::Written)
            return a;
    }
    a.totals = totalsText(app);
    {
        auto db = app.open();
        CustomerTotals::write(*db, CustomerTotals::What::Purchases,
            CustomerTotals::Period { QDate(2023, 6, 1), QDate(2024, 2, 29) });
    }
    a.periodTotals = totalsText(app);
    {
        auto db = app.open();
        const LookupQuery q { u"Customers"_s, { u"Codice"_s, u"RagioneSociale"_s }, {} };
        for (const QString &root :
            { u"ross"_s, u"ÒRTO"_s, u"zoë"_s, u"\"b\""_s, u"|neri"_s, u"AB0"_s, u"%"_s, u"_"_s }) {
            QStringList found;
            for (const QStringList &row : LookupSearch::run(*db, q, root).rows)
                found << row.join(u'|');
            found.sort();
            a.lookups << found;
        }
    }
    for (const QString &key :
        { u"ab*"_s, u"CD05?"_s, u"*figli*"_s, u"L'òrto*"_s, u"*ß*"_s, u"Ünal*"_s }) {
        RecordSource source;
        source.setDatabaseName(name);
        source.setRecordSource(u"Customers"_s);
        auto db = app.open();
        const FieldInfo field = Schema::field(*db, u"Customers"_s,
            key.startsWith(u"ab"_s) || key.startsWith(u"CD"_s) ? u"Codice"_s : u"RagioneSociale"_s);
        SearchCondition search;
        if (!BuildSearch({ { field, BoxKind::Plain, key } }, QLocale::c(), db->dialect(), &search)
            || !source.refresh(search)) {
            a.searches << -1;
            continue;
        }
        a.searches << source.recordCount();
    }
    ArchiveExport::Settings s;
    s.databasePath = name;
    s.outputPath = app.path(u"export.txt"_s);
    s.cutoff = QDate(2024, 1, 1);
    s.today = QDate(2026, 12, 13);
    s.regional = QLocale(QLocale::Italian, QLocale::Italy);
    s.carriedForward = u"Riporto"_s;
    if (ArchiveExport::run(s).status == ArchiveExport::Status::Done)
        a.exported = readFile(s.outputPath);
    return a;
}

// A TCP proxy to the test cluster, on a thread of its own, that can stop
// forwarding without closing anything: to a desk it is a network that no
// longer carries packets (what is sent is taken, nothing comes back).
class CuttableProxy {
public:
    explicit CuttableProxy(quint16 target) : m_target(target)
    {
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                QObject::connect(
                    m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CuttableProxy()
    {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    // Stops forwarding. So that a desk that waits for ever cannot hold the
    // test, every connection is closed after `giveUpMs` still cut.
    void cut(int giveUpMs = 20000)
    {
        m_cut = true;
        const int generation = ++m_cuts;
        QMetaObject::invokeMethod(m_server, [this, giveUpMs, generation] {
            QTimer::singleShot(giveUpMs, m_server, [this, generation] {
                if (!m_cut || generation != m_cuts)
                    return;
                for (QTcpSocket *s : m_server->findChildren<QTcpSocket *>())
                    s->abort();
            });
        });
    }
    // Forwards again, what waited first.
    void resume()
    {
        m_cut = false;
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                for (const auto &pump : std::as_const(m_pumps))
                    pump();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    void accept()
    {
        while (QTcpSocket *in = m_server->nextPendingConnection()) {
            in->setParent(m_server);
            auto *out = new QTcpSocket(m_server);
            QPointer<QTcpSocket> a(in), b(out);
            auto pump = [this, a, b] {
                if (m_cut || !a || !b || b->state() != QAbstractSocket::ConnectedState)
                    return;
                if (a->bytesAvailable())
                    b->write(a->readAll());
                if (b->bytesAvailable())
                    a->write(b->readAll());
            };
            QObject::connect(in, &QTcpSocket::readyRead, m_server, pump);
            QObject::connect(out, &QTcpSocket::readyRead, m_server, pump);
            QObject::connect(out, &QTcpSocket::connected, m_server, pump);
            QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
            QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
            m_pumps << pump;
            out->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    quint16 m_target;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_cut = false;
    std::atomic<int> m_cuts = 0;
    QList<std::function<void()>> m_pumps;
};

// The cluster's TCP port (its administrator connects through a socket file).
quint16 clusterPort()
{
    return quint16(TestApp::serverAdminUri().section(u"port="_s, 1).section(u'&', 0, 0).toUInt());
}

QString databaseOf(const QString &uri) { return uri.section(u'/', 3).section(u'?', 0, 0); }

// A role that logs in over TCP with a password, given `grants` (GRANT
// statements' "what ON which" parts) on the ledger `ledgerUri` and the
// role settings in `alter` ("SET statement_timeout = ...", "CONNECTION
// LIMIT 1"): its address for the ledger, through `port`.
QString roleFor(TestApp &app, const QString &ledgerUri, const QString &role,
    const QStringList &grants, const QStringList &alter = {}, quint16 port = clusterPort())
{
    {
        auto admin = Database::open(TestApp::serverAdminUri());
        if (!admin)
            qFatal("no administrator connection");
        admin->exec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname "
                                   "= '%1') THEN CREATE ROLE %1 LOGIN PASSWORD 'pw'; END IF; END$$")
                        .arg(role));
        admin->exec(QStringLiteral("ALTER ROLE %1 RESET ALL").arg(role));
        admin->exec(QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT -1").arg(role));
        for (const QString &a : alter)
            if (!admin->exec(QStringLiteral("ALTER ROLE %1 %2").arg(role, a)))
                qFatal("ALTER ROLE %s", qPrintable(admin->lastError()));
    }
    auto db = app.open();
    for (const QString &g : grants) {
        QString error;
        if (!db->exec(QStringLiteral("GRANT %1 TO %2").arg(g, role), {}, &error))
            qFatal("GRANT %s: %s", qPrintable(g), qPrintable(error));
    }
    Database::letGoOfAll();
    return QStringLiteral("postgresql://%1:pw@127.0.0.1:%2/%3")
        .arg(role)
        .arg(port)
        .arg(databaseOf(ledgerUri));
}

const QStringList kAllRights = { u"SELECT, INSERT, UPDATE, DELETE ON Customers, History"_s };

} // namespace

class TestServerLedger : public QObject {
    Q_OBJECT
private slots:
    void bothEnginesGiveTheSameAnswers();
    void bulkReadsGiveWhatPlainReadsGive();
    void twoDesksOnOneRecord();
    void callsSavedAtOnceAllArrive();
    void unreachableServers_data();
    void unreachableServers();
    void serverGoneWhileAWindowIsOpen();
    void emptyAndForeignServerDatabases();
    void warningLevelsAreKeptOnTheServer();
    void rowsLoadedWithTheirKeysComeFirst();
    void searchesFoldEveryLetterWhateverTheDatabaseLocale();
    void refusalsAreNamed_data();
    void refusalsAreNamed();
    void aCutNetworkIsSaidInSeconds();
    void aRoleThatMayOnlyRecordCalls();
    void tooManyConnections();
    void aStatementStoppedForItsTime();
};

void TestServerLedger::bothEnginesGiveTheSameAnswers()
{
    TestApp fileApp, serverApp;
    fileApp.createDatabase();
    serverApp.createServerLedger();
    fill(fileApp);
    fill(serverApp);
    rewriteSomeRows(fileApp);
    rewriteSomeRows(serverApp);
    {
        // What the export must put right: the server's table out of entry order.
        auto db = serverApp.open();
        Statement q = db->bulkRead(u"SELECT Indice FROM History"_s);
        qint64 last = 0;
        bool ordered = true;
        while (q.next()) {
            ordered = ordered && q.int64(0) > last;
            last = q.int64(0);
        }
        QVERIFY(q.ok());
        QVERIFY(!ordered);
    }
    const Answers file = ask(fileApp);
    const Answers server = ask(serverApp);

    QCOMPARE(file.balances.size(), 5);
    QVERIFY(file.balances.at(0).has_value());
    QCOMPARE(file.balances.at(0), file.balances.at(1)); // codes without regard to case
    QCOMPARE(server.balances, file.balances);
    QCOMPARE(file.totals.size(), 60);
    QCOMPARE(server.totals, file.totals);
    QCOMPARE(server.periodTotals, file.periodTotals);
    QVERIFY(file.totals != file.periodTotals);
    QCOMPARE(server.lookups, file.lookups);
    QVERIFY(!file.lookups.at(1).isEmpty()); // "ÒRTO" finds "L'Òrto" in any case
    QVERIFY(file.lookups.at(6).isEmpty()); // "%" is a character, not a wildcard
    QCOMPARE(server.searches, file.searches);
    QVERIFY(file.searches.at(0) > 0);
    QVERIFY(!file.exported.isEmpty());
    QCOMPARE(server.exported, file.exported);
}

void TestServerLedger::bulkReadsGiveWhatPlainReadsGive()
{
    TestApp app;
    app.createServerLedger();
    auto db = app.open();
    // Values COPY writes with escapes, next to plain ones.
    const QString sql = QStringLiteral(
        "SELECT n, t, b, d, x FROM (VALUES"
        " (1, 'plain', true, DATE '2024-02-29', decode('00ff5c09', 'hex')),"
        " (2, E'tab\\there\\nline\\rcr\\\\back', false, NULL, NULL),"
        " (3, '\\N', NULL, DATE '1999-12-31', decode('', 'hex')),"
        " (4, NULL, true, NULL, decode('0a0d', 'hex')),"
        " (5, 'àè€ \"q\" | x', false, NULL, NULL)) AS v(n, t, b, d, x) ORDER BY n");
    auto rowsOf = [](Statement &q) {
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row << q.value(c);
            rows << row;
        }
        return rows;
    };
    Statement plain = db->select(sql);
    const QList<QVariantList> expected = rowsOf(plain);
    QVERIFY2(plain.ok(), qPrintable(plain.error()));
    QCOMPARE(expected.size(), 5);
    QCOMPARE(expected.at(1).at(1).toString(), u"tab\there\nline\rcr\\back"_s);
    QVERIFY(expected.at(3).at(1).isNull());
    QCOMPARE(expected.at(2).at(1).toString(), u"\\N"_s);

    Statement bulk = db->bulkRead(sql);
    QCOMPARE(bulk.columnName(3), u"d"_s);
    QCOMPARE(rowsOf(bulk), expected);
    QVERIFY2(bulk.ok(), qPrintable(bulk.error()));

    // Another statement in the middle of the stream, then the rest of it.
    Statement first = db->bulkRead(sql);
    QVERIFY(first.next());
    Statement count = db->select(u"SELECT count(*) FROM Customers"_s);
    QVERIFY(count.next());
    QCOMPARE(count.int64(0), qint64(0));
    QList<QVariantList> rest = rowsOf(first);
    QCOMPARE(rest.size(), 4);
    QCOMPARE(rest, expected.mid(1));

    // Let go of after one row, the connection serves on; inside a
    // transaction too.
    {
        Statement stopped = db->bulkRead(u"SELECT g FROM generate_series(1, 200000) AS g"_s);
        QVERIFY(stopped.next());
        QCOMPARE(stopped.int64(0), qint64(1));
    }
    {
        Transaction t(*db, Transaction::Mode::Read);
        Statement inside = db->bulkRead(u"SELECT g FROM generate_series(1, 50000) AS g"_s);
        QVERIFY(inside.next());
        inside.finish();
        QVERIFY(t.commit());
    }
    Statement after = db->select(u"SELECT 42"_s);
    QVERIFY(after.next());
    QCOMPARE(after.int64(0), qint64(42));

    // A refused statement says why.
    Statement wrong = db->bulkRead(u"SELECT NoSuchColumn FROM History"_s);
    QVERIFY(!wrong.next());
    QVERIFY(!wrong.ok());
    QVERIFY(wrong.error().contains(u"nosuchcolumn"_s, Qt::CaseInsensitive));
}

void TestServerLedger::twoDesksOnOneRecord()
{
    TestApp app;
    app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    RecordSource deskA, deskB;
    for (RecordSource *desk : { &deskA, &deskB }) {
        desk->setDatabaseName(app.ctx().NomeDatabase());
        desk->setRecordSource(u"Customers"_s);
        QString error;
        QVERIFY2(desk->refresh(&error), qPrintable(error));
        QVERIFY(desk->moveFirst());
    }
    QVERIFY(deskB.save({ { u"RagioneSociale"_s, u"Rossi Maria"_s } }));
    // The same field changed meanwhile: nothing is written over the other desk's work.
    RecordSource::Clash clash = RecordSource::Clash::None;
    QVERIFY(!deskA.save({ { u"RagioneSociale"_s, u"Rossi M."_s } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Changed);
    // Another field merges.
    QVERIFY(deskA.reloadCurrent());
    QVERIFY(deskA.save({ { u"ClienteAttivo"_s, 0 } }, nullptr, &clash));
    auto db = app.open();
    Statement q = db->select(u"SELECT RagioneSociale, ClienteAttivo FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"Rossi Maria"_s);
    QCOMPARE(q.value(1).toInt(), 0);
    // Deleted on one desk, the other learns it.
    QVERIFY(deskB.deleteCurrent());
    QVERIFY(!deskA.save({ { u"RagioneSociale"_s, u"X"_s } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Deleted);
}

void TestServerLedger::callsSavedAtOnceAllArrive()
{
    TestApp app;
    const QString uri = app.createServerLedger();
    {
        auto rows = app.rows();
        for (int c = 0; c < 4; ++c)
            app.addCustomer(QStringLiteral("C%1").arg(c), QStringLiteral("Cliente %1").arg(c));
    }
    const int desks = 6, calls = 20;
    QAtomicInt failures = 0;
    QList<QThread *> threads;
    for (int d = 0; d < desks; ++d) {
        threads << QThread::create([&, d] {
            for (int i = 0; i < calls; ++i) {
                CallEntry e { QStringLiteral("c%1").arg((d + i) % 4),
                    QStringLiteral("call %1/%2").arg(d).arg(i), u"13/12/2026"_s, u"10:00"_s,
                    u"10:07"_s, u"2"_s, QStringLiteral("desk%1").arg(d) };
                if (!CallRecorder::save(e, uri, QLocale(QLocale::Italian, QLocale::Italy))
                         .written())
                    failures.fetchAndAddRelaxed(1);
            }
        });
        threads.last()->start();
    }
    for (QThread *t : threads) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    auto db = app.open();
    Statement q = db->select(
        u"SELECT count(*), count(DISTINCT Descrizione), sum(TokenMinus) FROM History"_s);
    QVERIFY(q.next());
    QCOMPARE(q.int64(0), qint64(desks * calls));
    QCOMPARE(q.int64(1), qint64(desks * calls));
    QCOMPARE(q.int64(2), qint64(desks * calls * 2));
    qint64 sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += *SaldoCliente(uri, QStringLiteral("C%1").arg(c));
    QCOMPARE(sum, -qint64(desks * calls * 2));
}

void TestServerLedger::unreachableServers_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("asksPassword");
    const QString admin = TestApp::serverAdminUri();
    QString port = admin.section(u"port="_s, 1).section(u'&', 0, 0);
    QTest::newRow("nothing listens") << "postgresql://corvan@127.0.0.1:1/postgres" << false;
    QTest::newRow("no such database") << TestApp::serverUri(u"corvan_no_such_database"_s) << false;
    // Over TCP every role needs its password.
    QTest::newRow("no password given")
        << QStringLiteral("postgresql://desk@127.0.0.1:%1/postgres").arg(port) << true;
    QTest::newRow("wrong password")
        << QStringLiteral("postgresql://desk:wrong@127.0.0.1:%1/postgres").arg(port) << false;
}

void TestServerLedger::unreachableServers()
{
    QFETCH(QString, uri);
    QFETCH(bool, asksPassword);
    {
        auto admin = Database::open(TestApp::serverAdminUri());
        QVERIFY(admin);
        admin->exec(u"DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'desk') "
                    "THEN CREATE ROLE desk LOGIN PASSWORD 'right'; END IF; END$$"_s);
    }
    const DatabaseCheck check = DatabaseCheck::run(uri);
    QCOMPARE(check.result, DatabaseCheck::Result::OpenFailed);
    QVERIFY2(!check.error.isEmpty(), "the server's reason is told");
    QCOMPARE(check.needsPassword, asksPassword);
    QVERIFY(!check.error.contains(u"wrong"_s)); // never the password
    if (asksPassword) {
        // Given once for the run, the same ledger opens.
        Database::rememberServerPassword(uri, u"right"_s);
        QString error;
        QVERIFY2(Database::open(uri, &error), qPrintable(error));
    }
}

void TestServerLedger::serverGoneWhileAWindowIsOpen()
{
    TestApp app;
    const QString uri = app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    auto w = rt::open<frmClienti>(app);
    rt::click(w.get(), "cmdRicerca"); // a search for every customer
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(w->boxText(1), u"Rossi Mario"_s);
    rt::type(w.get(), 1, u"Rossi Maria"_s);
    QCOMPARE(w->boxText(1), u"Rossi Maria"_s);
    QVERIFY(rt::button(w.get(), "cmdConferma")->isEnabled());
    // The server ends every session of the ledger: the window's own, and
    // those the program keeps ready between operations.
    {
        auto admin = Database::open(TestApp::serverAdminUri());
        QVERIFY(admin);
        QVERIFY(admin->exec(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                            "WHERE datname = ?"_s,
            { uri.section(u'/', 3).section(u'?', 0, 0) }));
    }
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    // The save could not reach the server: said so, and what was typed stays.
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(494));
    QCOMPARE(w->boxText(1), u"Rossi Maria"_s);
    // The next try connects again.
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    auto db = app.open();
    Statement q = db->select(u"SELECT RagioneSociale FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"Rossi Maria"_s);
}

void TestServerLedger::emptyAndForeignServerDatabases()
{
    TestApp app;
    const QString uri = app.createServerLedger();
    auto db = app.open();
    QVERIFY(db->exec(u"DROP TABLE History"_s));
    QVERIFY(db->exec(u"DROP TABLE Customers"_s));
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::EmptyServer);
    QVERIFY(db->exec(u"CREATE TABLE something_else (x integer)"_s));
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::WrongLayout);
    QVERIFY(db->exec(u"DROP TABLE something_else"_s));
    // The older layout is upgraded on a server too.
    QVERIFY(Schema::createServerLedger(*db));
    QVERIFY(db->exec(u"ALTER TABLE Customers DROP COLUMN ClienteAttivo"_s));
    QVERIFY(db->exec(u"ALTER TABLE Customers DROP COLUMN RiepilogoGettoni"_s));
    QVERIFY(db->exec(u"ALTER TABLE Customers ADD COLUMN Tipo VARCHAR(1)"_s));
    db.reset();
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::Upgraded);
    db = app.open();
    QVERIFY(Schema::hasFieldExactly(*db, u"Customers"_s, u"ClienteAttivo"_s));
    QVERIFY(!Schema::hasFieldExactly(*db, u"Customers"_s, u"Tipo"_s));
}

void TestServerLedger::warningLevelsAreKeptOnTheServer()
{
    TestApp app;
    const QString uri = app.createServerLedger();
    QCOMPARE(LedgerSettings::balanceLevels(uri).warning, 5); // none kept yet
    {
        auto db = app.open();
        QString error;
        QVERIFY2(LedgerSettings::setBalanceLevels(*db, { 12, -3 }, &error), qPrintable(error));
        QVERIFY2(LedgerSettings::setBalanceLevels(*db, { 10, -2 }, &error), qPrintable(error));
    }
    const BalanceLevels levels = LedgerSettings::balanceLevels(uri);
    QCOMPARE(levels.warning, 10);
    QCOMPARE(levels.stop, -2);
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::Ready);
}

QTEST_MAIN(TestServerLedger)
// A server ledger filled by a migration, with each row's own Indice: once the
// program has checked it, new rows follow the highest key, as in a file.
void TestServerLedger::rowsLoadedWithTheirKeysComeFirst()
{
    TestApp app;
    const QString uri = app.createServerLedger();
    app.exec(u"INSERT INTO Customers (Indice, RagioneSociale, Codice, ClienteAttivo) "
             "VALUES (500, 'Caricato', 'OLD', TRUE)"_s);
    app.exec(u"INSERT INTO History (Indice, RifCliente, Descrizione, Data, TokenPlus, TokenMinus) "
             "VALUES (9000, 'OLD', 'caricato', '2024-01-01', 5, 0)"_s);
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::Ready);
    QCOMPARE(DatabaseCheck::run(uri).result, DatabaseCheck::Result::Ready); // and again: no change
    app.addCustomer(u"NEW"_s, u"Nuovo"_s);
    app.addMovement(u"NEW"_s, u"2024-02-01"_s, 3, 0);
    auto db = app.open();
    Statement q = db->select(u"SELECT (SELECT Indice FROM Customers WHERE Codice = 'NEW'), "
                             "(SELECT max(Indice) FROM History)"_s);
    QVERIFY(q.next());
    QCOMPARE(q.int64(0), qint64(501));
    QCOMPARE(q.int64(1), qint64(9001));
}

// A database made with the plain "C" locale folds only the letters A-Z in
// its own comparisons: the searches still find accented letters in any case.
void TestServerLedger::searchesFoldEveryLetterWhateverTheDatabaseLocale()
{
    TestApp app;
    const QString uri = app.createServerLedger(u"C"_s);
    app.addCustomer(u"AB1"_s, u"Òrto botanico"_s);
    app.addCustomer(u"ab2"_s, u"òrto verde"_s);
    app.addCustomer(u"CD3"_s, u"Orto senza accento"_s);
    auto found = [&](const QString &fieldName, const QString &key) {
        RecordSource source;
        source.setDatabaseName(uri);
        source.setRecordSource(u"Customers"_s);
        auto db = app.open();
        SearchCondition search;
        if (!BuildSearch({ { Schema::field(*db, u"Customers"_s, fieldName), BoxKind::Plain, key } },
                QLocale::c(), db->dialect(), &search)
            || !source.refresh(search))
            return qint64(-1);
        return source.recordCount();
    };
    QCOMPARE(found(u"RagioneSociale"_s, u"òrto*"_s), qint64(2));
    QCOMPARE(found(u"RagioneSociale"_s, u"ÒRTO*"_s), qint64(2));
    QCOMPARE(found(u"RagioneSociale"_s, u"*ACCENTO"_s), qint64(1));
    QCOMPARE(found(u"Codice"_s, u"ab1"_s), qint64(1));
    QCOMPARE(found(u"Codice"_s, u"AB?"_s), qint64(2));
}

// What each refusal of a server is taken for and what the desk is told. A
// full disk cannot be made on the test cluster: its code is checked here.
void TestServerLedger::refusalsAreNamed_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<DbErrorKind>("kind");
    QTest::addColumn<int>("text");
    QTest::newRow("disk full") << "53100" << DbErrorKind::ServerFull << 601;
    QTest::newRow("out of memory") << "53200" << DbErrorKind::ServerFull << 601;
    QTest::newRow("too many connections") << "53300" << DbErrorKind::TooManyConnections << 602;
    QTest::newRow("no privilege") << "42501" << DbErrorKind::NoRights << 600;
    QTest::newRow("statement timeout") << "57014" << DbErrorKind::TimedOut << 603;
    QTest::newRow("connection failure") << "08006" << DbErrorKind::Unavailable << 494;
    QTest::newRow("server shut down") << "57P01" << DbErrorKind::Unavailable << 494;
    QTest::newRow("serialization") << "40001" << DbErrorKind::Busy << 401;
    QTest::newRow("deadlock") << "40P01" << DbErrorKind::Busy << 401;
    QTest::newRow("lock not available") << "55P03" << DbErrorKind::Busy << 401;
    QTest::newRow("read-only transaction") << "25006" << DbErrorKind::ReadOnly << 402;
    QTest::newRow("duplicate code") << "23505" << DbErrorKind::Other << 0;
    QTest::newRow("check violated") << "23514" << DbErrorKind::Other << 0;
    // A deletion names it (ServerRefusal::deleteMessage); a save has its own text.
    QTest::newRow("still referred to") << "23503" << DbErrorKind::StillReferred << 0;
}

void TestServerLedger::refusalsAreNamed()
{
    QFETCH(QString, state);
    QFETCH(DbErrorKind, kind);
    QFETCH(int, text);
    QCOMPARE(PgEngine::kindOfState(state.toLatin1().constData()), kind);
    QCOMPARE(ServerRefusal::textOf(kind), text);
    TestApp app;
    const QString save = ServerRefusal::saveMessage(app.ctx(), kind);
    if (text == 0) {
        QVERIFY(save.isEmpty());
        return;
    }
    QVERIFY(save.startsWith(app.ctx().Testo(text)));
    // A save always says that the typed values are kept.
    if (text >= 600)
        QVERIFY(save.endsWith(app.ctx().Testo(604)));
    // Both languages say it.
    app.ctx().setLinguaCorrente(1000);
    QVERIFY(!ServerRefusal::message(app.ctx(), kind).isEmpty());
    QVERIFY(ServerRefusal::message(app.ctx(), kind) != save);
}

// The network to the server stops carrying packets while a customer is
// being changed: the save says so within seconds, what was typed stays, and
// once the network is back the next save goes through.
void TestServerLedger::aCutNetworkIsSaidInSeconds()
{
    TestApp app;
    const QString ledger = app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    CuttableProxy proxy(clusterPort());
    app.ctx().setNomeDatabase(roleFor(app, ledger, u"corvan_desk"_s, kAllRights, {}, proxy.port()));
    auto w = rt::open<frmClienti>(app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(w->boxText(1), u"Rossi Mario"_s);
    rt::type(w.get(), 1, u"Rossi Maria"_s);
    app.messages->clear();
    proxy.cut();
    QElapsedTimer waited;
    waited.start();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(494));
    QCOMPARE(w->boxText(1), u"Rossi Maria"_s);
    QVERIFY(rt::button(w.get(), "cmdConferma")->isEnabled());
    // Still cut, the next try says so again in seconds (a new connection
    // that gets no answer).
    app.messages->clear();
    waited.restart();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(494));
    // The network is back: the next save connects again and goes through.
    proxy.resume();
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Nothing left unsaved: leaving the record asks nothing.
    app.messages->clear();
    rt::move(w.get(), NavigationBar::Move::First);
    QVERIFY(app.messages->shown.isEmpty());
    auto db = Database::open(ledger);
    Statement q = db->select(u"SELECT RagioneSociale FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"Rossi Maria"_s);
}

// A role that may only record calls (read the customers, read and add
// movements) records them at the call desk; elsewhere it is told plainly
// that it lacks the rights, and once given them it works.
void TestServerLedger::aRoleThatMayOnlyRecordCalls()
{
    TestApp app;
    const QString ledger = app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    const QString calls = roleFor(app, ledger, u"corvan_calls"_s,
        { u"SELECT ON Customers"_s, u"SELECT, INSERT ON History"_s });
    CallEntry e { u"rossi"_s, u"Stampante"_s, u"13/12/2026"_s, u"10:00"_s, u"10:07"_s, u"2"_s,
        u"Anna"_s };
    const CallSaveResult saved
        = CallRecorder::save(e, calls, QLocale(QLocale::Italian, QLocale::Italy));
    QVERIFY2(saved.written(), qPrintable(saved.detail));
    QCOMPARE(*SaldoCliente(calls, u"ROSSI"_s), -2);

    app.ctx().setNomeDatabase(calls);
    // The lists refresh the stored balances first: said why they cannot.
    DbErrorKind kind = DbErrorKind::None;
    const BalanceRefresh::Outcome refresh = BalanceRefresh::run(calls, nullptr, {}, &kind);
    QCOMPARE(refresh, BalanceRefresh::Outcome::UpdateFailed);
    QCOMPARE(kind, DbErrorKind::NoRights);
    app.messages->clear();
    QVERIFY(LowBalanceList::run(app.ctx(), nullptr));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(605));

    // The customers window: the save is refused as a lack of rights, what
    // was typed stays.
    auto w = rt::open<frmClienti>(app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(w->boxText(1), u"Rossi Mario"_s);
    rt::type(w.get(), 1, u"Rossi Maria"_s);
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(600) + u' ' + app.ctx().Testo(604));
    QCOMPARE(w->boxText(1), u"Rossi Maria"_s);
    QVERIFY(rt::button(w.get(), "cmdConferma")->isEnabled());
    // Given the right, the same save goes through, and the window shows the
    // record as saved.
    {
        auto admin = Database::open(ledger);
        QVERIFY(admin->exec(u"GRANT UPDATE ON Customers TO corvan_calls"_s));
    }
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Nothing left unsaved: leaving the record asks nothing.
    app.messages->clear();
    rt::move(w.get(), NavigationBar::Move::First);
    QVERIFY(app.messages->shown.isEmpty());
    auto db = Database::open(ledger);
    Statement q = db->select(u"SELECT RagioneSociale, RiepilogoGettoni FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"Rossi Maria"_s);
    // And now the balances can be written too.
    QCOMPARE(BalanceRefresh::run(calls), BalanceRefresh::Outcome::Done);
}

// A role allowed one connection, which another desk holds: the call is not
// saved, and the desk is told the server takes no more connections.
void TestServerLedger::tooManyConnections()
{
    TestApp app;
    const QString ledger = app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    const QString desk
        = roleFor(app, ledger, u"corvan_single"_s, kAllRights, { u"CONNECTION LIMIT 1"_s });
    QString error;
    auto other = Database::open(desk, &error);
    QVERIFY2(other, qPrintable(error));
    CallEntry e { u"ROSSI"_s, u"Stampante"_s, u"13/12/2026"_s, u"10:00"_s, u"10:07"_s, u"2"_s,
        u"Anna"_s };
    CallSaveResult r = CallRecorder::save(e, desk, QLocale(QLocale::Italian, QLocale::Italy));
    QVERIFY(!r.written());
    QCOMPARE(r.refusal, DbErrorKind::TooManyConnections);
    QCOMPARE(ServerRefusal::saveMessage(app.ctx(), r.refusal),
        app.ctx().Testo(602) + u' ' + app.ctx().Testo(604));
    // The other desk lets go: the same call is saved.
    other.reset();
    Database::letGoOfAll();
    r = CallRecorder::save(e, desk, QLocale(QLocale::Italian, QLocale::Italy));
    QVERIFY2(r.written(), qPrintable(r.detail));
}

// The server stops a statement that runs longer than the role is allowed
// (here: waiting on a table another connection locked): said as such, and
// what was typed stays.
void TestServerLedger::aStatementStoppedForItsTime()
{
    TestApp app;
    const QString ledger = app.createServerLedger();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    const QString desk = roleFor(
        app, ledger, u"corvan_slow"_s, kAllRights, { u"SET statement_timeout = '300ms'"_s });
    app.ctx().setNomeDatabase(desk);
    auto w = rt::open<frmClienti>(app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    rt::type(w.get(), 1, u"Rossi Maria"_s);
    auto locker = Database::open(ledger);
    Transaction lock(*locker);
    QVERIFY(locker->exec(u"LOCK TABLE Customers IN ACCESS EXCLUSIVE MODE"_s));
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(603) + u' ' + app.ctx().Testo(604));
    QCOMPARE(w->boxText(1), u"Rossi Maria"_s);
    // A read stopped the same way tells its kind.
    auto db = Database::open(desk);
    QVERIFY(db);
    bool ok = true;
    db->select(u"SELECT count(*) FROM Customers"_s, {}, &ok);
    QVERIFY(!ok);
    QCOMPARE(db->lastErrorKind(), DbErrorKind::TimedOut);
    lock.rollback();
    app.messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // The archive's last record, asked while the movements are locked: the
    // window says the server ran out of time instead of staying on record 1.
    {
        app.addMovement(u"ROSSI"_s, u"2024-03-01"_s, 10, 0);
        auto archive = rt::open<frmArchivio>(app);
        Transaction lockHistory(*locker);
        QVERIFY(locker->exec(u"LOCK TABLE History IN ACCESS EXCLUSIVE MODE"_s));
        app.messages->clear();
        auto *last = archive->findChild<QToolButton *>(u"Data1Last"_s);
        QVERIFY(last);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.messages->last().text, app.ctx().Testo(603));
    }
}

#include "tst_serverledger.moc"
