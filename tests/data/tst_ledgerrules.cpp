// SPDX-License-Identifier: GPL-3.0-or-later
// The ledger's rules, each written once in the data layer, as every one of
// their users sees them, on a file and on a server ledger: the balance
// (BalanceRule) as the desk and the customers window read it, as a statement
// carries it in and runs it (from its first page and from a later one) and
// as the totals refresh stores it; and "the same code" (CodeIndex) as the
// scans fold it, as the balance, a statement, the totals refresh, a code
// search and a movement list's groups compare it.
#include "TestFixture.h"
#include "data/CodeIndex.h"
#include "data/CustomerTotals.h"
#include "data/Database.h"
#include "data/SaldoCliente.h"
#include "data/StatementQueries.h"
#include "data/TextMatch.h"
#include "reports/CustomerStatement.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportDocument.h"
#include "reports/ReportRun.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Movement {
    QString code;
    QString isoDate;
    int plus;
    int minus;
};

const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);

// A prepared run of `reportFile` with `formula`, numbers in the C locale
// (no group separators), `linesPerPage` body lines a page.
std::unique_ptr<ReportDocument> document(TestApp &app, const QString &reportFile,
    const QString &formula, qint64 opening, int linesPerPage = 60)
{
    ReportDefinition def;
    QString error;
    if (!ReportDefinition::load(reportPath(app.ctx(), reportFile), &def, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    const ReportEnvironment env { QLocale::c(), app.ctx().clock().now(), opening };
    auto doc = ReportDocument::prepare(def, app.ctx().NomeDatabase(), formula, env, true, &error);
    if (!doc)
        qWarning("%s", qPrintable(error));
    else
        doc->setLinesPerPage(linesPerPage);
    return doc;
}

// The running balance of every detail row of `pages` (the last column).
QList<qint64> runningBalances(const QList<ReportPage> &pages)
{
    QList<qint64> out;
    for (const ReportPage &p : pages)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                out << l.cells.value(l.cells.size() - 1).toLongLong();
    return out;
}

// The customer's statement of March 2024: the balance carried in, then the
// running balance after each movement, read once through every page in
// order and once page by page from the last (each page starting from the
// balance of the rows before it).
struct StatementSeen {
    qint64 opening = -1;
    QList<qint64> inOrder;
    QList<qint64> pageByPage;
};

StatementSeen statementOf(TestApp &app, const QString &code)
{
    StatementSeen seen;
    const CustomerStatement::Prepared p
        = CustomerStatement::prepare(app.ctx(), code, kFrom, kTo, 0);
    if (p.result != CustomerStatement::Prepared::Result::Ready) {
        qWarning("statement not ready: %s", qPrintable(p.error));
        return seen;
    }
    seen.opening = p.options.openingBalance;
    auto doc = document(app, p.request.reportFile, p.request.selectionFormula, seen.opening, 3);
    if (!doc)
        return seen;
    QList<ReportPage> pages;
    doc->forEachPage([&](const ReportPage &page) {
        pages << page;
        return true;
    });
    seen.inOrder = runningBalances(pages);
    QList<ReportPage> backwards;
    for (int i = doc->pageCount() - 1; i >= 0; --i) {
        ReportPage page;
        if (!doc->page(i, &page))
            return seen;
        backwards.prepend(page);
    }
    seen.pageByPage = runningBalances(backwards);
    return seen;
}

// Customers "CODE=total" in the order they were added; "-" for no total.
QStringList storedTotals(TestApp &app)
{
    auto db = app.open();
    Statement q = db->select(
        QStringLiteral("SELECT Codice, RiepilogoGettoni FROM Customers ORDER BY Indice"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('=')
                + (q.isNull(1) ? QStringLiteral("-") : QString::number(q.int64(1)));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Movement)

class TestLedgerRules : public QObject {
    Q_OBJECT
private slots:
    void balanceAsEveryUserSeesIt_data();
    void balanceAsEveryUserSeesIt();
    void sameCodeAsEveryUserSeesIt_data();
    void sameCodeAsEveryUserSeesIt();
};

void TestLedgerRules::balanceAsEveryUserSeesIt_data()
{
    // The customer AB1's movements (one before March, the rest in it) and
    // its balance after each of March's.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QList<Movement>>("movements");
    QTest::addColumn<qint64>("opening");
    QTest::addColumn<QList<qint64>>("running");

    const QList<Movement> bought {
        { u"AB1"_s, u"2024-02-10"_s, 10, 0 },
        { u"AB1"_s, u"2024-03-01"_s, 5, 0 },
        { u"AB1"_s, u"2024-03-02"_s, 0, 3 },
        { u"AB1"_s, u"2024-03-03"_s, 0, 4 },
        { u"AB1"_s, u"2024-03-04"_s, 2, 1 },
    };
    const QList<Movement> overdrawn {
        { u"AB1"_s, u"2024-02-10"_s, 2, 0 },
        { u"AB1"_s, u"2024-03-01"_s, 0, 1 },
        { u"AB1"_s, u"2024-03-02"_s, 0, 3 },
        { u"AB1"_s, u"2024-03-03"_s, 1, 2 },
        { u"AB1"_s, u"2024-03-04"_s, 0, 4 },
    };
    // Filed under the code in other letter cases: the same customer's.
    const QList<Movement> otherCase {
        { u"ab1"_s, u"2024-02-10"_s, 10, 0 },
        { u"Ab1"_s, u"2024-03-01"_s, 5, 0 },
        { u"AB1"_s, u"2024-03-02"_s, 0, 3 },
        { u"aB1"_s, u"2024-03-03"_s, 0, 4 },
        { u"ab1"_s, u"2024-03-04"_s, 2, 1 },
    };
    // Two purchases of two thousand million tokens: beyond 32 bits.
    const QList<Movement> large {
        { u"AB1"_s, u"2024-02-10"_s, 2000000000, 0 },
        { u"AB1"_s, u"2024-03-01"_s, 2000000000, 0 },
        { u"AB1"_s, u"2024-03-02"_s, 0, 1 },
        { u"AB1"_s, u"2024-03-03"_s, 2000000000, 0 },
        { u"AB1"_s, u"2024-03-04"_s, 0, 2 },
    };
    for (const QString &engine : { u"file"_s, u"server"_s }) {
        const QByteArray on = (QStringLiteral(" on a ") + engine).toLatin1();
        QTest::newRow(QByteArray("bought and used" + on).constData())
            << engine << bought << qint64(10) << QList<qint64> { 15, 12, 8, 9 };
        QTest::newRow(QByteArray("used beyond what was bought" + on).constData())
            << engine << overdrawn << qint64(2) << QList<qint64> { 1, -2, -3, -7 };
        QTest::newRow(QByteArray("filed under other letter cases" + on).constData())
            << engine << otherCase << qint64(10) << QList<qint64> { 15, 12, 8, 9 };
        QTest::newRow(QByteArray("beyond 32 bits" + on).constData())
            << engine << large << qint64(2000000000)
            << QList<qint64> { 4000000000, 3999999999, 5999999999, 5999999997 };
    }
}

void TestLedgerRules::balanceAsEveryUserSeesIt()
{
    QFETCH(QString, engine);
    QFETCH(QList<Movement>, movements);
    QFETCH(qint64, opening);
    QFETCH(QList<qint64>, running);
    TestApp app;
    app.createLedger(engine);
    {
        auto rows = app.rows();
        app.addCustomer(QStringLiteral("AB1"), QStringLiteral("Ditta AB"));
        app.addCustomer(QStringLiteral("CD2"), QStringLiteral("Ditta CD"));
        app.addMovement(QStringLiteral("CD2"), QStringLiteral("2024-03-01"), 100, 1);
        for (const Movement &m : movements)
            app.addMovement(m.code, m.isoDate, m.plus, m.minus);
    }
    const qint64 balance = running.last();
    const QString ledger = app.ctx().NomeDatabase();

    // The desk and the customers window.
    QCOMPARE(SaldoCliente(ledger, QStringLiteral("AB1")), std::optional<qint64>(balance));
    QCOMPARE(SaldoCliente(ledger, QStringLiteral("CD2")), std::optional<qint64>(99));

    // The statement: carried in, then run row by row, from the first page
    // and from each later page's own start.
    const StatementSeen statement = statementOf(app, QStringLiteral("AB1"));
    QCOMPARE(statement.opening, opening);
    QCOMPARE(statement.inOrder, running);
    QCOMPARE(statement.pageByPage, running);
    {
        auto db = app.open();
        QCOMPARE(StatementQueries::balanceBefore(*db, QStringLiteral("AB1"), QDate(2024, 3, 3)),
            std::optional<qint64>(running.at(1)));
    }

    // The totals refresh the customer list prints: stored as they are, or,
    // beyond the stored column's 32 bits, refused whole (nothing changed).
    app.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = 42"));
    QString error;
    auto db = app.open();
    const CustomerTotals::Outcome outcome
        = CustomerTotals::write(*db, CustomerTotals::What::Balance, std::nullopt, &error);
    db.reset();
    if (balance > std::numeric_limits<qint32>::max()) {
        QCOMPARE(outcome, CustomerTotals::Outcome::Failed);
        QCOMPARE(storedTotals(app), (QStringList { u"AB1=42"_s, u"CD2=42"_s }));
    } else {
        QVERIFY2(outcome == CustomerTotals::Outcome::Written, qPrintable(error));
        QCOMPARE(storedTotals(app),
            (QStringList { QStringLiteral("AB1=%1").arg(balance), QStringLiteral("CD2=99") }));
    }
}

void TestLedgerRules::sameCodeAsEveryUserSeesIt_data()
{
    // A customer's code as stored and a code as asked; whether the ledger
    // holds them the same customer's. A file folds only A-Z (its NOCASE); a
    // server the case of every letter, accents kept.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("same");
    struct Case {
        const char *name;
        const char *stored;
        const char *asked;
        bool onFile;
        bool onServer;
    };
    const Case cases[] = {
        { "as stored", "AB1", "AB1", true, true },
        { "plain letters in the other case", "AB1", "ab1", true, true },
        { "another code", "AB1", "AB2", false, false },
        { "a longer code", "AB1", "AB1X", false, false },
        { "accented letter in the other case", "Èx1", "èx1", false, true },
        { "plain letter in the other case beside an accent", "Èx1", "ÈX1", true, true },
        { "the accent dropped", "Èx1", "Ex1", false, false },
    };
    for (const Case &c : cases) {
        QTest::newRow(QByteArray(QByteArray(c.name) + " on a file").constData())
            << "file" << QString::fromUtf8(c.stored) << QString::fromUtf8(c.asked) << c.onFile;
        QTest::newRow(QByteArray(QByteArray(c.name) + " on a server").constData())
            << "server" << QString::fromUtf8(c.stored) << QString::fromUtf8(c.asked) << c.onServer;
    }
}

void TestLedgerRules::sameCodeAsEveryUserSeesIt()
{
    // The stored customer has 7 tokens; when the asked code is the same
    // customer's, 2 of them are filed under the asked spelling, else the
    // asked code is a customer of its own with 2.
    QFETCH(QString, engine);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, same);
    TestApp app;
    app.createLedger(engine);
    {
        auto rows = app.rows();
        app.addCustomer(stored, QStringLiteral("Primo"));
        if (!same)
            app.addCustomer(asked, QStringLiteral("Secondo"));
        app.addMovement(stored, QStringLiteral("2024-03-01"), 5, 0);
        app.addMovement(asked, QStringLiteral("2024-03-02"), 2, 0);
        if (same)
            app.addMovement(stored, QStringLiteral("2024-03-03"), 1, 1);
    }
    const qint64 askedBalance = same ? 7 : 2;
    auto db = app.open();

    // The scans that group codes themselves (the export, a file's totals,
    // the move to a server, the Jet conversion).
    const CodeCase rule = CodeIndex::ruleOf(*db);
    QCOMPARE(CodeIndex::same(stored, asked, rule), same);
    QCOMPARE(
        CodeIndex::same(stored.toUtf8().toStdString(), asked.toUtf8().toStdString(), rule), same);
    CodeIndex index(rule);
    index.add(stored.toUtf8().toStdString());
    QCOMPARE(index.find(asked.toUtf8().toStdString()) == 0, same);

    // The engine's comparisons: the balance, a statement's opening balance.
    QCOMPARE(SaldoCliente(app.ctx().NomeDatabase(), asked), std::optional<qint64>(askedBalance));
    QCOMPARE(StatementQueries::balanceBefore(*db, asked, QDate(2025, 1, 1)),
        std::optional<qint64>(askedBalance));

    // A whole code searched for (the record windows' search) names the one
    // customer.
    QVariantList binds;
    const QString where
        = TextMatch::condition(QStringLiteral("Codice"), asked, binds, db->dialect());
    Statement found
        = db->select(QStringLiteral("SELECT RagioneSociale FROM Customers WHERE ") + where, binds);
    QStringList names;
    while (found.next())
        names << found.value(0).toString();
    QCOMPARE(names, QStringList { same ? QStringLiteral("Primo") : QStringLiteral("Secondo") });

    // The totals refresh.
    QString error;
    QVERIFY2(CustomerTotals::write(*db, CustomerTotals::What::Balance, std::nullopt, &error)
            == CustomerTotals::Outcome::Written,
        qPrintable(error));
    db.reset();
    const QStringList totals = same
        ? QStringList { stored + QStringLiteral("=7") }
        : QStringList { stored + QStringLiteral("=5"), asked + QStringLiteral("=2") };
    QCOMPARE(storedTotals(app), totals);

    // The movement list, one group per customer.
    auto list = document(app, QStringLiteral("mov.rpt"), QString(), 0);
    QVERIFY(list);
    QCOMPARE(list->groupCount(), same ? qsizetype(1) : qsizetype(2));
}

QTEST_MAIN(TestLedgerRules)
#include "tst_ledgerrules.moc"
