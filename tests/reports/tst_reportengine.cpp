// SPDX-License-Identifier: GPL-3.0-or-later
// The report layer: definition files, pagination of any single page against a
// whole streamed run, the shipped definitions, the PDF writer and the preview.
#include "ReportTestSupport.h"
#include "data/Database.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPainter.h"
#include "reports/ReportPdfWriter.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
#endif

using namespace ReportTest;

namespace {

const QByteArray kGrouped = R"(
[Report]
Title = Movimenti
Table = History
Lookup = Customers.Codice = RifCliente
Sort = Data
PageText = {page}/{pages}
NoData = niente

[Group]
Field = rifcliente
Header = {Customers.Codice} {Customers.RagioneSociale}
Continued = (segue)
Footer = tot {count} {net}
Totals = TokenPlus, TokenMinus
Net = TokenPlus - TokenMinus

[Column]
Field = Data
Format = Date
Width = 25

[Column]
Field = Descrizione

[Column]
Field = TokenPlus
Format = Integer
Width = 15

[Column]
Field = TokenMinus
Format = Integer
Width = 15

[Summary]
Text = tutti {count} {net}
Totals = TokenPlus, TokenMinus
Net = TokenPlus - TokenMinus
)";

// Compares two pages by turning each into a list of strings and comparing the lists, so any
// difference in number, count, continued text, slot, kind, text or cells counts. On a mismatch
// both descriptions go into *why, the first page above the streamed one, so a caller has to pass a
// non-null why.
bool samePage(const ReportPage &a, const ReportPage &b, QString *why)
{
    // First entry is "number/count [continued]"; then one entry per line as
    // "slot:kind:text:cells", with the cells joined by '|'. For example, page 2 of 5 that goes on
    // a group holds "2/5 [K003 … (segue)]".
    auto describe = [](const ReportPage &p) {
        QStringList out {
            QStringLiteral("%1/%2 [%3]").arg(p.number).arg(p.count).arg(p.continued)
        };
        // The two-argument arg() fills %3 with the line's text and %4 with its joined cells in a
        // single pass, so text that itself contains "%4" cannot be substituted a second time.
        for (const ReportLine &l : p.lines)
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(l.slot)
                       .arg(int(l.kind))
                       .arg(l.text, l.cells.join(u'|'));
        return out;
    };
    // Both descriptions are built before comparing because both are also needed for the message
    // when they differ.
    const QStringList da = describe(a), db = describe(b);
    if (da == db)
        return true;
    *why = da.join(u'\n') + QStringLiteral("\n--- streamed ---\n") + db.join(u'\n');
    return false;
}

// A one-page PDF standing for a file written earlier.
QByteArray writeEarlierPdf(const QString &path)
{
    // The writer is given the target path directly, so the earlier file sits under the same name
    // the later tests write to.
    ReportPdfWriter w(path);
    // On open or close failure the function returns an empty array; callers check for non-empty
    // before relying on an earlier file.
    if (!w.open(QSizeF(210, 297), QStringLiteral("Precedente")))
        return {};
    w.text(ReportCanvas::Font::Body, 20, 30, QStringLiteral("file precedente"));
    w.endPage();
    // The bytes are read back only after close() succeeds, so the returned array is exactly what
    // is on disk and can be compared byte for byte later.
    return w.close() ? readFile(path) : QByteArray();
}

QStringList entries(const QString &dir)
{
    // Hidden entries are listed too, so a leftover file whose name starts with a dot still makes a
    // before/after comparison of a folder fail.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The preview's "Esporta PDF..." through the file dialog, or its "Stampa" on a
// printer that makes the PDF file `target`.
void runToFile(TestApp &app, ReportPreview *p, const QString &way, const QString &target)
{
    // Any value other than "export" takes the print path.
    if (way == QStringLiteral("export")) {
        app.files->names.enqueue(target);
        // The queued name is what the test file dialog returns for the next request; it is queued
        // before the click because the dialog is asked during the click.
        p->findChild<QToolButton *>(QStringLiteral("cmdExportPdf"))->click();
    } else {
        // The file is chosen in the print dialog, over the name it proposes.
        app.print->onShow = [target](QPrinter &printer) { printer.setOutputFileName(target); };
        p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    }
}

} // namespace

// Qt Test case: each private slot is run as a test, and each slot ending in _data supplies the
// rows for the slot of the same name without the suffix.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls cleanup after every test function, so a preview left open by one test, even
    // one that failed half-way, is closed before the next starts.
    void cleanup() { closePreviews(); }
    void definitionErrors_data();
    void definitionErrors();
    void namesAreCheckedAgainstTheDatabase_data();
    void namesAreCheckedAgainstTheDatabase();
    void anyPageEqualsTheStreamedRun_data();
    void anyPageEqualsTheStreamedRun();
    void headerKeepsItsFirstRow();
    void shippedDefinitionsRun_data();
    void shippedDefinitionsRun();
    void statisticsListHighestFirst();
    void currentFolderComesFirst();
    void pdfWriterMakesAReadableFile();
    void previewNavigatesZoomsPrintsAndExports();
    void pdfFailureKeepsTheEarlierFile_data();
    void pdfFailureKeepsTheEarlierFile();
    void pdfReplacesTheEarlierFileOnlyWhenComplete_data();
    void pdfReplacesTheEarlierFileOnlyWhenComplete();
    void pdfWriterReplacesOnlyWhenClosed();
    void dataChangingUnderThePreviewIsHarmless();
    void cancelKeepsTheEarlierFileAndThePreview_data();
    void cancelKeepsTheEarlierFileAndThePreview();
    void progressShowsBeforeTheDataAreRead_data();
    void progressShowsBeforeTheDataAreRead();
    void previewPrintWithoutPrinter();
    void previewTextsInBothLanguages_data();
    void previewTextsInBothLanguages();

private:
    // Builds a fresh database with the shipped reports and fills Customers and History in one
    // transaction. The number of History rows per customer is driven by maxRows, so different
    // tests get different data shapes from the same code.
    void fillLedger(TestApp &app, int customers, int maxRows)
    {
        app.createDatabase();
        useShippedReports(app);
        auto db = app.open();
        // All inserts share one transaction; if commit fails, QVERIFY stops this helper.
        Transaction transaction(*db);
        for (int c = 0; c < customers; ++c) {
            // Codes are zero-padded to three digits (K000, K001 … K029), so sorting by Codice as
            // text matches numeric order.
            const QString code = QStringLiteral("K%1").arg(c, 3, 10, QLatin1Char('0'));
            // Every third customer (c = 0, 3, 6 …) gets ClienteAttivo 0. RiepilogoGettoni is (c·37
            // mod 50) − 10, which ranges from −10 to 39; c = 1 gives 27 and c = 2 gives 14.
            db->exec(QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo, "
                                    "RiepilogoGettoni) VALUES (?, ?, ?, ?)"),
                { QStringLiteral("Cliente %1").arg(c), code, c % 3 ? 1 : 0, (c * 37) % 50 - 10 });
            // With maxRows 9 this is 7c mod 10, so c = 0, 10 and 20 get no rows and 27 of 30
            // customers have movements. With maxRows 6 it is 7c mod 7, which is zero for every c,
            // so History stays empty.
            const int n = (c * 7) % (maxRows + 1); // 0 .. maxRows rows, in varied sizes
            // Odd rows store the code in lower case, so a group must match codes regardless of
            // case. Dates fall within 400 days from 2020-01-01; TokenPlus is r mod 3 (0–2) and
            // TokenMinus is (r+c) mod 4 (0–3).
            for (int r = 0; r < n; ++r)
                db->exec(
                    QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                                   "TokenMinus, Tipo) VALUES (?, ?, ?, ?, ?, 'T')"),
                    { r % 2 ? code.toLower() : code,
                        QStringLiteral("riga %1 di %2").arg(r).arg(code),
                        QDate(2020, 1, 1).addDays((r * 13 + c) % 400).toString(Qt::ISODate), r % 3,
                        (r + c) % 4 });
        }
        QVERIFY(transaction.commit());
    }
};

// Each row is a definition text that parse() must reject, and a piece of text the error message
// must contain.
void TestReportEngine::definitionErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    // A minimal column section that is itself valid; each row adds one fault around it.
    const QByteArray column = "[Column]\nField = Codice\n";
    QTest::newRow("no report section") << column << "no [Report]";
    QTest::newRow("no table") << "[Report]\nTitle = x\n" + column << "without Table";
    QTest::newRow("no column") << QByteArray("[Report]\nTable = Customers\n") << "no [Column]";
    QTest::newRow("unknown section")
        << "[Report]\nTable = Customers\n[Colonna]\n" + column << "unknown section";
    // "Colour = red" is the third line of the text, so the error must give its line number.
    QTest::newRow("unknown setting")
        << "[Report]\nTable = Customers\nColour = red\n" + column << "line 3";
    QTest::newRow("setting outside a section") << "Table = Customers\n" + column << "outside";
    QTest::newRow("line without =") << "[Report]\nTable Customers\n" + column << "Name = value";
    QTest::newRow("bad width") << QByteArray(
        "[Report]\nTable = Customers\n[Column]\nField = Codice\nWidth = wide\n")
                               << "Width";
    // The column section repeated twice gives two columns without Width; the error must point at
    // "Width = *".
    QTest::newRow("two flexible columns")
        << "[Report]\nTable = Customers\n" + column + column << "Width = *";
    QTest::newRow("unknown format")
        << QByteArray("[Report]\nTable = Customers\n[Column]\nField = Codice\nFormat = Money\n")
        << "format";
    QTest::newRow("boolean needs two texts") << QByteArray(
        "[Report]\nTable = Customers\n[Column]\nField = ClienteAttivo\nFormat = Boolean(Sì)\n")
                                             << "format";
    // A Lookup that names only a table, with no "= field" part, is rejected.
    QTest::newRow("bad lookup") << "[Report]\nTable = History\nLookup = Customers\n" + column
                                << "Lookup";
    // A Net made with '+' is rejected, whereas kGrouped's "TokenPlus - TokenMinus" parses.
    QTest::newRow("bad net") << "[Report]\nTable = History\n" + column
            + "[Summary]\nNet = TokenPlus + TokenMinus\n"
                             << "Net";
    QTest::newRow("bad sort") << "[Report]\nTable = Customers\nSort = Codice downwards\n" + column
                              << "sort";
    QTest::newRow("font too big") << "[Report]\nTable = Customers\nFontSize = 40\n" + column
                                  << "FontSize";
}

// Only parse() is involved: no database is opened, so these faults are found from the text alone.
void TestReportEngine::definitionErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    ReportDefinition d;
    QString error;
    // The definition object is passed to parse() but is not checked after the failure.
    QVERIFY(!ReportDefinition::parse(QString::fromUtf8(text), &d, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// Each row parses cleanly but names something the database or the column list cannot supply, so
// only prepare() can reject it.
void TestReportEngine::namesAreCheckedAgainstTheDatabase_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown table")
        << QByteArray("[Report]\nTable = Clienti\n[Column]\nField = Codice\n") << "no table";
    QTest::newRow("unknown column field")
        << QByteArray("[Report]\nTable = Customers\n[Column]\nField = Saldo\n") << "unknown field";
    QTest::newRow("field of a table not read")
        << QByteArray("[Report]\nTable = Customers\n[Column]\nField = History.Data\n")
        << "unknown field";
    QTest::newRow("total not shown") << QByteArray(
        "[Report]\nTable = History\n[Column]\nField = Data\n[Summary]\nTotals = TokenPlus\n")
                                     << "not one of the columns";
    QTest::newRow("total of a text") << QByteArray("[Report]\nTable = History\n[Column]\nField = "
                                                   "Descrizione\n[Summary]\nTotals = Descrizione\n")
                                     << "not a number";
    QTest::newRow("group by a number") << QByteArray(
        "[Report]\nTable = History\n[Group]\nField = TokenPlus\n[Column]\nField = Data\n")
                                       << "text field";
    QTest::newRow("unknown text in a header") << QByteArray(
        "[Report]\nTable = History\n[Group]\nField = RifCliente\nHeader = {Descrizione}\n"
        "[Column]\nField = Data\n") << "cannot be shown";
    QTest::newRow("bad formula") << QByteArray() << "selection formula";
}

// Checks the same fault twice: once from prepare() directly, and once through a full run, which
// must fail without leaving a preview or busy state behind.
void TestReportEngine::namesAreCheckedAgainstTheDatabase()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    TestApp app;
    fillLedger(app, 3, 2);
    ReportDefinition d;
    // The definition must parse, so that any failure after this comes from the database check and
    // not from the text.
    QVERIFY(ReportDefinition::parse(QString::fromUtf8(text.isEmpty() ? kGrouped : text), &d));
    QString error;
    // A formula is passed only for the empty-text row; every other row prepares with no selection.
    const auto doc = ReportDocument::prepare(d, app.ctx().NomeDatabase(),
        text.isEmpty() ? QStringLiteral("{History.Data} <= 3") : QString(),
        { QLocale(QLocale::Italian), QDateTime() }, false, &error);
    QVERIFY(!doc);
    QVERIFY2(error.contains(reason), qPrintable(error));

    // Through the run, the same is a failure the window reports.
    writeDefinition(app.dir(), QStringLiteral("bad.rpt"), text.isEmpty() ? kGrouped : text);
    // Destination 0 is the one that otherwise opens a preview, so a failure here must also prevent
    // that window.
    ReportRequest r { QStringLiteral("bad.rpt"), QStringLiteral("x"), 0,
        text.isEmpty() ? QStringLiteral("{History.Data} <= 3") : QString() };
    // A null parent is passed; the error text is gathered but not checked again here.
    QVERIFY(!runReport(app.ctx(), nullptr, r, &error));
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
}

// Each row gives a page size in lines and a selection formula. The last formula selects nothing,
// because TokenMinus never goes above 3.
void TestReportEngine::anyPageEqualsTheStreamedRun_data()
{
    QTest::addColumn<int>("linesPerPage");
    QTest::addColumn<QString>("formula");
    QTest::newRow("grouped, small pages") << 7 << "";
    QTest::newRow("grouped, 3 lines") << 3 << "";
    QTest::newRow("grouped, bigger pages") << 23 << "{History.TokenMinus} > 0";
    // With no rows selected, the run must still produce pages carrying the NoData text and a
    // summary.
    QTest::newRow("grouped, nothing selected") << 5 << "{History.TokenMinus} > 100";
}

// Streams the whole run once, then fetches each page on its own in reverse order and requires an
// identical page. It then checks row count and totals against a direct SQL query over the same
// data.
void TestReportEngine::anyPageEqualsTheStreamedRun()
{
    QFETCH(int, linesPerPage);
    QFETCH(QString, formula);
    TestApp app;
    // Thirty customers with up to 9 rows each give several groups of varied size, so page breaks
    // fall at many points within groups.
    fillLedger(app, 30, 9);
    ReportDefinition d;
    QVERIFY(ReportDefinition::parse(QString::fromUtf8(kGrouped), &d));
    QString error;
    auto doc = ReportDocument::prepare(d, app.ctx().NomeDatabase(), formula,
        { QLocale(QLocale::Italian), QDateTime() }, true, &error);
    QVERIFY2(doc, qPrintable(error));
    // The number of lines per page is set before any page is asked for; every count below depends
    // on it.
    doc->setLinesPerPage(linesPerPage);
    QList<ReportPage> streamed;
    // The callback returns true to let the run go on to the end, collecting every page in order.
    QVERIFY2(doc->forEachPage(
                 [&](const ReportPage &p) {
                     streamed << p;
                     return true;
                 },
                 &error),
        qPrintable(error));
    // The page count known in advance must match the number of pages the stream produced.
    QCOMPARE(streamed.size(), doc->pageCount());
    // Pages fetched one by one, in any order, are the pages of the whole run.
    for (int i = doc->pageCount() - 1; i >= 0; --i) {
        ReportPage one;
        // Reverse order means a page is built without the pages before it having been built first
        // in this loop.
        QVERIFY(doc->page(i, &one, &error));
        QVERIFY2(samePage(one, streamed.at(i), &error), qPrintable(error));
        // Slots are positions on the page, from 0 to linesPerPage − 1.
        for (const ReportLine &l : one.lines)
            QVERIFY(l.slot >= 0 && l.slot < linesPerPage);
    }
    // Every selected row once, in order of customer and date; totals from the data.
    auto db = app.open();
    // The SQL mirrors the formula by taking what follows '>', so "{History.TokenMinus} > 0"
    // becomes "WHERE TokenMinus > 0". coalesce turns an empty sum into 0.
    Statement q = db->select(
        QStringLiteral("SELECT count(*), coalesce(sum(TokenPlus), 0), coalesce(sum(TokenMinus), 0) "
                       "FROM History")
        + (formula.isEmpty() ? QString()
                             : QStringLiteral(" WHERE TokenMinus > ") + formula.section(u'>', 1)));
    QVERIFY(q.next());
    // Each selected History row appears exactly once across all pages, with none lost or repeated
    // at a page break.
    QCOMPARE(rows(streamed).size(), q.value(0).toInt());
    QCOMPARE(doc->rowCount(), q.value(0).toLongLong());
    // Exactly one summary line over the whole run, whatever the number of pages.
    const QStringList summary = linesOf(streamed, ReportLine::Kind::Summary);
    QCOMPARE(summary.size(), 1);
    // Summary text, then one cell per column: Data and Descrizione are empty, followed by the
    // TokenPlus and TokenMinus totals. With 10 rows, plus 12 and minus 15, it reads "tutti 10
    // -3|||12|15".
    QCOMPARE(summary.first(),
        QStringLiteral("tutti %1 %2|||%3|%4")
            .arg(q.value(0).toInt())
            .arg(q.value(1).toInt() - q.value(2).toInt())
            .arg(q.value(1).toInt())
            .arg(q.value(2).toInt()));
    // Only the empty selection has a NoData line: the text "niente" followed by one empty cell
    // field.
    if (q.value(0).toInt() == 0)
        QCOMPARE(
            linesOf(streamed, ReportLine::Kind::NoData), QStringList { QStringLiteral("niente|") });
}

// On pages of 6 lines, a group header is never left in the last slot without a row after it, and a
// page that starts mid-group carries the continued text instead of repeating the header.
void TestReportEngine::headerKeepsItsFirstRow()
{
    TestApp app;
    fillLedger(app, 30, 9);
    ReportDefinition d;
    QVERIFY(ReportDefinition::parse(QString::fromUtf8(kGrouped), &d));
    auto doc = ReportDocument::prepare(d, app.ctx().NomeDatabase(), {},
        { QLocale(QLocale::Italian), QDateTime() }, false, nullptr);
    QVERIFY(doc);
    // Six lines per page makes slot 5 the last slot, which is the one checked below.
    doc->setLinesPerPage(6);
    bool sawContinued = false;
    for (int i = 0; i < doc->pageCount(); ++i) {
        ReportPage p;
        QVERIFY(doc->page(i, &p));
        // A header in slot 5 would be the final line of the page, with its first row on the next
        // page.
        for (const ReportLine &l : p.lines)
            QVERIFY2(!(l.kind == ReportLine::Kind::GroupHeader && l.slot == 5),
                "a group header alone at the bottom of a page");
        // A non-empty continued text marks a page that starts inside a group begun on an earlier
        // page.
        if (!p.continued.isEmpty()) {
            sawContinued = true;
            QVERIFY(p.continued.endsWith(QLatin1String("(segue)")));
            QVERIFY(p.lines.first().kind != ReportLine::Kind::GroupHeader);
        }
    }
    // Small pages and groups of up to 9 rows must break at least one group across pages, so this
    // case has to occur.
    QVERIFY(sawContinued);
    // Codes that differ only in letter case are one customer.
    QCOMPARE(doc->groupCount(), 27); // customers with at least one movement
}

// Each shipped definition is run with a formula that matches its table: customer lists and
// statistics filter on Customers, movement lists on History. The movement lists use 'k001' in
// lower case.
void TestReportEngine::shippedDefinitionsRun_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("formula");
    for (const char *f : { "Cli1.rpt", "Cli2.rpt", "Cli3.rpt", "Cli1_en.rpt", "Cli2_en.rpt",
             "Cli3_en.rpt", "StaAcq.rpt", "StaAc_en.rpt", "StaUso.rpt", "StaUs_en.rpt" })
        QTest::newRow(f) << f
                         << "{Customers.ClienteAttivo}=true  AND {Customers.RiepilogoGettoni}<= 3";
    // The History formula selects dates within 2020 and one customer code.
    for (const char *f : { "mov.rpt", "mov1.rpt", "mov_en.rpt", "mov_en1.rpt" })
        QTest::newRow(f) << f
                         << "{History.data} in date(2020,1,1) to date(2020,12,31) AND "
                            "{History.RifCliente}='k001'";
}

// Runs a shipped definition three ways: to the preview, to the printer with output going to a PDF
// file, and to a PDF export with no formula.
void TestReportEngine::shippedDefinitionsRun()
{
    QFETCH(QString, file);
    QFETCH(QString, formula);
    TestApp app;
    // With maxRows 6, fillLedger leaves History empty, so the movement definitions run on no rows
    // while the customer definitions list 12 customers.
    fillLedger(app, 12, 6);
    const QString pdf = app.path(QStringLiteral("out.pdf"));
    QString error;
    // Preview, then the whole list to the printer and to PDF.
    QVERIFY2(runReport(app.ctx(), nullptr, { file, QStringLiteral("titolo"), 0, formula }, &error),
        qPrintable(error));
    // The preview must have rendered an image of its current page.
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QVERIFY(!preview->pageImage().isNull());
    // The printer's output file is set before the destination-1 run, so that "printing" writes a
    // PDF that can be counted.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("printed.pdf")));
    QVERIFY2(runReport(app.ctx(), nullptr, { file, QStringLiteral("titolo"), 1, formula }, &error),
        qPrintable(error));
    // The test data fit on one printed page for every shipped definition.
    QCOMPARE(pdfPageCount(app.path(QStringLiteral("printed.pdf"))), 1);
    // The export takes no formula, so every row of the data is read.
    QVERIFY2(exportReportPdf(app.ctx(), { file, QStringLiteral("titolo"), 0, {} }, pdf, &error),
        qPrintable(error));
    QVERIFY(pdfPageCount(pdf) >= 1);
}

// Four customers with known RiepilogoGettoni; the statistics list must sort them highest first,
// keep the two ties of 5 in A, C order, and total them.
void TestReportEngine::statisticsListHighestFirst()
{
    TestApp app;
    app.createDatabase();
    useShippedReports(app);
    app.addCustomer(QStringLiteral("A"), QStringLiteral("Uno"));
    // B is created with the extra false argument and must still appear in the list, first with 40.
    app.addCustomer(QStringLiteral("B"), QStringLiteral("Due"), false);
    app.addCustomer(QStringLiteral("C"), QStringLiteral("Tre"));
    app.addCustomer(QStringLiteral("D"), QStringLiteral("Quattro"));
    // A and C both get 5, B gets 40 and D falls to the ELSE branch with 0: a total of 50 over 4
    // customers.
    app.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = CASE Codice WHEN 'A' THEN 5 "
                            "WHEN 'B' THEN 40 WHEN 'C' THEN 5 ELSE 0 END"));
    QList<ReportPage> printed;
    // The observer gets each page as it is printed, so the rows can be read without parsing the
    // PDF.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("sta.pdf")));
    ReportRequest r;
    r.reportFile = QStringLiteral("StaUso.rpt");
    r.windowTitle = app.ctx().Testo(210);
    // Destination 1 prints to the output file set just above instead of opening a preview.
    r.destination = 1;
    ReportOptions period;
    // The period goes in as the subtitle through the options overload of runReport.
    period.subtitle = QStringLiteral("dal 01/01/2026 al 31/12/2027");
    QString error;
    QVERIFY2(runReport(app.ctx(), nullptr, r, period, &error), qPrintable(error));
    // Rows are compared as code|name|value; the ties at 5 stay in code order, A before C.
    QCOMPARE(rows(printed),
        (QStringList { u"B|Due|40"_s, u"A|Uno|5"_s, u"C|Tre|5"_s, u"D|Quattro|0"_s }));
    // One summary line: the customer count in the text and 50 in the value column.
    QCOMPARE(linesOf(printed, ReportLine::Kind::Summary),
        QStringList { QStringLiteral("Totale — clienti: 4|||50") });
}

// A definition with a bare name is looked for in the current data folder before the shipped
// reports folder; names with a path are not resolved at all.
void TestReportEngine::currentFolderComesFirst()
{
    TestApp app;
    fillLedger(app, 3, 2);
    // Before any local copy exists, the name resolves inside the shipped reports folder.
    QVERIFY(reportPath(app.ctx(), QStringLiteral("Cli1.rpt")).startsWith(shippedReports()));
    // The local Cli1.rpt sorts by Codice in descending order, so using it shows as a reversed
    // list.
    writeDefinition(app.dir(), QStringLiteral("Cli1.rpt"),
        "[Report]\nTitle = PROPRIO\nTable = Customers\nSort = Codice DESC\n"
        "[Column]\nField = Codice\n");
    QCOMPARE(reportPath(app.ctx(), QStringLiteral("Cli1.rpt")),
        QDir(app.dir()).absoluteFilePath(QStringLiteral("Cli1.rpt")));
    QString error;
    QVERIFY2(runReport(app.ctx(), nullptr,
                 { QStringLiteral("Cli1.rpt"), QStringLiteral("t"), 0, {} }, &error),
        qPrintable(error));
    // With 3 customers, the local definition's order gives K002, K001, K000 on the first page.
    QCOMPARE(
        rows({ openPreview()->pageContent() }), (QStringList { u"K002"_s, u"K001"_s, u"K000"_s }));
    // Only bare names are looked for.
    QVERIFY(reportPath(app.ctx(), shippedReports() + QStringLiteral("/Cli2.rpt")).isEmpty());
    // A relative path that climbs out of a folder resolves to an empty result, as does a name that
    // exists nowhere.
    QVERIFY(reportPath(app.ctx(), QStringLiteral("../reports/Cli2.rpt")).isEmpty());
    QVERIFY(reportPath(app.ctx(), QStringLiteral("Cli9.rpt")).isEmpty());
}

// Checks the writer's text encoding, a three-page file, its font widths, and that the
// cross-reference table gives each object's true byte offset.
void TestReportEngine::pdfWriterMakesAReadableFile()
{
    TestApp app;
    // Each character maps to the one byte the test pins, while plain ASCII letters and parentheses
    // pass through unchanged.
    QCOMPARE(
        ReportPdfWriter::encode(QStringLiteral("Perù € …(x)")), QByteArray("Per\xF9 \x80 \x85(x)"));
    // A character with no byte in that encoding becomes '?'.
    QCOMPARE(ReportPdfWriter::encode(QStringLiteral("Ж")), QByteArray("?"));

    const QString path = app.path(QStringLiteral("w.pdf"));
    ReportPdfWriter w(path);
    QVERIFY(w.open(QSizeF(210, 297), QStringLiteral("Prova")));
    // The text contains parentheses and a backslash, which PDF literal strings treat specially, so
    // a page count that reads back as 3 shows they were written correctly.
    for (int i = 0; i < 3; ++i) {
        w.setBaseSize(9);
        w.text(ReportCanvas::Font::Body, 20, 30, QStringLiteral("pagina (%1) \\ è").arg(i));
        w.fill(QRectF(10, 10, 50, 5), QColor(240, 240, 240));
        w.line(QPointF(10, 40), QPointF(200, 40), 0.3, Qt::black);
        w.endPage();
    }
    QVERIFY(w.close());
    // The file must parse as three pages once closed.
    QCOMPARE(pdfPageCount(path), 3);
    // Widths of the standard face: "MM" is twice "M", bold is wider.
    QCOMPARE(w.width(ReportCanvas::Font::Body, QStringLiteral("MM")),
        2 * w.width(ReportCanvas::Font::Body, QStringLiteral("M")));
    // Bold text must measure wider than body text for the same string.
    QVERIFY(w.width(ReportCanvas::Font::Bold, QStringLiteral("abc"))
        > w.width(ReportCanvas::Font::Body, QStringLiteral("abc")));

    // Every entry of the cross-reference table points at its object.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The last "\nxref\n" plus one is the offset of the 'x' of "xref", which is the number
    // startxref must give.
    const qsizetype xref = bytes.lastIndexOf("\nxref\n") + 1;
    QVERIFY(xref > 0);
    // "startxref\n" is 10 bytes, so what follows it, up to the next newline, is the stated offset
    // of the table.
    QCOMPARE(
        bytes.mid(bytes.lastIndexOf("startxref\n") + 10).split('\n').first().toLongLong(), xref);
    const QList<QByteArray> lines = bytes.mid(xref).split('\n');
    // The second number of the subsection header is the count of entries, including the free entry
    // for object 0.
    const int count = lines.at(1).split(' ').at(1).toInt();
    // Object 0 is the head of the free list and has no object to point at, so the loop starts at
    // 1.
    for (int n = 1; n < count; ++n) {
        // The first 10 characters of an entry are its byte offset, zero-padded.
        const qint64 offset = lines.at(2 + n).left(10).toLongLong();
        // The object header must start exactly at that offset, for example "3 0 obj" for entry 3.
        QVERIFY2(bytes.mid(offset).startsWith(QByteArray(QByteArray::number(n) + " 0 obj")),
            qPrintable(QString::number(n)));
    }
}

// Drives the preview's buttons, page box, keys and zoom, then its print and export, including a
// cancelled dialog and a file that cannot be written.
void TestReportEngine::previewNavigatesZoomsPrintsAndExports()
{
    TestApp app;
    fillLedger(app, 30, 9);
    QString error;
    QVERIFY(runReport(app.ctx(), nullptr,
        { QStringLiteral("mov.rpt"), QStringLiteral("Elenco movimenti"), 0,
            QStringLiteral("{History.data} in date(2019,1,1) to date(2022,1,1)") },
        &error));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    // The preview must block the rest of the application while it is open.
    QVERIFY(p->isModal() || p->windowModality() == Qt::ApplicationModal);
    QCOMPARE(p->windowTitle(), QStringLiteral("Elenco movimenti"));
    QVERIFY(p->pageCount() >= 3);
    auto *next = p->findChild<QToolButton *>(QStringLiteral("cmdNext"));
    auto *last = p->findChild<QToolButton *>(QStringLiteral("cmdLast"));
    auto *first = p->findChild<QToolButton *>(QStringLiteral("cmdFirst"));
    auto *box = p->findChild<QLineEdit *>(QStringLiteral("txtPage"));
    // On the first page the button that goes to the first page is disabled.
    QVERIFY(!first->isEnabled());
    next->click();
    QCOMPARE(p->currentPage(), 1);
    // The page box is 1-based: page index 1 shows as "2".
    QCOMPARE(box->text(), QStringLiteral("2"));
    last->click();
    QCOMPARE(p->currentPage(), p->pageCount() - 1);
    QVERIFY(!next->isEnabled());
    QVERIFY(!linesOf({ p->pageContent() }, ReportLine::Kind::Summary).isEmpty());
    // Typing 2 and pressing Return goes to index 1, back from the last page.
    box->setText(QStringLiteral("2"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(p->currentPage(), 1);
    QVERIFY(p->isVisible());
    // PageDown on the window moves one page forward, from index 1 to 2.
    QTest::keyClick(p, Qt::Key_PageDown);
    QCOMPARE(p->currentPage(), 2);

    const int width = p->pageImage().width();
    // Zooming changes the size of the image but not the page shown.
    p->setZoom(2.0);
    QVERIFY(p->pageImage().width() > width);
    QCOMPARE(p->currentPage(), 2);

    // Print: the print dialog first; a cancel prints nothing.
    const QString printed = app.path(QStringLiteral("printed.pdf"));
    ReportPrinter(app.ctx()).setOutputFileName(printed);
    // With the print dialog refused, it is still shown once but nothing is written.
    app.print->accept = false;
    p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    QCOMPARE(app.print->shown, 1);
    QVERIFY(!QFile::exists(printed));
    app.print->accept = true;
    // The hook sets the file while the dialog is shown; the resulting PDF has as many pages as the
    // preview.
    app.print->onShow = [printed](QPrinter &printer) { printer.setOutputFileName(printed); };
    p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    QCOMPARE(pdfPageCount(printed), p->pageCount());

    // Export: the file dialog; ".pdf" is added to a bare name.
    app.files->names.enqueue(app.path(QStringLiteral("esportato")));
    // The queued name had no extension, so the file is looked for with ".pdf" added.
    p->findChild<QToolButton *>(QStringLiteral("cmdExportPdf"))->click();
    QCOMPARE(pdfPageCount(app.path(QStringLiteral("esportato.pdf"))), p->pageCount());
    // An empty name stands for a cancelled file dialog: no message follows.
    app.files->names.enqueue(QString()); // cancelled
    p->findChild<QToolButton *>(QStringLiteral("cmdExportPdf"))->click();
    QVERIFY(app.messages->shown.isEmpty());

    // A file that cannot be written is named, with the system's reason.
    const QString unwritable = app.path(QStringLiteral("no/such/folder/x.pdf"));
    // The folders of this path do not exist, so the PDF cannot be created there.
    app.files->names.enqueue(unwritable);
    p->findChild<QToolButton *>(QStringLiteral("cmdExportPdf"))->click();
    // The message names the file in native separators on its own line, and the system's reason
    // follows after a newline.
    QVERIFY(app.messages->last().text.startsWith(QStringLiteral("Impossibile creare o scrivere il "
                                                                "file PDF:\n")
        + QDir::toNativeSeparators(unwritable) + QLatin1Char('\n')));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.busy->depth, 0);

    p->findChild<QToolButton *>(QStringLiteral("cmdClose"))->click();
    QVERIFY(!p->isVisible());
}

// Ten rows: each of the five faults, for both export and print.
void TestReportEngine::pdfFailureKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("fault");
    // The last two faults start from an earlier PDF at the target; the first three have no
    // readable earlier file.
    for (const char *way : { "export", "print" })
        for (const char *fault :
            { "missing folder", "below a file", "a folder", "read-only folder", "full disk" })
            QTest::addRow("%s, %s", way, fault) << way << fault;
}

// A PDF that cannot be made whole is reported by its name and the system's
// reason, never as a missing report, and an earlier file of that name stays.
void TestReportEngine::pdfFailureKeepsTheEarlierFile()
{
    // After the fault, exactly one stop message naming the file and a real system reason must be
    // shown; busy state is cleared; the target and both folders are as before. If there was an
    // earlier file, a later normal run must replace it.
    QFETCH(QString, way);
    QFETCH(QString, fault);
    TestApp app;
    fillLedger(app, 30, 9);
    QString error;
    QVERIFY(runReport(
        app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }, &error));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    const QString folder = app.path(QStringLiteral("cartella"));
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("cartella")));
    QString target = app.path(QStringLiteral("cartella/lista.pdf"));
    QByteArray earlier;
    // The parent folder does not exist.
    if (fault == QStringLiteral("missing folder")) {
        target = app.path(QStringLiteral("manca/lista.pdf"));
    } else if (fault == QStringLiteral("below a file")) {
        writeFile(app.path(QStringLiteral("file")), "x");
        target = app.path(QStringLiteral("file/lista.pdf"));
    } else if (fault == QStringLiteral("a folder")) {
        QVERIFY(QDir(folder).mkdir(QStringLiteral("lista.pdf")));
    } else {
        earlier = writeEarlierPdf(target);
        QCOMPARE(pdfPageCount(target), 1);
    }
    // Snapshots of both folders, so any file the failed run leaves behind, temporary ones
    // included, shows up in the comparison.
    const QStringList before = entries(app.dir()), beforeInFolder = entries(folder);

#ifdef Q_OS_LINUX
    // The current file size limit is saved so it can be put back after the run.
    rlimit previous {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it turns
    // the overflow into a failed write.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (fault == QStringLiteral("read-only folder")) {
        // Owner read and execute only: the folder can be listed but nothing can be created in it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(QDir(folder).filePath(QStringLiteral("prova")));
        // If a file can still be created, permissions are not enforced for this user, so the
        // folder is restored and the row is skipped.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFile::permissions(app.dir()));
            QSKIP("this user writes in any folder");
        }
    } else if (fault == QStringLiteral("full disk")) {
#ifdef Q_OS_LINUX
        // A disk that fills up after the first bytes of any file.
        rlimit small = previous;
        // Any write past 1500 bytes in any file now fails.
        small.rlim_cur = 1500;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
#else
        QSKIP("file size limits are set this way on Linux only");
#endif
    }
    // Everything up to here only sets up the fault; this click is the run under test.
    runToFile(app, p, way, target);
#ifdef Q_OS_LINUX
    // Limit, handler and permissions are restored before any check, because a failing check leaves
    // the test at once.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
#endif
    QFile::setPermissions(folder, QFile::permissions(app.dir()));

    // Exactly one message: one failure, reported once.
    QCOMPARE(app.messages->shown.size(), 1);
    // The head is string 421 followed by the native path, each ending with a newline; the
    // remainder is the reason.
    const QString head = app.ctx().Testo(421) + QLatin1Char('\n') + QDir::toNativeSeparators(target)
        + QLatin1Char('\n');
    const QString text = app.messages->last().text;
    QVERIFY2(text.startsWith(head), qPrintable(text));
    // What follows the head must be a real reason, not empty and not the generic "Unknown error".
    const QString reason = text.mid(head.size());
    QVERIFY2(!reason.isEmpty() && reason != QStringLiteral("Unknown error"), qPrintable(text));
    // Text 848 must not appear: a failure to write is not to be shown as a missing report.
    QVERIFY(!text.contains(app.ctx().Testo(848)));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.busy->depth, 0);
    // The earlier file, or emptiness when there was none, must be unchanged byte for byte.
    QCOMPARE(readFile(target), earlier);
    // No new entry in the data folder or in the subfolder.
    QCOMPARE(entries(app.dir()), before);
    QCOMPARE(entries(folder), beforeInFolder);

    // Once the fault is gone, a normal run replaces the earlier file.
    if (!earlier.isEmpty()) {
        // The fault has been lifted by now, so the same call must succeed with no new message.
        runToFile(app, p, way, target);
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(pdfPageCount(target), p->pageCount());
        QCOMPARE(entries(folder), beforeInFolder);
    }
}

// One row per way of making the file.
void TestReportEngine::pdfReplacesTheEarlierFileOnlyWhenComplete_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("export") << QStringLiteral("export");
    QTest::newRow("print") << QStringLiteral("print");
}

// While pages are being written, the target on disk is still the earlier file:
// that is what an interruption at any of those moments would leave.
void TestReportEngine::pdfReplacesTheEarlierFileOnlyWhenComplete()
{
    QFETCH(QString, way);
    TestApp app;
    fillLedger(app, 30, 9);
    QString error;
    QVERIFY(runReport(
        app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }, &error));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("cartella")));
    const QString folder = app.path(QStringLiteral("cartella"));
    const QString target = QDir(folder).filePath(QStringLiteral("lista.pdf"));
    const QByteArray earlier = writeEarlierPdf(target);
    QVERIFY(!earlier.isEmpty());

    // The observer runs once per page as it is written, checking at that moment whether the target
    // still holds the earlier bytes.
    int pages = 0, earlierKept = 0;
    // Each page adds 1 to pages, and 1 to earlierKept if the file on disk is still the earlier
    // one.
    setReportPageObserver(app.ctx(), [&](const ReportPage &) {
        ++pages;
        earlierKept += readFile(target) == earlier;
    });
    runToFile(app, p, way, target);
    QVERIFY(app.messages->shown.isEmpty());
    QVERIFY(pages >= 3);
    // The target may change only after the last page has been written, so every page must have
    // seen the earlier file.
    QCOMPARE(earlierKept, pages);
    QCOMPARE(pdfPageCount(target), p->pageCount());
    // Once done, no temporary file is left next to the target.
    QCOMPARE(entries(folder), QStringList { QStringLiteral("lista.pdf") });
}

// The writer replaces the earlier file only on a successful close; if it is destroyed without
// close, or closed a second time, the file is left as it was.
void TestReportEngine::pdfWriterReplacesOnlyWhenClosed()
{
    TestApp app;
    const QString path = app.path(QStringLiteral("w.pdf"));
    const QByteArray earlier = writeEarlierPdf(path);
    QVERIFY(!earlier.isEmpty());
    const QStringList before = entries(app.dir());
    // Writes two pages without closing, so the file on disk must not change yet.
    auto twoPages = [](ReportPdfWriter &w) {
        for (int i = 0; i < 2; ++i) {
            w.text(ReportCanvas::Font::Body, 20, 30, QStringLiteral("pagina %1").arg(i));
            w.endPage();
        }
    };
    {
        // Given up half-way: the earlier file and nothing else.
        ReportPdfWriter w(path);
        // The writer goes out of scope at the closing brace without close().
        QVERIFY(w.open(QSizeF(210, 297), QStringLiteral("Nuovo")));
        twoPages(w);
        // The earlier file still holds while pages are open.
        QCOMPARE(readFile(path), earlier);
    }
    // After destruction: still the earlier file, and no leftover entries.
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(entries(app.dir()), before);
    ReportPdfWriter w(path);
    QVERIFY(w.open(QSizeF(210, 297), QStringLiteral("Nuovo")));
    twoPages(w);
    QCOMPARE(readFile(path), earlier);
    // close() puts the new file in place; it has 2 pages, under the same name.
    QVERIFY(w.close());
    QCOMPARE(pdfPageCount(path), 2);
    QCOMPARE(entries(app.dir()), before);
    // Closing twice does no harm.
    QVERIFY(!w.close());
    // The failed second close left the two-page file intact.
    QCOMPARE(pdfPageCount(path), 2);
}

// Deleting every History row under an open preview must not break paging; a later export reads the
// now empty data.
void TestReportEngine::dataChangingUnderThePreviewIsHarmless()
{
    TestApp app;
    fillLedger(app, 30, 9);
    QString error;
    QVERIFY(runReport(
        app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }, &error));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    const int before = rows({ p->pageContent() }).size();
    QVERIFY(before > 0);
    // All movements are removed while the preview still holds its pages.
    app.exec(QStringLiteral("DELETE FROM History"));
    // Every page is shown once after the delete, then the first again.
    for (int i = 0; i < p->pageCount(); ++i)
        p->showPage(i);
    p->showPage(0);
    // A file's pages are read as they are shown; a server's preview shows the
    // ledger of one moment, the one it opened on.
    if (app.onServer())
        QCOMPARE(rows({ p->pageContent() }).size(), before);
    else
        QVERIFY(rows({ p->pageContent() }).isEmpty());
    // A whole run reads the data afresh.
    app.files->names.enqueue(app.path(QStringLiteral("dopo.pdf")));
    // exportPdf() asks the file dialog for a name, which is the one queued just above.
    p->exportPdf();
    // With History empty, the new run is a single page.
    QCOMPARE(pdfPageCount(app.path(QStringLiteral("dopo.pdf"))), 1);
}

// Each row gives the way, the progress title it must show, and the step at which the test progress
// window cancels.
void TestReportEngine::cancelKeepsTheEarlierFileAndThePreview_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("export, first page")
        << QStringLiteral("export") << QStringLiteral("Creazione del file PDF in corso...") << 1;
    QTest::newRow("export, half-way")
        << QStringLiteral("export") << QStringLiteral("Creazione del file PDF in corso...") << 2;
    QTest::newRow("print, half-way")
        << QStringLiteral("print") << QStringLiteral("Stampa in corso...") << 2;
}

// Cancel in the progress window of a PDF export or a print to a PDF file: no
// message, no new file, the earlier file byte for byte, and the preview goes
// on working.
void TestReportEngine::cancelKeepsTheEarlierFileAndThePreview()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(int, cancelAt);
    TestApp app;
    fillLedger(app, 30, 9);
    QString error;
    QVERIFY(runReport(
        app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }, &error));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    QVERIFY(p->pageCount() >= 3);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("cartella")));
    const QString folder = app.path(QStringLiteral("cartella"));
    const QString target = QDir(folder).filePath(QStringLiteral("lista.pdf"));
    const QByteArray earlier = writeEarlierPdf(target);
    QVERIFY(!earlier.isEmpty());

    // The test progress window reports a cancel at step cancelAt; 0 means it never cancels.
    app.progress->cancelAtStep = cancelAt;
    runToFile(app, p, way, target);
    // One progress window was started, with the title for this way.
    QCOMPARE(app.progress->starts, QList<QString> { text });
    // Steps stop at the cancel: with cancelAt 2 there are exactly 2 steps, the last with value 2
    // and maximum the page count.
    QCOMPARE(app.progress->steps.size(), cancelAt);
    QCOMPARE(app.progress->steps.last().value, qint64(cancelAt));
    QCOMPARE(app.progress->steps.last().maximum, qint64(p->pageCount()));
    // Once cancelled, the progress window is closed, and neither a message nor busy state remains.
    QCOMPARE(app.progress->open, 0);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(app.busy->depth, 0);
    // The earlier file is intact and is still the only entry in its folder.
    QCOMPARE(readFile(target), earlier);
    QCOMPARE(entries(folder), QStringList { QStringLiteral("lista.pdf") });

    // The preview stays open and usable: pages, and a run to its end.
    QVERIFY(p->isVisible());
    // The preview still changes pages after the cancel.
    p->showPage(1);
    QCOMPARE(p->currentPage(), 1);
    // No cancel this time, so the run goes to the end.
    app.progress->cancelAtStep = 0;
    runToFile(app, p, way, target);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(pdfPageCount(target), p->pageCount());
    QCOMPARE(entries(folder), QStringList { QStringLiteral("lista.pdf") });
    // A full run adds one step per page: with cancelAt 2 and 5 pages, 7 steps in all.
    QCOMPARE(app.progress->steps.size(), cancelAt + p->pageCount());
}

// Two ways from the preview, and a print run from a list with the preview as parent.
void TestReportEngine::progressShowsBeforeTheDataAreRead_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::newRow("preview, export")
        << QStringLiteral("export") << QStringLiteral("Creazione del file PDF in corso...");
    QTest::newRow("preview, print")
        << QStringLiteral("print") << QStringLiteral("Stampa in corso...");
    // "run" prints a whole list through runReport to the printer's output file, instead of through
    // a preview button.
    QTest::newRow("a list's print")
        << QStringLiteral("run") << QStringLiteral("Stampa in corso...");
}

// A long run shows its progress window as soon as the dialog before it closes,
// before its data are gathered, not a second into the pages.
void TestReportEngine::progressShowsBeforeTheDataAreRead()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    TestApp app;
    fillLedger(app, 30, 9);
    const ReportRequest request { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} };
    QVERIFY(runReport(app.ctx(), nullptr, request));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    int pagesDrawn = 0;
    setReportPageObserver(app.ctx(), [&](const ReportPage &) { ++pagesDrawn; });
    QList<int> seen; // windows open, steps and pages when the window came up
    // When the progress window is forced to show, this records the open windows, steps made and
    // pages drawn; it must be 1, 0, 0.
    app.progress->onShowNow
        = [&] { seen << app.progress->open << int(app.progress->steps.size()) << pagesDrawn; };
    const QString target = app.path(QStringLiteral("lista.pdf"));
    // The printer's output file is set first, because destination 1 writes there.
    if (way == QStringLiteral("run")) {
        ReportPrinter(app.ctx()).setOutputFileName(target);
        ReportRequest toPrinter = request;
        toPrinter.destination = 1;
        // The preview is the parent here, in place of the null parent used elsewhere.
        QVERIFY(runReport(app.ctx(), p, toPrinter));
    } else {
        runToFile(app, p, way, target);
    }
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(app.progress->starts, QList<QString> { text });
    QCOMPARE(app.progress->shownNow, 1);
    // Shown once, while it was the only progress window open, before any step and before any page
    // was drawn.
    QCOMPARE(seen, (QList<int> { 1, 0, 0 }));
    QCOMPARE(pdfPageCount(target), p->pageCount());
}

// The preview's print with no printer chosen (none installed, no PDF file) says
// so, not that the report is missing; choosing a PDF file in the print dialog
// then prints.
void TestReportEngine::previewPrintWithoutPrinter()
{
    TestApp app;
    fillLedger(app, 30, 9);
    QVERIFY(
        runReport(app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    // Clears the output file while setting PDF format, so the print has no destination.
    app.print->onShow = [](QPrinter &printer) {
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::PdfFormat);
    };
    p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    // One stop message, text 665, which begins by saying no printer is available; no progress
    // window or busy state is left open.
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(665));
    QVERIFY(app.messages->last().text.startsWith(QStringLiteral("Nessuna stampante disponibile")));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.progress->open, 0);
    QCOMPARE(app.busy->depth, 0);

    // A cancelled print dialog changes nothing and says nothing.
    app.messages->clear();
    // The print dialog is refused.
    app.print->accept = false;
    p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    QVERIFY(app.messages->shown.isEmpty());

    const QString chosen = app.path(QStringLiteral("scelta.pdf"));
    app.print->accept = true;
    // A PDF file chosen in the dialog makes the print work, and the preview stays open.
    app.print->onShow = [chosen](QPrinter &printer) { printer.setOutputFileName(chosen); };
    p->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(pdfPageCount(chosen), p->pageCount());
    QVERIFY(p->isVisible());
}

// Each row gives a language value, the seven button tips and the nine texts shown, in that
// language.
void TestReportEngine::previewTextsInBothLanguages_data()
{
    // 0 selects Italian and 1000 English; the same value goes to TestApp as its language.
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("tips"); // first, previous, next, last, print, export, close
    QTest::addColumn<QStringList>("texts"); // page, "of", zoom to width, whole page, print,
                                            // export, close, export dialog's title and filter
    QTest::newRow("Italian") << 0
                             << QStringList { u"Prima pagina"_s, u"Pagina precedente"_s,
                                    u"Pagina successiva"_s, u"Ultima pagina"_s,
                                    u"Stampa il report"_s, u"Salva il report in un file PDF"_s,
                                    u"Chiudi l'anteprima"_s }
                             << QStringList { u"Pagina"_s, u"di 5"_s, u"Larghezza pagina"_s,
                                    u"Pagina intera"_s, u"Stampa..."_s, u"Esporta PDF..."_s,
                                    u"Chiudi"_s, u"Esporta in PDF"_s, u"File PDF (*.pdf)"_s };
    QTest::newRow("English") << 1000
                             << QStringList { u"First page"_s, u"Previous page"_s, u"Next page"_s,
                                    u"Last page"_s, u"Print the report"_s,
                                    u"Save the report as a PDF file"_s, u"Close the preview"_s }
                             << QStringList { u"Page"_s, u"of 5"_s, u"Page width"_s,
                                    u"Whole page"_s, u"Print..."_s, u"Export PDF..."_s, u"Close"_s,
                                    u"Export to PDF"_s, u"PDF files (*.pdf)"_s };
}

// Every text of the preview comes from the string table, in the window's language.
void TestReportEngine::previewTextsInBothLanguages()
{
    QFETCH(int, language);
    QFETCH(QStringList, tips);
    QFETCH(QStringList, texts);
    // The locale follows the language value, and the value is passed as qint16.
    TestApp app(language == 1000 ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                 : QLocale(QLocale::Italian, QLocale::Italy),
        qint16(language));
    fillLedger(app, 30, 9);
    QVERIFY(
        runReport(app.ctx(), nullptr, { QStringLiteral("mov.rpt"), QStringLiteral("t"), 0, {} }));
    ReportPreview *p = openPreview();
    QVERIFY(p);
    // The 30-customer ledger gives 5 pages, so the page label reads "di 5" or "of 5".
    QCOMPARE(p->pageCount(), 5);
    auto button
        = [p](const char *name) { return p->findChild<QToolButton *>(QLatin1String(name)); };
    QStringList shownTips;
    for (const char *name :
        { "cmdFirst", "cmdPrevious", "cmdNext", "cmdLast", "cmdPrint", "cmdExportPdf", "cmdClose" })
        shownTips << button(name)->toolTip();
    QCOMPARE(shownTips, tips);
    for (int i = 0; i < 4; ++i) // the table's entries, not texts of the window's own
        QCOMPARE(shownTips.at(i), app.ctx().Testo(650 + i));
    QStringList labels;
    // Only labels without an object name are gathered; there must be exactly one, the "Page"
    // label.
    for (QLabel *l : p->findChildren<QLabel *>())
        if (l->objectName().isEmpty())
            labels << l->text();
    auto *zoom = p->findChild<QComboBox *>(QStringLiteral("cboZoom"));
    // The export's file dialog is cancelled by a queued empty name, so its title and filter can be
    // read without writing a file.
    app.files->names.enqueue(QString()); // the export's file dialog, cancelled
    button("cmdExportPdf")->click();
    QCOMPARE(app.files->calls.size(), 1);
    // The last two zoom entries are page width and whole page; the title and filter are read from
    // the single file dialog call.
    const QStringList shown { labels.value(0),
        p->findChild<QLabel *>(QStringLiteral("lblPages"))->text(),
        zoom->itemText(zoom->count() - 2), zoom->itemText(zoom->count() - 1),
        button("cmdPrint")->text(), button("cmdExportPdf")->text(), button("cmdClose")->text(),
        app.files->calls.last().title, app.files->calls.last().filter };
    QCOMPARE(shown, texts);
    QCOMPARE(labels.size(), 1);
}

// Creates the application object and runs each test slot of TestReportEngine in the order they are
// declared.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
