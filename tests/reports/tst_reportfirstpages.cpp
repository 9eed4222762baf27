// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of a long list shows its first pages before the list is
// counted: they are the pages a whole run prints, the page count and totals
// follow, and closing the preview half-way leaves nothing of the run open.
#include "ReportTestSupport.h"
#include "data/Database.h"
#include "reports/StmElencoClienti.h"
#include "reports/StmElencoMovimenti.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace ReportTest;

class TestReportFirstPages : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function: it closes any preview still open and puts back the index
    // batch that the tests set to 5, 2 or 3, so one test's batch size never leaks into the next.
    void cleanup()
    {
        closePreviews();
        ReportPreview::setIndexBatch(m_batch);
    }
    void firstPagesComeBeforeTheCount_data();
    void firstPagesComeBeforeTheCount();
    void closingHalfWayLeavesNothingOpen();
    void printedPagesCarryThePageCount();

private:
    // Read once, when the object is built and before any test changes it, so cleanup can always
    // restore the batch size the application started with.
    const qint64 m_batch = ReportPreview::indexBatch();

    // Customers of very different sizes, one code in small letters, so pages
    // break inside groups, between them and before the summary.
    static void fill(TestApp &app)
    {
        app.createDatabase();
        useShippedReports(app);
        const auto rows = app.rows();
        const QStringList codes = { QStringLiteral("A01"), QStringLiteral("b02"),
            QStringLiteral("C03"), QStringLiteral("D'A"), QStringLiteral("E05"),
            QStringLiteral("F06"), QStringLiteral("G07") };
        // Movement counts by position in codes, so A01 gets 61 movements, b02 3, C03 47, D'A 1,
        // E05 12, F06 48 and G07 30; the uneven sizes make page breaks fall inside groups as well
        // as between them.
        const QList<int> sizes = { 61, 3, 47, 1, 12, 48, 30 };
        for (int c = 0; c < codes.size(); ++c) {
            app.addCustomer(codes.at(c), QStringLiteral("Cliente %1").arg(c));
            for (int m = 0; m < sizes.at(c); ++m)
                app.addMovement(codes.at(c),
                    QDate(2020, 1, 1).addDays((m * 7 + c) % 300).toString(Qt::ISODate),
                    m % 5 == 0 ? 10 : 0, m % 5 == 0 ? 0 : m % 4 + 1,
                    m % 3 == 0 ? QStringLiteral("T") : QStringLiteral("A"),
                    QStringLiteral("riga %1").arg(m));
        }
        // Enough customers for a customer list of several pages.
        for (int c = 0; c < 140; ++c)
            app.addCustomer(QStringLiteral("Z%1").arg(c, 3, 10, QLatin1Char('0')),
                QStringLiteral("Senza movimenti %1").arg(c), c % 3 != 0);
    }

    // Every page of a whole run of the request, as a PDF export draws them.
    static QList<ReportPage> wholeRun(TestApp &app, const ReportRequest &request)
    {
        QList<ReportPage> pages;
        // The observer appends each page as the export draws it; it captures the local list by
        // reference.
        setReportPageObserver(app.ctx(), [&](const ReportPage &p) { pages << p; });
        QString why;
        // A failed export only warns, so the caller gets whatever pages were collected, possibly
        // none, and its own size check reports the failure.
        if (!exportReportPdf(app.ctx(), request, app.path(QStringLiteral("whole.pdf")), &why))
            qWarning("whole run failed: %s", qPrintable(why));
        // The observer is removed before returning, since it refers to the local list, which stops
        // existing after the return.
        setReportPageObserver(app.ctx(), {});
        return pages;
    }

    static QString text(const ReportPage &p)
    {
        // The first entry is the page's continued text; the page's count is left out on purpose,
        // so a page drawn before the count is known compares equal to the same page from a whole
        // run.
        QStringList out { p.continued };
        // Each line becomes "kind@slot:text|cells", for example kind 2, slot 0, text "Totale" and
        // cells {"1", "2"} give "2@0:Totale|1|2".
        for (const ReportLine &l : p.lines)
            out << QStringLiteral("%1@%2:%3|%4")
                       .arg(int(l.kind))
                       .arg(l.slot)
                       .arg(l.text, l.cells.join(QLatin1Char('|')));
        return out.join(QLatin1Char('\n'));
    }

    // Opens the preview of `list` ("movements", "customers") or of the
    // definition `file` written into the test's folder.
    static ReportRequest openList(TestApp &app, const QString &list, const QByteArray &definition,
        std::unique_ptr<QWidget> *window)
    {
        ReportRequest request;
        if (list == QLatin1String("movements")) {
            auto *w = new StmElencoMovimenti(app.ctx());
            // The caller's pointer owns the window, so it stays alive, with its preview, until the
            // test function returns.
            window->reset(w);
            w->show();
            // The period covers all of 2020, so every movement that fill adds is in the list.
            w->findChild<QLineEdit *>(QStringLiteral("txtDaData"))
                ->setText(QStringLiteral("01/01/2020"));
            w->findChild<QLineEdit *>(QStringLiteral("txtAData"))
                ->setText(QStringLiteral("31/12/2020"));
            QTest::mouseClick(
                w->findChild<QPushButton *>(QStringLiteral("cmdAnteprima")), Qt::LeftButton);
        } else if (list == QLatin1String("customers")) {
            auto *w = new StmElencoClienti(app.ctx());
            window->reset(w);
            w->show();
            QTest::mouseClick(
                w->findChild<QPushButton *>(QStringLiteral("cmdAnteprima")), Qt::LeftButton);
        } else {
            // Any other name is taken as a definition file: it is written into the test's folder
            // and run directly, with no window.
            writeDefinition(app.dir(), list, definition);
            request.reportFile = list;
            request.windowTitle = list;
            QString why;
            if (!runReport(app.ctx(), nullptr, request, &why))
                qWarning("run failed: %s", qPrintable(why));
        }
        ReportPreview *preview = openPreview();
        // Returns the request held by the preview when one opened; otherwise it returns the
        // request built here, which is empty for the two window lists.
        return preview ? preview->request() : request;
    }
};

void TestReportFirstPages::firstPagesComeBeforeTheCount_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("definition");
    QTest::newRow("movement list") << QStringLiteral("movements") << QByteArray();
    QTest::newRow("customer list") << QStringLiteral("customers") << QByteArray();
    // A group header with its group's count and net is read for it alone.
    QTest::newRow("header with totals")
        << QStringLiteral("counted.rpt")
        << QByteArray("[Report]\nTitle = T\nTable = History\nSort = Data DESC, Dalle\n"
                      "PageText = {page}/{pages}\n[Group]\nField = RifCliente\n"
                      "Header = {RifCliente}: {count}, {net}\nFooter = fine {count}\n"
                      "Totals = TokenMinus\nNet = TokenPlus - TokenMinus\n"
                      "[Column]\nField = Data\nWidth = 20\nFormat = Date\n"
                      "[Column]\nField = Descrizione\nWidth = *\n"
                      "[Column]\nField = TokenMinus\nWidth = 16\nFormat = Integer\n"
                      "[Summary]\nText = tutto {count} {net}\nTotals = TokenMinus\n"
                      "Net = TokenPlus - TokenMinus\n");
}

void TestReportFirstPages::firstPagesComeBeforeTheCount()
{
    QFETCH(QString, list);
    QFETCH(QByteArray, definition);
    TestApp app;
    fill(app);
    // With only 5 rows indexed per turn, counting the long list needs many event loop turns, so
    // the first pages can be checked before the count is done.
    ReportPreview::setIndexBatch(5); // the count takes many turns of the event loop
    std::unique_ptr<QWidget> window;
    const ReportRequest request = openList(app, list, definition, &window);
    ReportPreview *preview = openPreview();
    // On failure this shows the text of the last message the application raised.
    QVERIFY2(preview, qPrintable(app.messages->last().text));
    QVERIFY(!preview->isComplete());
    QCOMPARE(preview->pageCount(), 0);
    auto *pages = preview->findChild<QLabel *>(QStringLiteral("lblPages"));
    // Until the count is known the page label reads "di" followed by an ellipsis, and the button
    // for the last page stays disabled.
    QCOMPARE(pages->text(), QStringLiteral("di \u2026"));
    QVERIFY(!preview->findChild<QToolButton *>(QStringLiteral("cmdLast"))->isEnabled());

    // The reference pages come from a separate PDF export, run while this preview is still
    // counting.
    const QList<ReportPage> whole = wholeRun(app, request);
    QVERIFY(whole.size() >= 3);
    // The first pages, in order, are the whole run's (without their count).
    auto *next = preview->findChild<QToolButton *>(QStringLiteral("cmdNext"));
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            QVERIFY(next->isEnabled());
            next->click();
        }
        QCOMPARE(preview->currentPage(), i);
        // A count of 0 means the page count is not yet known for this page.
        QCOMPARE(preview->pageContent().count, 0);
        QCOMPARE(text(preview->pageContent()), text(whole.at(i)));
    }
    // After three pages have been read the count is still running, which shows that those pages
    // did not wait for it.
    QVERIFY(!preview->isComplete());

    // Then the count arrives: page count, the page shown with it, the last page.
    QTRY_VERIFY(preview->isComplete());
    QCOMPARE(preview->pageCount(), whole.size());
    QCOMPARE(pages->text(), QStringLiteral("di %1").arg(whole.size()));
    // The count arriving does not move the preview away from the page being shown.
    QCOMPARE(preview->currentPage(), 2);
    QCOMPARE(preview->pageContent().count, int(whole.size()));
    preview->findChild<QToolButton *>(QStringLiteral("cmdLast"))->click();
    QCOMPARE(text(preview->pageContent()), text(whole.last()));
    // Once complete, the preview holds exactly the pages of the whole run, in the same order and
    // with the same text.
    QCOMPARE(previewPages(preview).size(), whole.size());
    for (int i = 0; i < whole.size(); ++i)
        QCOMPARE(text(previewPages(preview).at(i)), text(whole.at(i)));
}

void TestReportFirstPages::closingHalfWayLeavesNothingOpen()
{
    TestApp app;
    fill(app);
    // A batch of 2 keeps the count far from finished when the preview is closed after a single
    // page turn.
    ReportPreview::setIndexBatch(2);
    std::unique_ptr<QWidget> window;
    openList(app, QStringLiteral("movements"), {}, &window);
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QVERIFY(!preview->isComplete());
    preview->findChild<QToolButton *>(QStringLiteral("cmdNext"))->click();
    // The guarded pointer becomes null once the preview is deleted, which is how the test sees
    // that closing it destroyed it.
    QPointer<ReportPreview> gone(preview);
    preview->findChild<QToolButton *>(QStringLiteral("cmdClose"))->click();
    QApplication::processEvents();
    // Posted deferred deletes are delivered explicitly so that a deleteLater called on close takes
    // effect before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    if (!app.onServer()) {
        // Without a server, the only check is that the ledger's database is no longer in use.
        QVERIFY(!Database::isInUse(app.ctx().NomeDatabase()));
        return;
    }
    // No other session of the ledger's database is left on the server.
    std::unique_ptr<Database> db = app.open();
    QVERIFY(db);
    // Counts the sessions on the current database other than this query's own; any left over would
    // come from the abandoned count.
    Statement q = db->select(
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid()"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestReportFirstPages::printedPagesCarryThePageCount()
{
    TestApp app;
    fill(app);
    // A batch of 3 leaves the count unfinished when export and printing start.
    ReportPreview::setIndexBatch(3);
    std::unique_ptr<QWidget> window;
    openList(app, QStringLiteral("movements"), {}, &window);
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QVERIFY(!preview->isComplete());
    QList<ReportPage> printed;
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    const QString pdf = app.path(QStringLiteral("preview.pdf"));
    // The export starts while the preview is still counting, yet every exported page must carry
    // the final page count.
    preview->exportPdf(pdf);
    // No message may have been shown during the export; if one was, its text is reported.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(printed.size() >= 3);
    QCOMPARE(pdfPageCount(pdf), int(printed.size()));
    for (const ReportPage &p : printed)
        QCOMPARE(p.count, int(printed.size()));
    // The printer too.
    const int exported = int(printed.size());
    printed.clear();
    const QString target = app.path(QStringLiteral("printed.pdf"));
    // The print hook sends the printer's output to a file, so printing can be checked by counting
    // pages in a PDF.
    app.print->onShow = [target](QPrinter &printer) { printer.setOutputFileName(target); };
    preview->printPages();
    // Printing gives the same number of pages as the export, each carrying that same total.
    QCOMPARE(printed.size(), exported);
    for (const ReportPage &p : printed)
        QCOMPARE(p.count, exported);
    QCOMPARE(pdfPageCount(target), exported);
}

QTEST_MAIN(TestReportFirstPages)
#include "tst_reportfirstpages.moc"
