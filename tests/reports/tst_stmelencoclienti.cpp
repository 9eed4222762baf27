// SPDX-License-Identifier: GPL-3.0-or-later
// The customer list window, driven as a user would: options, the token limit,
// the balance refresh and the lists it previews and prints.
#include "ReportTestSupport.h"
#include "data/Database.h"
#include "reports/StmElencoClienti.h"
#include "reports/StmElencoMovimenti.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace ReportTest;

// Qt Test suite that drives the customer list window StmElencoClienti through its widgets as a
// user would, on a fresh TestApp per test. Most tests fill the five-customer fixture, whose stored
// balances all start at 99 so a test can tell whether the balance refresh ran. Each test then
// checks the outcome through what TestApp records: shown messages, busy-indicator depth, progress
// starts and steps, and printer dialog calls. It also reads the stored balances, the rows of the
// open preview or of printed pages, and the PDF files written. Shared helpers build the fixture,
// read balances back, clear the printer and find child widgets by object name.
class TestStmElencoClienti : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls cleanup after every test function and every data row, so a preview left open by
    // one run cannot satisfy a later openPreview() check.
    void cleanup() { closePreviews(); }
    void opensWithItsDefaults();
    void englishCaptionsAndMenusStayItalian();
    void checkBoxSwitchesTheLimit();
    void emptyLimitIsRefused_data();
    void emptyLimitIsRefused();
    void listsTheSelectedCustomers_data();
    void listsTheSelectedCustomers();
    void printsToThePrinter();
    void refreshesOncePerOpening();
    void refreshWritesEveryBalance();
    void emptyCustomersClosesTheWindow();
    void failedRefreshChangesNothingAndCloses();
    void cancelledRefreshChangesNothingAndStays();
    void cancelledPrintLeavesTheEarlierFileAndStays();
    void unreadableDatabaseClosesTheWindow();
    void runErrorsKeepTheWindowOpen_data();
    void runErrorsKeepTheWindowOpen();
    void hostileLimitIsAnError_data();
    void hostileLimitIsAnError();
    void printerSetupKeepsTheChoice();
    void printWithoutPrinterSaysSoThenPrintsToTheChosenFile();
    void printerLeftBusyIsReplaced();
    void previewPrintProposesEachListsOwnFile();

private:
    // Customers A (5 tokens, active), B (3, active), C (3, inactive), D (2,
    // inactive), E'F (no movements, active).
    void fill(TestApp &app)
    {
        // The database must exist before the shipped reports are set up and before any customer or
        // movement row is added.
        app.createDatabase();
        useShippedReports(app);
        const auto rows = app.rows(); // one transaction for the whole fixture
        app.addCustomer(QStringLiteral("A01"), QStringLiteral("Alfa"), true);
        app.addCustomer(QStringLiteral("B02"), QStringLiteral("Beta"), true);
        app.addCustomer(QStringLiteral("C03"), QStringLiteral("Gamma"), false);
        app.addCustomer(QStringLiteral("D04"), QStringLiteral("Delta"), false);
        // The apostrophe in the code and the lack of movements are both deliberate: the refresh
        // must give this customer 0, and the lists must still show it.
        app.addCustomer(QStringLiteral("E'F"), QStringLiteral("Apostrofo"), true);
        // A01 takes 10 in and 5 out, so its refreshed balance is 5. The row below spells the code
        // "a01", and the tests still expect 5, so movements match customers without regard to
        // case.
        app.addMovement(QStringLiteral("A01"), QStringLiteral("2020-01-01"), 10, 0);
        app.addMovement(QStringLiteral("a01"), QStringLiteral("2020-01-02"), 0, 5);
        app.addMovement(QStringLiteral("B02"), QStringLiteral("2020-01-01"), 3, 0);
        // C03 nets 4 - 1 = 3. This ties it with B02 at 3, which the "at most 3" rows use to prove
        // the limit is inclusive.
        app.addMovement(QStringLiteral("C03"), QStringLiteral("2020-01-01"), 4, 1);
        app.addMovement(QStringLiteral("D04"), QStringLiteral("2020-01-01"), 2, 0);
        // Stale values the refresh must replace.
        app.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = 99"));
    }
    // Values stay QVariant rather than int so refreshWritesEveryBalance can check the stored type,
    // not only the number.
    QMap<QString, QVariant> balances(TestApp &app)
    {
        QMap<QString, QVariant> out;
        auto db = app.open();
        Statement q = db->select(QStringLiteral("SELECT Codice, RiepilogoGettoni FROM Customers"));
        while (q.next())
            out.insert(q.value(0).toString(), q.value(1));
        return out;
    }
    // No printer installed and no PDF file chosen, as on a desk without printers.
    static void noPrinter(TestApp &app)
    {
        // ReportPrinter hands back a reference to the printer held by the context. Later tests
        // read changes made by the window through the same call, so what is set here is what the
        // window sees.
        QPrinter &printer = ReportPrinter(app.ctx());
        printer.setOutputFileName(QString());
        // PDF output with an empty file name is the state the window must treat as having no
        // printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        // QVERIFY returns only from this helper on failure; the calling test records the failure
        // but keeps running.
        QVERIFY(printer.outputFileName().isEmpty());
    }
    // Returns nullptr when no child of that type and name exists. Callers dereference the result
    // directly, so the object names used here must match the window's.
    template<class T> static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
};

void TestStmElencoClienti::opensWithItsDefaults()
{
    TestApp app;
    fill(app);
    // The title is compared to this text below, so it must not be empty. An empty text would match
    // an untitled window.
    QVERIFY(!app.ctx().Testo(300).isEmpty());
    StmElencoClienti w(app.ctx());
    w.show();
    // The focus check below needs an active window, because QApplication::focusWidget() is set
    // only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.windowTitle(), app.ctx().Testo(300));
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("ELENCO CLIENTI"));
    QCOMPARE(child<QRadioButton>(w, "opt1")->text(), QStringLiteral("Elenco completo"));
    QVERIFY(child<QRadioButton>(w, "opt1")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "chkGettoni")->isChecked());
    QVERIFY(!child<QLineEdit>(w, "txtGettoni")->isEnabled());
    QVERIFY(child<QLineEdit>(w, "txtGettoni")->text().isEmpty());
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("gettoni"));
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(w, "cmdAnteprima"));
    // Opening the window alone does not refresh balances; that waits for the first preview or
    // print.
    QVERIFY(!w.balancesUpdated());

    // Tab order: Anteprima, Stampa, Annulla, the options, the count, the check box.
    QStringList order;
    QWidget *f = child<QPushButton>(w, "cmdAnteprima");
    // Eight steps, one per expected name. Each step moves along the focus chain and skips widgets
    // without TabFocus, such as the labels.
    for (int i = 0; i < 8; ++i) {
        order << f->objectName();
        f = f->nextInFocusChain();
        while (!(f->focusPolicy() & Qt::TabFocus))
            f = f->nextInFocusChain();
    }
    QCOMPARE(order,
        (QStringList { u"cmdAnteprima"_s, u"cmdStampa"_s, u"cmdAnnulla"_s, u"opt1"_s, u"opt2"_s,
            u"opt3"_s, u"txtGettoni"_s, u"chkGettoni"_s }));
}

void TestStmElencoClienti::englishCaptionsAndMenusStayItalian()
{
    TestApp app(QLocale(QLocale::English, QLocale::UnitedKingdom), 1000);
    fill(app);
    // The window is never shown, so the translated captions must already be set by the
    // constructor.
    StmElencoClienti w(app.ctx());
    QCOMPARE(w.windowTitle(), QStringLiteral("Customers list"));
    QCOMPARE(child<QRadioButton>(w, "opt3")->text(), QStringLiteral("Not active customers only"));
    QCOMPARE(child<QPushButton>(w, "cmdAnteprima")->text(), QStringLiteral("Preview"));
    // Menu items keep their Italian text under the English locale, while the title, options and
    // buttons above follow it.
    QCOMPARE(w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->text(),
        QStringLiteral("Imposta stampante"));
    QCOMPARE(w.findChild<QAction *>(QStringLiteral("mnuFileFine"))->text(), QStringLiteral("Fine"));
    QCOMPARE(w.findChild<QMenuBar *>()->actions().first()->text(), QStringLiteral("File"));
}

void TestStmElencoClienti::checkBoxSwitchesTheLimit()
{
    TestApp app;
    fill(app);
    StmElencoClienti w(app.ctx());
    w.show();
    auto *chk = child<QCheckBox>(w, "chkGettoni");
    auto *txt = child<QLineEdit>(w, "txtGettoni");
    // Ticking enables the count box and puts 3 in it. Unticking disables and empties it, dropping
    // the 12 typed in. Ticking again gives 3 once more, not the earlier 12.
    QTest::mouseClick(chk, Qt::LeftButton);
    QVERIFY(txt->isEnabled());
    QCOMPARE(txt->text(), QStringLiteral("3"));
    txt->setText(QStringLiteral("12"));
    QTest::mouseClick(chk, Qt::LeftButton);
    QVERIFY(!txt->isEnabled());
    QVERIFY(txt->text().isEmpty());
    QTest::mouseClick(chk, Qt::LeftButton);
    QCOMPARE(txt->text(), QStringLiteral("3"));
}

void TestStmElencoClienti::emptyLimitIsRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("limit");
    // One row is empty and one is only blanks, so the empty check must trim the text first.
    QTest::newRow("preview, empty") << "cmdAnteprima"
                                    << "";
    QTest::newRow("print, blanks") << "cmdStampa"
                                   << "   ";
}

void TestStmElencoClienti::emptyLimitIsRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, limit);
    TestApp app;
    fill(app);
    // An output file is set so that a print, had one happened, would leave out.pdf behind; the
    // test then checks that it is absent.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    StmElencoClienti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    child<QCheckBox>(w, "chkGettoni")->click();
    child<QLineEdit>(w, "txtGettoni")->setText(limit);
    w.findChild<QPushButton *>(button)->click();
    // The empty count is caught before anything runs. There is exactly one message, focus goes
    // back to the count box, no refresh runs (A01 still 99), no preview opens and no file is
    // written.
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(310));
    QCOMPARE(app.messages->last().title, app.ctx().Testo(31));
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, "txtGettoni"));
    QVERIFY(!w.balancesUpdated());
    QVERIFY(!openPreview());
    QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
    QCOMPARE(balances(app).value(QStringLiteral("A01")).toInt(), 99);
}

void TestStmElencoClienti::listsTheSelectedCustomers_data()
{
    // Each row names the option to click, an optional count, the expected codes of column 0 in
    // order, and the report file that option must use.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("limit"); // empty: check box not ticked
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("file");

    QTest::newRow("everyone") << "opt1"
                              << ""
                              << QStringList { u"A01"_s, u"B02"_s, u"C03"_s, u"D04"_s, u"E'F"_s }
                              << "Cli1.rpt";
    QTest::newRow("active only") << "opt2"
                                 << "" << QStringList { u"A01"_s, u"B02"_s, u"E'F"_s }
                                 << "Cli2.rpt";
    QTest::newRow("inactive only") << "opt3"
                                   << "" << QStringList { u"C03"_s, u"D04"_s } << "Cli3.rpt";
    // Refreshed balances are A01 5, B02 3, C03 3, D04 2 and E'F 0. "At most 3" keeps every
    // customer with 3 or less, so only A01 is dropped.
    QTest::newRow("at most 3, exactly 3 included")
        << "opt1"
        << "3" << QStringList { u"B02"_s, u"C03"_s, u"D04"_s, u"E'F"_s } << "Cli1.rpt";
    // The surrounding blanks must be trimmed. Of the active customers, A01 (5) is over the limit,
    // so B02 and E'F remain.
    QTest::newRow("active, at most 3") << "opt2"
                                       << " 3 " << QStringList { u"B02"_s, u"E'F"_s } << "Cli2.rpt";
    // C03 has 3, which is over 2, so only D04 (2) is left of the inactive ones.
    QTest::newRow("inactive, at most 2") << "opt3"
                                         << "2" << QStringList { u"D04"_s } << "Cli3.rpt";
    // No balance is at or below -10. The list is still made with Cli1.rpt, with no rows and a
    // summary counting 0 customers.
    QTest::newRow("nobody") << "opt1"
                            << "-10" << QStringList {} << "Cli1.rpt";
}

void TestStmElencoClienti::listsTheSelectedCustomers()
{
    QFETCH(QString, option);
    QFETCH(QString, limit);
    QFETCH(QStringList, codes);
    QFETCH(QString, file);
    TestApp app;
    fill(app);
    StmElencoClienti w(app.ctx());
    w.show();
    w.findChild<QRadioButton *>(option)->click();
    // The check box is ticked only for rows with a count; the others keep the default unlimited
    // list.
    if (!limit.isEmpty()) {
        QTest::mouseClick(child<QCheckBox>(w, "chkGettoni"), Qt::LeftButton);
        child<QLineEdit>(w, "txtGettoni")->setText(limit);
    }
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    // On failure, QVERIFY2 prints the text of the message that was shown.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Depth 0 means every busy-indicator push was matched by a pop.
    QCOMPARE(app.busy->depth, 0);
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), app.ctx().Testo(311));
    QCOMPARE(preview->request().reportFile, file);
    // The window stays open behind its preview.
    QVERIFY(w.isVisible());

    const QList<ReportPage> pages = previewPages(preview);
    // rows(pages, 0) takes the first field of every row in page order, so this also checks the
    // sort.
    QCOMPARE(rows(pages, 0), codes);
    // Balances as refreshed: A01 10-5 (its movements under two spellings), E'F without movements 0.
    const QStringList all = rows(pages);
    if (codes.contains(QStringLiteral("A01")))
        QVERIFY(all.contains(QStringLiteral("A01|Alfa|Sì|5")));
    if (codes.contains(QStringLiteral("E'F")))
        QVERIFY(all.contains(QStringLiteral("E'F|Apostrofo|Sì|0")));
    if (codes.contains(QStringLiteral("C03")))
        QVERIFY(all.contains(QStringLiteral("C03|Gamma|No|3")));
    const QStringList summary = linesOf(pages, ReportLine::Kind::Summary);
    QCOMPARE(summary.size(), 1);
    // The single summary line starts with the row count. For example, the "active only" row
    // expects "Totale — clienti: 3|".
    QVERIFY2(summary.first().startsWith(QStringLiteral("Totale — clienti: %1|").arg(codes.size())),
        qPrintable(summary.first()));
}

void TestStmElencoClienti::printsToThePrinter()
{
    TestApp app;
    fill(app);
    const QString pdf = app.path(QStringLiteral("clienti.pdf"));
    ReportPrinter(app.ctx()).setOutputFileName(pdf);
    QList<ReportPage> printed;
    // Printing opens no preview, so the observer collects each page as it is printed, for the row
    // check below.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    StmElencoClienti w(app.ctx());
    w.show();
    child<QRadioButton>(w, "opt3")->click();
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(!openPreview());
    QCOMPARE(rows(printed, 0), (QStringList { u"C03"_s, u"D04"_s }));
    QCOMPARE(pdfPageCount(pdf), 1);
    QVERIFY(w.isVisible());
    QCOMPARE(app.busy->depth, 0);
    // pushes > 0 shows the busy indicator was used; depth 0 shows it was released.
    QVERIFY(app.busy->pushes > 0);
}

void TestStmElencoClienti::refreshesOncePerOpening()
{
    TestApp app;
    fill(app);
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    QList<ReportPage> printed;
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    {
        StmElencoClienti w(app.ctx());
        w.show();
        QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
        // The first preview replaced B02's stale 99 with 3.
        QVERIFY(w.balancesUpdated());
        QCOMPARE(balances(app).value(QStringLiteral("B02")).toInt(), 3);
        closePreviews();
        // A movement entered meanwhile is not counted until the next opening.
        app.addMovement(QStringLiteral("B02"), QStringLiteral("2020-02-01"), 0, 3);
        // This print must not refresh again. B02 stays 3 in the table and in the printed row,
        // although its movements now net 3 - 3 = 0.
        QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
        QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
        QCOMPARE(balances(app).value(QStringLiteral("B02")).toInt(), 3);
        QVERIFY(rows(printed).contains(QStringLiteral("B02|Beta|Sì|3")));
    }
    // A new window starts unrefreshed even on the same context. Its first preview brings B02 to 0.
    StmElencoClienti again(app.ctx());
    QVERIFY(!again.balancesUpdated());
    again.show();
    QTest::mouseClick(child<QPushButton>(again, "cmdAnteprima"), Qt::LeftButton);
    QCOMPARE(balances(app).value(QStringLiteral("B02")).toInt(), 0);
}

void TestStmElencoClienti::refreshWritesEveryBalance()
{
    TestApp app;
    fill(app);
    StmElencoClienti w(app.ctx());
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    const auto b = balances(app);
    QCOMPARE(b.value(QStringLiteral("A01")).toInt(), 5);
    QCOMPARE(b.value(QStringLiteral("B02")).toInt(), 3);
    QCOMPARE(b.value(QStringLiteral("C03")).toInt(), 3);
    QCOMPARE(b.value(QStringLiteral("D04")).toInt(), 2);
    // A code with an apostrophe is refreshed like any other; no movements give 0.
    QCOMPARE(b.value(QStringLiteral("E'F")).toInt(), 0);
    // The type is pinned because a null or text value would also give 0 through toInt().
    QCOMPARE(b.value(QStringLiteral("E'F")).typeId(), QMetaType::LongLong);
}

void TestStmElencoClienti::emptyCustomersClosesTheWindow()
{
    TestApp app;
    // The database is created and the reports set up, but no customer is added.
    app.createDatabase();
    useShippedReports(app);
    StmElencoClienti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // With no customers, the run stops with a warning (Testo(853)) and the window hides rather
    // than staying open.
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(853));
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(app.messages->last().title, app.ctx().Testo(31));
    QVERIFY(!w.isVisible());
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
}

void TestStmElencoClienti::failedRefreshChangesNothingAndCloses()
{
    TestApp app;
    fill(app);
    // A balance beyond the 32-bit range cannot be stored: the refresh fails as
    // a whole and every old value stays.
    app.addMovement(QStringLiteral("B02"), QStringLiteral("2020-03-01"), 2147483647, 0);
    StmElencoClienti w(app.ctx());
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(266));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QVERIFY(!w.isVisible());
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
    // The loop covers all five codes, including those the refresh could store before or after
    // reaching B02.
    for (const QVariant &v : balances(app))
        QCOMPARE(v.toInt(), 99);
}

// Cancel in the progress window of the balance refresh: every old value
// stays, nothing is shown, and the window stays open for the next click.
void TestStmElencoClienti::cancelledRefreshChangesNothingAndStays()
{
    TestApp app;
    fill(app);
    StmElencoClienti w(app.ctx());
    w.show();
    // The progress record cancels at its first step. The refresh reports a single step, so it is
    // cancelled before finishing.
    app.progress->cancelAtStep = 1;
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    QCOMPARE(app.progress->starts,
        QList<QString> { QStringLiteral("Aggiornamento dei saldi in corso...") });
    QCOMPARE(app.progress->steps.size(), 1);
    // No progress window is left open after the cancel.
    QCOMPARE(app.progress->open, 0);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(w.isVisible());
    // The flag stays false, so the next click refreshes again instead of listing the stale values.
    QVERIFY(!w.balancesUpdated());
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
    for (const QVariant &v : balances(app))
        QCOMPARE(v.toInt(), 99);

    // With 0, no step is cancelled, and this second click refreshes (A01 becomes 5) and opens the
    // preview.
    app.progress->cancelAtStep = 0;
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(w.balancesUpdated());
    QVERIFY(openPreview());
    QCOMPARE(balances(app).value(QStringLiteral("A01")).toInt(), 5);
}

// Cancel in the progress window of "Stampa" (here a printer that makes a PDF
// file): nothing shown, the earlier file as it was, the window open.
void TestStmElencoClienti::cancelledPrintLeavesTheEarlierFileAndStays()
{
    TestApp app;
    fill(app);
    const QString pdf = app.path(QStringLiteral("clienti.pdf"));
    // A marker text stands in the output file before the print, so the test can tell whether the
    // cancelled print touched it.
    writeFile(pdf, "stampa precedente");
    ReportPrinter(app.ctx()).setOutputFileName(pdf);
    StmElencoClienti w(app.ctx());
    w.show();
    app.progress->cancelAtStep = 2; // the refresh's one step, then the first page
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QCOMPARE(app.progress->starts,
        (QList<QString> { QStringLiteral("Aggiornamento dei saldi in corso..."),
            QStringLiteral("Stampa in corso...") }));
    // Two steps in all: the refresh's single step and the first printed page.
    QCOMPARE(app.progress->steps.size(), 2);
    QCOMPARE(app.progress->open, 0);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(w.isVisible());
    QCOMPARE(app.busy->depth, 0);
    QCOMPARE(readFile(pdf), QByteArray("stampa precedente"));
    // Apart from the untouched file, nothing else named clienti* is left in the folder.
    QCOMPARE(QDir(app.dir()).entryList(QStringList { QStringLiteral("clienti*") }),
        QStringList { QStringLiteral("clienti.pdf") });

    app.progress->cancelAtStep = 0;
    // Once cancelling is off, the same window prints over the marker file, giving a one-page PDF.
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(pdfPageCount(pdf), 1);
}

void TestStmElencoClienti::unreadableDatabaseClosesTheWindow()
{
    TestApp app;
    fill(app);
    // The context points at a missing database after the fixture is filled, so the window's first
    // run cannot read it.
    app.ctx().setNomeDatabase(app.path(QStringLiteral("missing.mdb")));
    StmElencoClienti w(app.ctx());
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    // The message is the path of the missing file between two texts, shown with a Stop icon; the
    // window then hides.
    QCOMPARE(app.messages->last().text,
        app.ctx().Testo(820) + app.path(QStringLiteral("missing.mdb")) + app.ctx().Testo(821));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QVERIFY(!w.isVisible());
}

void TestStmElencoClienti::runErrorsKeepTheWindowOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("removeFile");
    // Four causes give one message: the report folder is missing, or the count is not a number
    // ("tre") or has a trailing sign ("3-").
    QTest::newRow("preview, file missing") << "cmdAnteprima"
                                           << "" << true;
    QTest::newRow("print, file missing") << "cmdStampa"
                                         << "" << true;
    QTest::newRow("preview, count not a number") << "cmdAnteprima"
                                                 << "tre" << false;
    QTest::newRow("print, count with a sign after it") << "cmdStampa"
                                                       << "3-" << false;
}

void TestStmElencoClienti::runErrorsKeepTheWindowOpen()
{
    QFETCH(QString, button);
    QFETCH(QString, limit);
    QFETCH(bool, removeFile);
    TestApp app;
    fill(app);
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    // The reports folder is pointed at a directory that does not exist, so no cli*.rpt file can be
    // found.
    if (removeFile)
        app.ctx().setProgramReportsDir(app.path(QStringLiteral("nowhere")));
    StmElencoClienti w(app.ctx());
    w.show();
    if (!limit.isEmpty()) {
        child<QCheckBox>(w, "chkGettoni")->click();
        child<QLineEdit>(w, "txtGettoni")->setText(limit);
    }
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(app.messages->shown.size(), 1);
    // Unlike an empty count, a count that cannot be read fails only when the report runs. It
    // shares the missing-file message and leaves the window open.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(848) + QStringLiteral(" 'cli*.rpt'."));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, app.ctx().Testo(31));
    QVERIFY(w.isVisible());
    QVERIFY(!openPreview());
    QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
    QCOMPARE(app.busy->depth, 0);
    // The refresh is done; it is not repeated once the fault is mended.
    QVERIFY(w.balancesUpdated());
}

void TestStmElencoClienti::hostileLimitIsAnError_data()
{
    QTest::addColumn<QString>("pasted");
    // The three rows paste 100,000 nested parentheses around 3, sixty nested range conditions on
    // the active flag, and 3 followed by 1,500 " or true" terms.
    QTest::newRow("parentheses 100,000 deep")
        << QStringLiteral("(").repeated(100000) + u"3"_s + QStringLiteral(")").repeated(100000);
    QTest::newRow("ranges within ranges") << u"3 or "_s + QStringLiteral("(").repeated(60)
            + u"{Customers.ClienteAttivo}"_s + QStringLiteral(" in true to true)").repeated(60);
    QTest::newRow("1,500 conditions, beyond the engine's depth")
        << u"3"_s + QStringLiteral(" or true").repeated(1500);
}

// Whatever is pasted into the count box, the run ends with the window's own
// error message.
void TestStmElencoClienti::hostileLimitIsAnError()
{
    QFETCH(QString, pasted);
    TestApp app;
    fill(app);
    // The skip is chosen by comparing the data tag text, so renaming that row in the _data
    // function disables the skip.
    if (app.onServer()
        && QLatin1StringView(QTest::currentDataTag())
            == "1,500 conditions, beyond the engine's depth"_L1)
        QSKIP("a server takes that many conditions: the list is made");
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    StmElencoClienti w(app.ctx());
    w.show();
    // The window must be active for Ctrl+V to reach the box that has focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    child<QCheckBox>(w, "chkGettoni")->click();
    auto *box = child<QLineEdit>(w, "txtGettoni");
    box->setFocus();
    // Selecting all first makes the paste replace the text the check box put in the box.
    box->selectAll();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // The box keeps what fits in it.
    QCOMPARE(box->text(), pasted.left(box->maxLength()));
    // Whatever was pasted, the run must end with one Stop message, the window open, no preview and
    // the busy indicator released.
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(848) + QStringLiteral(" 'cli*.rpt'."));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QVERIFY(w.isVisible());
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
}

void TestStmElencoClienti::printerSetupKeepsTheChoice()
{
    TestApp app;
    fill(app);
    StmElencoClienti w(app.ctx());
    // The menu works without the window being shown. The print dialog record counts one showing.
    w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->trigger();
    QCOMPARE(app.print->shown, 1);
    // What the dialog chose is the printer of every later run.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("chosen.pdf")));
    StmElencoClienti later(app.ctx());
    later.show();
    QTest::mouseClick(child<QPushButton>(later, "cmdStampa"), Qt::LeftButton);
    QCOMPARE(pdfPageCount(app.path(QStringLiteral("chosen.pdf"))), 1);
    // The dialog now refuses, and setUpPrinter must then report false.
    app.print->accept = false;
    QVERIFY(!setUpPrinter(app.ctx(), &w));
    // The Fine menu item closes the window.
    w.findChild<QAction *>(QStringLiteral("mnuFileFine"))->trigger();
    QVERIFY(!w.isVisible());
}

// "Stampa" with no printer says so (not that the report is missing), and once
// the printer setup has chosen a PDF file the next print makes it.
void TestStmElencoClienti::printWithoutPrinterSaysSoThenPrintsToTheChosenFile()
{
    TestApp app;
    fill(app);
    noPrinter(app);
    StmElencoClienti w(app.ctx());
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    // The no-printer text (Testo(665)) is shown, and it must not contain the report-missing text
    // (Testo(848)).
    QCOMPARE(app.messages->last().text, app.ctx().Testo(665));
    QVERIFY(!app.messages->last().text.contains(app.ctx().Testo(848)));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, app.ctx().Testo(31));
    QVERIFY(w.isVisible());
    QVERIFY(!openPreview());
    QCOMPARE(app.busy->depth, 0);
    QCOMPARE(app.progress->open, 0);

    // File / Imposta stampante: the person chooses printing to a PDF file.
    const QString chosen = app.path(QStringLiteral("scelta.pdf"));
    // When the setup dialog is shown, it sets the output file as a person choosing a PDF file
    // would.
    app.print->onShow = [chosen](QPrinter &printer) { printer.setOutputFileName(chosen); };
    w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->trigger();
    QCOMPARE(ReportPrinter(app.ctx()).outputFileName(), chosen);
    // Messages are cleared so the check below covers only the second print.
    app.messages->clear();
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(pdfPageCount(chosen), 1);
}

// A job that could not start may leave the system's printer "active" for good,
// refusing every later choice and job. The next use finds a fresh printer with
// the same paper, and the printer setup and a print work again.
void TestStmElencoClienti::printerLeftBusyIsReplaced()
{
    TestApp app;
    fill(app);
    noPrinter(app);
    {
        // Setting A5 first lets the test check later that the paper size carries over to the
        // replacement printer.
        QPrinter &stalled = ReportPrinter(app.ctx());
        stalled.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter;
        // Starting a painter on a PDF printer with no file name fails and leaves the printer
        // Active, as asserted below.
        QVERIFY(!painter.begin(&stalled));
        QCOMPARE(stalled.printerState(), QPrinter::Active);
    }
    StmElencoClienti w(app.ctx());
    w.show();
    const QString chosen = app.path(QStringLiteral("scelta.pdf"));
    app.print->onShow = [chosen](QPrinter &printer) { printer.setOutputFileName(chosen); };
    w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->trigger();
    // After the setup, the printer is Idle again, with the chosen file and the same A5 paper.
    QCOMPARE(ReportPrinter(app.ctx()).printerState(), QPrinter::Idle);
    QCOMPARE(ReportPrinter(app.ctx()).outputFileName(), chosen);
    QCOMPARE(ReportPrinter(app.ctx()).pageLayout().pageSize().id(), QPageSize::A5);
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(pdfPageCount(chosen), 1);
}

// The preview's print dialog proposes a file named after the list being
// printed, in the folder of the last one, never the last file itself.
void TestStmElencoClienti::previewPrintProposesEachListsOwnFile()
{
    TestApp app;
    fill(app);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("stampe")));
    const QDir folder(app.path(QStringLiteral("stampe")));
    // The last output file sits in the new stampe folder. The proposals below must use that folder
    // but another name.
    ReportPrinter(app.ctx()).setOutputFileName(folder.filePath(QStringLiteral("vecchia.pdf")));
    QStringList proposed;
    // The dialog only records the name it proposes, so each print goes to that proposed file.
    app.print->onShow = [&proposed](QPrinter &printer) { proposed << printer.outputFileName(); };
    // A failing QVERIFY here returns only from the lambda; the test goes on and fails at a later
    // check.
    auto printFromThePreview = [] {
        ReportPreview *preview = openPreview();
        QVERIFY(preview);
        preview->findChild<QToolButton *>(QStringLiteral("cmdPrint"))->click();
        closePreviews();
    };

    StmElencoClienti clienti(app.ctx());
    clienti.show();
    QTest::mouseClick(child<QPushButton>(clienti, "cmdAnteprima"), Qt::LeftButton);
    printFromThePreview();
    // The customer window is closed before the movements window opens; the two share only the
    // context and its printer.
    clienti.close();
    StmElencoMovimenti movimenti(app.ctx());
    movimenti.show();
    // The date range covers every fixture movement, so the movements list has rows to print.
    child<QLineEdit>(movimenti, "txtDaData")->setText(QStringLiteral("01/01/2020"));
    child<QLineEdit>(movimenti, "txtAData")->setText(QStringLiteral("31/12/2020"));
    QTest::mouseClick(child<QPushButton>(movimenti, "cmdAnteprima"), Qt::LeftButton);
    printFromThePreview();

    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Each list proposes its own name in the folder of the last file: Cli1.pdf for the default
    // full customer list, then mov.pdf.
    QCOMPARE(proposed,
        (QStringList { folder.filePath(QStringLiteral("Cli1.pdf")),
            folder.filePath(QStringLiteral("mov.pdf")) }));
    QCOMPARE(pdfPageCount(folder.filePath(QStringLiteral("Cli1.pdf"))), 1);
    QCOMPARE(pdfPageCount(folder.filePath(QStringLiteral("mov.pdf"))), 1);
    // The earlier file name was only a hint for the folder, so no file of that name is ever
    // written.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("vecchia.pdf"))));
}

// QTEST_MAIN creates the application object the widgets need and runs the private slots in the
// order they are declared.
QTEST_MAIN(TestStmElencoClienti)
#include "tst_stmelencoclienti.moc"
