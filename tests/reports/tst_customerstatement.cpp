// SPDX-License-Identifier: GPL-3.0-or-later
// A customer's statement: the balance carried into the period, the period's
// movements with a running balance, and a closing balance that is the balance
// rule over every movement up to the period's end, on page fetches, whole
// runs and the request window.
#include "ReportTestSupport.h"
#include "data/Database.h"
#include "reports/CustomerStatement.h"
#include "reports/ReportDefinition.h"
#include "reports/StatementWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The balance rule, by hand: every movement of `code` dated up to `last`.
qint64 balanceRule(TestApp &app, const QString &code, const QDate &last)
{
    // Sums the movements straight from History, with dates compared as ISO text, and without going
    // through the report code.
    auto db = app.open();
    Statement q = db->select(u"SELECT TokenPlus, TokenMinus FROM History WHERE RifCliente = ? "
                             "AND Data <= ?"_s,
        { code, last.toString(Qt::ISODate) });
    // Adds TokenPlus and subtracts TokenMinus. For example, ROSSI up to 2026-03-31 in periodEdges
    // gives 10 - 3 + 20 - 1 = 26.
    qint32 s = 0;
    while (q.next())
        s = qint32(s + q.value(0).toInt() - q.value(1).toInt());
    return s;
}

// One statement captured twice: the pages a preview fetches one by one, the pages a print or PDF
// run streams, and the opening balance that prepare computed.
struct Run {
    QList<ReportPage> fetched; // page by page, as the preview reads them
    QList<ReportPage> streamed; // as a print or PDF run draws them
    qint64 opening = 0;
};

// Follows the path of a real run: prepare yields the report file, selection formula, subtitle and
// opening balance; the definition is loaded; a document is prepared over the database. On any
// failure it logs a warning and returns an empty Run, which makes the comparisons that follow
// fail.
Run statement(TestApp &app, const QString &code, const QDate &from, const QDate &to)
{
    Run run;
    const CustomerStatement::Prepared p = CustomerStatement::prepare(app.ctx(), code, from, to, 0);
    if (p.result != CustomerStatement::Prepared::Result::Ready) {
        qWarning("statement not ready: %s", qPrintable(p.error));
        return run;
    }
    run.opening = p.options.openingBalance;
    ReportDefinition def;
    QString error;
    if (!ReportDefinition::load(reportPath(app.ctx(), p.request.reportFile), &def, &error)) {
        qWarning("%s", qPrintable(error));
        return run;
    }
    def.subtitle = p.options.subtitle;
    // The opening balance goes into the environment so that the running balance column starts from
    // it.
    const ReportEnvironment env { app.ctx().regional(), app.ctx().clock().now(),
        p.options.openingBalance };
    auto doc = ReportDocument::prepare(
        def, app.ctx().NomeDatabase(), p.request.selectionFormula, env, true, &error);
    if (!doc) {
        qWarning("%s", qPrintable(error));
        return run;
    }
    // With 7 lines a page, even a few movements spread over several pages, which puts page breaks
    // inside the running balance.
    doc->setLinesPerPage(7); // many pages: each fetched page starts its balance afresh
    // Both the fetched pages and the streamed pages must show the same balances.
    for (int i = doc->pageCount() - 1; i >= 0; --i) { // last first: no state carried over
        ReportPage page;
        doc->page(i, &page);
        run.fetched.prepend(page);
    }
    doc->forEachPage([&](const ReportPage &page) {
        run.streamed << page;
        // Returning true asks for every page in turn.
        return true;
    });
    return run;
}

// The running balance column and the summary line.
QStringList balances(const QList<ReportPage> &pages) { return ReportTest::rows(pages, 7); }
// Returns the first summary line as its text followed by its cells, all joined by "|", or an empty
// string when there is none.
QString summary(const QList<ReportPage> &pages)
{
    const QStringList s = ReportTest::linesOf(pages, ReportLine::Kind::Summary);
    return s.isEmpty() ? QString() : s.first();
}

} // namespace

class TestCustomerStatement : public QObject {
    Q_OBJECT
private slots:
    void periodEdges_data();
    void periodEdges();
    void generatedLedgerMatchesTheBalanceRule();
    void requestWindow();
    void previewProposesTheStatementInItsLanguage_data();
    void previewProposesTheStatementInItsLanguage();
};

// ROSSI has +10 on 28 Feb, -3 on 1 Mar, +20 on 15 Mar, -1 on 31 Mar and -5 on 1 Apr; VERDI's +50
// never counts. March therefore opens at 10 and runs 7, 27, 26. May opens at 10 - 3 + 20 - 1 - 5 =
// 21 and has no rows.
void TestCustomerStatement::periodEdges_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<qint64>("opening");
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<QString>("closing");
    QTest::newRow("first and last day included")
        << QDate(2026, 3, 1) << QDate(2026, 3, 31) << qint64(10)
        << QStringList { u"7"_s, u"27"_s, u"26"_s } << u"26"_s;
    // A single day opens with everything before 31 March, 10 - 3 + 20 = 27, and holds only the -1.
    QTest::newRow("one day") << QDate(2026, 3, 31) << QDate(2026, 3, 31) << qint64(27)
                             << QStringList { u"26"_s } << u"26"_s;
    QTest::newRow("no movement in the period")
        << QDate(2026, 5, 1) << QDate(2026, 5, 31) << qint64(21) << QStringList {} << "21";
    // A period covering every movement opens at 0 and shows all five ROSSI movements.
    QTest::newRow("everything") << QDate(2000, 1, 1) << QDate(2030, 1, 1) << qint64(0)
                                << QStringList { u"10"_s, u"7"_s, u"27"_s, u"26"_s, u"21"_s }
                                << u"21"_s;
}

void TestCustomerStatement::periodEdges()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(qint64, opening);
    QFETCH(QStringList, running);
    QFETCH(QString, closing);
    TestApp app;
    ReportTest::useShippedReports(app);
    app.createDatabase();
    {
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        app.addCustomer(u"VERDI"_s, u"Verdi Spa"_s);
        // The two numbers are the tokens added and the tokens taken, as balanceRule reads them
        // back.
        app.addMovement(u"ROSSI"_s, u"2026-02-28"_s, 10, 0);
        app.addMovement(u"ROSSI"_s, u"2026-03-01"_s, 0, 3, u"T"_s, u"primo giorno"_s);
        app.addMovement(u"VERDI"_s, u"2026-03-10"_s, 50, 0);
        app.addMovement(u"ROSSI"_s, u"2026-03-15"_s, 20, 0);
        app.addMovement(u"ROSSI"_s, u"2026-03-31"_s, 0, 1, u"T"_s, u"ultimo giorno"_s);
        app.addMovement(u"ROSSI"_s, u"2026-04-01"_s, 0, 5, u"T"_s, u"dopo"_s);
    }
    // The code is given in lowercase, and the test expects the statement to find the customer
    // anyway.
    const Run run = statement(app, u"rossi"_s, from, to);
    QCOMPARE(run.opening, opening);
    // The opening is the rule up to the day before the period, so a movement on the first day
    // falls inside the period.
    QCOMPARE(run.opening, balanceRule(app, u"ROSSI"_s, from.addDays(-1)));
    QCOMPARE(balances(run.fetched), running);
    QCOMPARE(balances(run.streamed), running);
    // The trailing space after the closing figure keeps 26 from also matching 260.
    QVERIFY2(summary(run.fetched).startsWith(u"Saldo finale: "_s + closing + u" "_s),
        qPrintable(summary(run.fetched)));
    QCOMPARE(summary(run.streamed), summary(run.fetched));
    QCOMPARE(closing.toLongLong(), balanceRule(app, u"ROSSI"_s, to));
    // A period without movements prints exactly one no-data line.
    if (running.isEmpty())
        QCOMPARE(ReportTest::linesOf(run.fetched, ReportLine::Kind::NoData).size(), 1);
}

void TestCustomerStatement::generatedLedgerMatchesTheBalanceRule()
{
    TestApp app;
    ReportTest::useShippedReports(app);
    app.createDatabase();
    // The fixed seed produces the same 240 movements on every run, so a failure repeats.
    QRandomGenerator random(16);
    const QStringList codes { u"C01"_s, u"C02"_s, u"C03"_s };
    const QDate first(2025, 1, 1);
    {
        const auto rows = app.rows();
        for (const QString &c : codes)
            app.addCustomer(c, u"Cliente "_s + c);
        for (int i = 0; i < 240; ++i) {
            const QString code = codes.at(random.bounded(3));
            const QDate day = first.addDays(random.bounded(365));
            // About one movement in four is an "A" adding 1 to 29 tokens; the others are "T"
            // taking 1 to 4, because bounded excludes its upper limit.
            const bool purchase = random.bounded(4) == 0;
            app.addMovement(code, day.toString(Qt::ISODate), purchase ? random.bounded(1, 30) : 0,
                purchase ? 0 : random.bounded(1, 5), purchase ? u"A"_s : u"T"_s);
        }
    }
    for (const QString &code : codes) {
        // Each customer gets three periods: a middle stretch, the whole year, and one mid-year day
        // that may well hold no movement.
        for (const auto &[from, to] : { std::pair { QDate(2025, 3, 1), QDate(2025, 8, 31) },
                 std::pair { QDate(2025, 1, 1), QDate(2025, 12, 31) },
                 std::pair { QDate(2025, 6, 15), QDate(2025, 6, 15) } }) {
            const Run run = statement(app, code, from, to);
            const QString what = code + u" "_s + from.toString(Qt::ISODate);
            QCOMPARE(run.opening, balanceRule(app, code, from.addDays(-1)));
            const qint64 closing = balanceRule(app, code, to);
            QVERIFY2(summary(run.fetched)
                         .startsWith(
                             u"Saldo finale: "_s + app.ctx().regional().toString(closing) + u" "_s),
                qPrintable(what + u": "_s + summary(run.fetched)));
            const QStringList fetched = balances(run.fetched);
            QCOMPARE(fetched, balances(run.streamed));
            // When there are rows, the last running balance equals the closing balance; an empty
            // period is checked through its summary alone.
            if (!fetched.isEmpty())
                QCOMPARE(app.ctx().regional().toLongLong(fetched.last()), closing);
            // Row by row: the previous balance plus the row's tokens.
            qint64 previous = run.opening;
            // Cells 5, 6 and 7 hold tokens added, tokens taken and the running balance. Each row
            // must equal the previous balance plus cell 5 minus cell 6, starting from the opening.
            for (const QString &row : ReportTest::rows(run.fetched)) {
                const QStringList cells = row.split(u'|');
                const qint64 now = app.ctx().regional().toLongLong(cells.at(7));
                QCOMPARE(now,
                    previous + app.ctx().regional().toLongLong(cells.at(5))
                        - app.ctx().regional().toLongLong(cells.at(6)));
                previous = now;
            }
        }
    }
}

void TestCustomerStatement::requestWindow()
{
    // The English UK locale with 1000 as the language, so dates read day/month/year and the texts
    // are in English.
    TestApp app(QLocale(QLocale::English, QLocale::UnitedKingdom), 1000);
    ReportTest::useShippedReports(app);
    app.createDatabase();
    {
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        app.addMovement(u"ROSSI"_s, u"2026-11-20"_s, 10, 0);
        app.addMovement(u"ROSSI"_s, u"2026-12-02"_s, 0, 2, u"T"_s, u"call"_s);
    }
    StatementWindow w(app.ctx(), u"ROSSI"_s);
    w.show();
    QCOMPARE(w.lblCustomerName->text(), QStringLiteral("Rossi Mario Srl"));
    // The window fills the period on its own; the test expects 1 to 13 December 2026.
    QCOMPARE(w.txtFrom->text(), QStringLiteral("01/12/2026"));
    QCOMPARE(w.txtTo->text(), QStringLiteral("13/12/2026"));

    // An unknown code and a period the wrong way round are refused.
    w.txtCustomer->setText(u"NOBODY"_s);
    w.cmdPreview->click();
    // Each refused request shows its own message and opens no preview.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(560));
    w.txtCustomer->setText(u"ROSSI"_s);
    w.txtTo->setText(u"30/11/2026"_s);
    w.cmdPreview->click();
    QCOMPARE(app.messages->last().text, app.ctx().Testo(561));
    QVERIFY(!ReportTest::openPreview());
    app.messages->clear();

    w.txtTo->setText(u"13/12/2026"_s);
    w.cmdPreview->click();
    ReportPreview *preview = ReportTest::openPreview();
    QVERIFY(preview);
    const QList<ReportPage> pages = ReportTest::previewPages(preview);
    // The November movement lies before the period and makes the opening balance 10, so the single
    // row, a call taking 2, leaves 8.
    QCOMPARE(ReportTest::rows(pages), QStringList { u"02/12/2026|Call|call|||0|2|8"_s });
    QVERIFY2(summary(pages).startsWith(u"Closing balance: 8 "_s), qPrintable(summary(pages)));
    ReportTest::closePreviews();
    QVERIFY(app.messages->shown.isEmpty());

    // The same statement as a PDF file.
    const QString pdf = app.path(u"rossi.pdf"_s);
    // The next file dialog answers with this path.
    app.files->names.enqueue(pdf);
    w.cmdPdf->click();
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // The file must carry PDF markers and declare exactly one page.
    QCOMPARE(ReportTest::pdfPageCount(pdf), 1);

    // Never onto the ledger's log (here through a link named as a PDF), nor
    // onto something that is not a regular file.
    if (app.onServer())
        return;
    // SQLite keeps the write-ahead log beside the database file, under the same name plus "-wal".
    const QString ledger = app.ctx().NomeDatabase();
    {
        auto desk = app.open(); // another desk at work: the log is in use
        QVERIFY(desk->exec(u"UPDATE Customers SET RagioneSociale = 'Rossi Mario Spa'"_s));
        // One link named like a PDF points at the log; the other points at /dev/null, which is no
        // regular file.
        QVERIFY(QFile::link(ledger + u"-wal"_s, app.path(u"log.pdf"_s)));
        QVERIFY(QFile::link(u"/dev/null"_s, app.path(u"null.pdf"_s)));
        // A copy of the log taken now proves afterwards that neither refused export wrote into it.
        const QByteArray logBefore = readFile(ledger + u"-wal"_s);
        const struct {
            QString name;
            QString message;
        } refusals[] = {
            { u"log.pdf"_s, app.ctx().Testo(572) },
            { u"null.pdf"_s, app.ctx().Testo(573).arg(app.path(u"null.pdf"_s)) },
        };
        for (const auto &refusal : refusals) {
            app.messages->clear();
            app.files->names.enqueue(app.path(refusal.name));
            w.cmdPdf->click();
            // Each attempt must show exactly one message, ending with the refusal expected for
            // that target.
            QCOMPARE(app.messages->shown.size(), 1);
            QVERIFY2(app.messages->last().text.endsWith(refusal.message),
                qPrintable(app.messages->last().text));
        }
        // The log is byte for byte unchanged, and the link was not replaced by a file.
        QCOMPARE(readFile(ledger + u"-wal"_s), logBefore);
        QVERIFY(QFileInfo(app.path(u"log.pdf"_s)).isSymLink());
    }
    // Once every connection is released, a new one asks SQLite to check the whole database.
    Database::letGoOfAll();
    auto db = app.open();
    Statement q = db->select(u"PRAGMA integrity_check"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
}

void TestCustomerStatement::previewProposesTheStatementInItsLanguage_data()
{
    // Language 0 runs the Italian texts and 1000 the English ones; name and filter are what the
    // export dialog must propose.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("Italian") << 0 << "Estratto conto cliente ROSSI.pdf"
                             << "File PDF (*.pdf)";
    QTest::newRow("English") << 1000 << "Customer statement ROSSI.pdf"
                             << "PDF files (*.pdf)";
}

// The statement's preview proposes its file under the window's own words, in
// the window's language, for an export and for a print to a PDF file alike.
void TestCustomerStatement::previewProposesTheStatementInItsLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, name);
    QFETCH(QString, filter);
    TestApp app(language == 1000 ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                 : QLocale(QLocale::Italian, QLocale::Italy),
        qint16(language));
    ReportTest::useShippedReports(app);
    app.createDatabase();
    {
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        app.addMovement(u"ROSSI"_s, u"2026-12-02"_s, 10, 0);
    }
    StatementWindow w(app.ctx(), u"ROSSI"_s);
    w.show();
    w.cmdPreview->click();
    ReportPreview *preview = ReportTest::openPreview();
    QVERIFY(preview);
    // An empty answer makes the export dialog count as cancelled, so only its proposal is
    // examined.
    app.files->names.enqueue(QString()); // cancelled
    preview->findChild<QToolButton *>(u"cmdExportPdf"_s)->click();
    QCOMPARE(app.files->calls.size(), 1);
    // Only the file name is compared, because the folder comes from the test world.
    QCOMPARE(QFileInfo(app.files->calls.last().initialPath).fileName(), name);
    QCOMPARE(app.files->calls.last().filter, filter);

    // An earlier print target named Statement.pdf is set first; the print dialog must keep its
    // folder but propose the statement's own name.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(u"Statement.pdf"_s));
    QString proposed;
    // The print dialog is refused; onShow records the output file name it was offered.
    app.print->accept = false;
    app.print->onShow = [&proposed](QPrinter &printer) { proposed = printer.outputFileName(); };
    preview->findChild<QToolButton *>(u"cmdPrint"_s)->click();
    QCOMPARE(proposed, app.path(name));
    // Cancelling both dialogs must raise no message.
    QVERIFY(app.messages->shown.isEmpty());
}

QTEST_MAIN(TestCustomerStatement)
#include "tst_customerstatement.moc"
