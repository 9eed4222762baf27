// SPDX-License-Identifier: GPL-3.0-or-later
// A file ledger and a server ledger holding the same rows answer alike, in the
// same order, ties and empty values included. The server ledger is laid out by
// a fixed SQL script run through psql (tests/data/sql/server-ledger.sql), not
// by the program: a name the program spelled wrongly on a server would show
// here. And a server's password, written in the ledger's address, is never
// printed.
#include "TestFixture.h"
#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/LookupSearch.h"
#include "data/SaldoCliente.h"
#include "data/StatisticTotals.h"
#include "export/ArchiveExport.h"
#include "reports/CustomerStatement.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportDocument.h"
#include "reports/ReportRun.h"
#include "reports/ReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString sqlFile(const QString &name) { return QStringLiteral(CORVAN_TEST_DATA_DIR "/sql/") + name; }

// Runs every statement of a script (one per ";" at a line's end) on `db`.
bool runScript(Database &db, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QString statement;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            if (!db.exec(statement, {}, error))
                return false;
            statement.clear();
        }
    }
    return true;
}

// The server ledger laid out by the fixed script, through psql.
QString scriptedServerLedger(TestApp &app)
{
    const QString uri = app.createServerDatabase();
    QProcess psql;
    psql.start(QStringLiteral("psql"),
        { QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-d"), uri, QStringLiteral("-f"), sqlFile(u"server-ledger.sql"_s) });
    if (!psql.waitForFinished(30000) || psql.exitCode() != 0) {
        qWarning("psql: %s", psql.readAllStandardError().constData());
        return {};
    }
    return uri;
}

// Both ledgers with the rows of `rowsScript` (`serverRows` on the server
// when it must differ).
bool fillBoth(TestApp &fileApp, TestApp &serverApp, const QString &rowsScript,
    const QString &serverRows = QString())
{
    fileApp.createDatabase();
    if (scriptedServerLedger(serverApp).isEmpty())
        return false;
    for (TestApp *app : { &fileApp, &serverApp }) {
        QString error;
        auto db = app->open();
        const QString script = app == &serverApp && !serverRows.isEmpty() ? serverRows : rowsScript;
        if (!db || !runScript(*db, sqlFile(script), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        db.reset();
        // The start-up check: the server's key counters move past the rows.
        const DatabaseCheck check = DatabaseCheck::run(app->ctx().NomeDatabase());
        if (check.result != DatabaseCheck::Result::Ready) {
            qWarning("%s", qPrintable(check.error));
            return false;
        }
    }
    return true;
}

// The detail rows of a shipped report on the current ledger, as printed.
QStringList reportRows(TestApp &app, const QString &report, const QString &formula = {},
    const ReportOptions &options = {})
{
    ReportDefinition def;
    QString error;
    if (!ReportDefinition::load(
            ReportTest::shippedReports() + QLatin1Char('/') + report, &def, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    const ReportEnvironment env { app.ctx().regional(), app.ctx().clock().now(),
        options.openingBalance };
    auto doc = ReportDocument::prepare(def, app.ctx().NomeDatabase(), formula, env, true, &error);
    if (!doc) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QList<ReportPage> pages;
    doc->forEachPage([&](const ReportPage &page) {
        pages << page;
        return true;
    });
    return ReportTest::rows(pages);
}

QStringList statementRows(TestApp &app, const QString &code)
{
    const CustomerStatement::Prepared p
        = CustomerStatement::prepare(app.ctx(), code, QDate(2024, 3, 1), QDate(2024, 3, 31), 0);
    if (p.result != CustomerStatement::Prepared::Result::Ready)
        return { QStringLiteral("not ready: ") + p.error };
    return reportRows(app, p.request.reportFile, p.request.selectionFormula, p.options);
}

QStringList lookupRows(TestApp &app)
{
    auto db = app.open();
    QStringList rows;
    const LookupQuery q { u"Customers"_s, { u"Codice"_s, u"RagioneSociale"_s }, {} };
    for (const QStringList &row : LookupSearch::run(*db, q, QString()).rows)
        rows << row.join(QLatin1Char('|'));
    return rows;
}

QStringList statisticRows(TestApp &app)
{
    auto db = app.open();
    QList<StatisticRow> rows;
    QString error;
    if (!StatisticTotals::readByTotal(*db, &rows, &error))
        return { error };
    QStringList out;
    for (const StatisticRow &r : rows)
        out << r.code + QLatin1Char('|') + (r.total ? QString::number(*r.total) : QString());
    return out;
}

// The text of a PDF as its pages draw it: every stream inflated.
QByteArray pdfText(const QString &path)
{
    const QByteArray pdf = readFile(path);
    QByteArray text;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        const qsizetype begin = at + 7;
        const qsizetype end = pdf.indexOf("\nendstream", begin);
        if (end < 0)
            break;
        // qUncompress wants the inflated size first (a hint; it grows past it).
        QByteArray packed(4, '\0');
        packed[0] = char(0x01);
        packed += pdf.mid(begin, end - begin);
        const QByteArray inflated = qUncompress(packed);
        text += inflated.isEmpty() ? pdf.mid(begin, end - begin) : inflated;
        at = end;
    }
    return text;
}

QStringList codes(const QStringList &rows, int column)
{
    QStringList out;
    for (const QString &row : rows)
        out << row.section(QLatin1Char('|'), column, column);
    return out;
}

} // namespace

class TestEnginesAlike : public QObject {
    Q_OBJECT
private slots:
    void sameOrderOnBothEngines();
    void oneRuleForTheSameCode_data();
    void oneRuleForTheSameCode();
    void noPasswordOnPaper();
};

void TestEnginesAlike::sameOrderOnBothEngines()
{
    TestApp fileApp, serverApp;
    ReportTest::useShippedReports(fileApp);
    ReportTest::useShippedReports(serverApp);
    QVERIFY(fillBoth(fileApp, serverApp, QStringLiteral("order-rows.sql")));

    // A customer's statement: the movement without a start time first, as
    // the file always had it, so the running balance reads the same.
    const QStringList statement = statementRows(fileApp, QStringLiteral("AA1"));
    QCOMPARE(statementRows(serverApp, QStringLiteral("AA1")), statement);
    QCOMPARE(statement.size(), 3);
    QVERIFY2(statement.at(0).endsWith(QLatin1String("|10")), qPrintable(statement.at(0)));
    QVERIFY2(statement.at(2).endsWith(QLatin1String("|8")), qPrintable(statement.at(2)));

    // Lists of customers and movements, sorted by code, by total (empty
    // totals first) and by day and time (no time first).
    for (const QString &report :
        { u"Cli1.rpt"_s, u"LowBalance.rpt"_s, u"StaAcq.rpt"_s, u"mov.rpt"_s }) {
        const QStringList rows = reportRows(fileApp, report);
        QVERIFY2(!rows.isEmpty(), qPrintable(report));
        QCOMPARE(reportRows(serverApp, report), rows);
    }
    QCOMPARE(codes(reportRows(fileApp, QStringLiteral("Cli1.rpt")), 0),
        (QStringList { u"1a"_s, u"_x"_s, u"AA1"_s, u"B1"_s, u"b2"_s, u"Èa"_s }));

    // The lookup lists in the order of the code; the chart's rows by total,
    // an empty total last.
    QCOMPARE(lookupRows(serverApp), lookupRows(fileApp));
    QCOMPARE(codes(lookupRows(fileApp), 0),
        (QStringList { u"1a"_s, u"_x"_s, u"AA1"_s, u"B1"_s, u"b2"_s, u"Èa"_s }));
    QCOMPARE(statisticRows(serverApp), statisticRows(fileApp));
    QCOMPARE(statisticRows(fileApp),
        (QStringList { u"1a|5"_s, u"B1|5"_s, u"Èa|0"_s, u"AA1|-3"_s, u"_x|"_s, u"b2|"_s }));
}

void TestEnginesAlike::oneRuleForTheSameCode_data()
{
    // A code as asked, the balance on a file, the balance on a server. A
    // file tells "Èx1" from "èx1" (its NOCASE folds only A-Z), a server does
    // not (the case of every letter is ignored); "X" and "x" are one letter
    // on both.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("onFile");
    QTest::addColumn<int>("onServer");
    QTest::newRow("as stored") << "Èx1" << 9 << 12;
    QTest::newRow("accented letter in the other case") << "èx1" << 3 << 12;
    QTest::newRow("plain letter in the other case") << "ÈX1" << 9 << 12;
}

void TestEnginesAlike::oneRuleForTheSameCode()
{
    // Within one ledger every operation agrees: the balance, the statement,
    // the movement list's customers and the export's.
    QFETCH(QString, code);
    QFETCH(int, onFile);
    QFETCH(int, onServer);
    TestApp fileApp, serverApp;
    ReportTest::useShippedReports(fileApp);
    ReportTest::useShippedReports(serverApp);
    QVERIFY(fillBoth(fileApp, serverApp, u"code-rule-file.sql"_s, u"code-rule-server.sql"_s));
    for (TestApp *app : { &fileApp, &serverApp }) {
        const bool server = app == &serverApp;
        const int expected = server ? onServer : onFile;
        const QString ledger = app->ctx().NomeDatabase();
        QCOMPARE(SaldoCliente(ledger, code), std::optional<qint32>(expected));
        const QStringList statement = statementRows(*app, code);
        QVERIFY2(!statement.isEmpty(), qPrintable(ledger));
        QCOMPARE(statement.last().section(QLatin1Char('|'), -1).toInt(), expected);
        // The movement list: one customer on a server, two on a file, every
        // movement once.
        QCOMPARE(reportRows(*app, u"mov.rpt"_s).size(), 3);
        ArchiveExport::Settings s;
        s.databasePath = ledger;
        s.outputPath = app->path(u"export.txt"_s);
        s.today = QDate(2026, 12, 14);
        s.regional = QLocale(QLocale::Italian, QLocale::Italy);
        s.carriedForward = u"Riporto"_s;
        QCOMPARE(ArchiveExport::run(s).status, ArchiveExport::Status::Done);
        // A customer's movements stand together, by date: one customer on a
        // server, two (Èx1 first) on a file.
        QStringList dates;
        const QList<QByteArray> lines = readFile(s.outputPath).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines.at(i).trimmed().isEmpty())
                dates << QString::fromLatin1(lines.at(i).split('|').value(1));
        const QStringList inOrder = server
            ? QStringList { u"01/03/24"_s, u"02/03/24"_s, u"03/03/24"_s }
            : QStringList { u"01/03/24"_s, u"03/03/24"_s, u"02/03/24"_s };
        QCOMPARE(dates, inOrder);
    }
}

void TestEnginesAlike::noPasswordOnPaper()
{
    // A password written in the ledger's address never reaches a page.
    TestApp app;
    ReportTest::useShippedReports(app);
    const QString uri = app.createServerLedger();
    {
        auto db = app.open();
        QVERIFY(db->exec(u"INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) "
                         "VALUES ('Rossi', 'ROSSI', TRUE)"_s));
        QVERIFY(
            db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                     "TokenMinus, Tipo) VALUES ('ROSSI', 'ricarica', '2024-03-01', 10, 0, 'A')"_s));
    }
    const QString secret = QStringLiteral("S3cr3tPw");
    const QString withPassword = uri + QStringLiteral("&password=") + secret;
    app.ctx().setNomeDatabase(withPassword);
    QVERIFY(!LedgerName::shown(withPassword).contains(secret));

    const QString listPdf = app.path(u"list.pdf"_s);
    QString error;
    ReportRequest list;
    list.reportFile = QStringLiteral("Cli1.rpt");
    QVERIFY2(exportReportPdf(app.ctx(), list, listPdf, &error), qPrintable(error));
    const CustomerStatement::Prepared p = CustomerStatement::prepare(
        app.ctx(), QStringLiteral("ROSSI"), QDate(2024, 1, 1), QDate(2024, 12, 31), 2);
    QCOMPARE(p.result, CustomerStatement::Prepared::Result::Ready);
    const QString statementPdf = app.path(u"statement.pdf"_s);
    QVERIFY2(
        exportReportPdf(app.ctx(), p.request, p.options, statementPdf, &error), qPrintable(error));
    for (const QString &pdf : { listPdf, statementPdf }) {
        const QByteArray bytes = readFile(pdf) + pdfText(pdf);
        QVERIFY(pdfText(pdf).contains("Rossi"));
        QVERIFY2(!bytes.contains(secret.toLatin1()), qPrintable(pdf));
        QVERIFY2(!bytes.contains("password"), qPrintable(pdf));
        // The footer names the ledger as every window shows it.
        QVERIFY2(bytes.contains(LedgerName::shown(withPassword).toLatin1()), qPrintable(pdf));
    }
}

QTEST_MAIN(TestEnginesAlike)
#include "tst_enginesalike.moc"
