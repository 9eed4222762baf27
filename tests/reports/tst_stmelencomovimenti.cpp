// SPDX-License-Identifier: GPL-3.0-or-later
// The movement list window, driven as a user would: the customer choice, the
// date boxes and their checks, and the lists it previews and prints.
#include "ModalDriver.h"
#include "ReportTestSupport.h"
#include "reports/StmElencoMovimenti.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace ReportTest;

class TestStmElencoMovimenti : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and closes any previews that test left open, so openPreview()
    // in the next test sees only its own window.
    void cleanup() { closePreviews(); }
    void opensWithItsDefaults();
    void customerOptionSwitchesTheCodeBox();
    void leavingADateBox_data();
    void leavingADateBox();
    void leavingTheCodeBox();
    void clickFromARefusedBoxLeavesTheButtonUp_data();
    void clickFromARefusedBoxLeavesTheButtonUp();
    void runChecksInOrder_data();
    void runChecksInOrder();
    void uncheckedDateIsCaughtAtTheRun_data();
    void uncheckedDateIsCaughtAtTheRun();
    void listsTheSelectedMovements_data();
    void listsTheSelectedMovements();
    void listsTheSameFromAServerLedger_data() { listsTheSelectedMovements_data(); }
    void listsTheSameFromAServerLedger();
    void printsToThePrinter();
    void englishFilesAndTitle_data();
    void englishFilesAndTitle();
    void missingFileNamesItsHint_data();
    void missingFileNamesItsHint();
    void lookupButtonReturnsToTheCode();
    void cancelAndFineClose();

private:
    // Ledger kind handed to createLedger by fill. It is "file" by default, and only
    // listsTheSameFromAServerLedger switches it to "server" for the length of its run.
    QString m_engine = QStringLiteral("file");
    // Builds the same ledger for each test. It has three customers and six movements, and the code
    // "D'A" holds an apostrophe. All C01 movements fall on either side of April's ends: 31 March,
    // 1 and 30 April, and 1 May. That lets the period tests show that both end days are included
    // and that the days just outside are not.
    void fill(TestApp &app)
    {
        app.createLedger(m_engine);
        useShippedReports(app);
        // Held in a named local, so the object lives until fill returns and covers every add
        // below.
        const auto rows = app.rows(); // one transaction for the whole fixture
        app.addCustomer(QStringLiteral("C01"), QStringLiteral("Uno"));
        app.addCustomer(QStringLiteral("C02"), QStringLiteral("Due"));
        app.addCustomer(QStringLiteral("D'A"), QStringLiteral("Apostrofo"));
        app.addMovement(QStringLiteral("C01"), QStringLiteral("1997-03-31"), 10, 0,
            QStringLiteral("A"), QStringLiteral("Acquisto"));
        app.addMovement(QStringLiteral("C01"), QStringLiteral("1997-04-01"), 0, 1,
            QStringLiteral("T"), QStringLiteral("Prima"));
        app.addMovement(QStringLiteral("C01"), QStringLiteral("1997-04-30"), 0, 2,
            QStringLiteral("R"), QStringLiteral("Ultima"));
        app.addMovement(QStringLiteral("C01"), QStringLiteral("1997-05-01"), 0, 4,
            QStringLiteral("T"), QStringLiteral("Maggio"));
        app.addMovement(QStringLiteral("C02"), QStringLiteral("1997-04-15"), 0, 3,
            QStringLiteral("T"), QStringLiteral("Metà"));
        app.addMovement(QStringLiteral("D'A"), QStringLiteral("1997-04-10"), 5, 0,
            QStringLiteral("A"), QStringLiteral("Dieci"));
    }
    // Looks up a named descendant of type T. findChild returns null when nothing matches, and
    // every call here dereferences the result, so each test depends on the window using these
    // exact object names.
    template<class T> static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
    // Types into a box and leaves it with Tab, as a user does.
    static void typeAndLeave(QWidget &w, const char *box, const QString &text)
    {
        // The focus is set first so that the Tab below leaves this box. Leaving the box is what
        // starts the window's check on it, as leavingADateBox and leavingTheCodeBox expect.
        auto *edit = child<QLineEdit>(w, box);
        edit->setFocus(Qt::MouseFocusReason);
        // Cleared so the typed characters replace any earlier value instead of adding to it.
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    // Fills the option and the three boxes with setText, which moves no focus, so the per-box
    // checks on leaving never run. The window sees the values only when a button starts the run,
    // which uncheckedDateIsCaughtAtTheRun relies on.
    static void setBoxes(
        QWidget &w, bool oneCustomer, const QString &code, const QString &from, const QString &to)
    {
        // The option is clicked before the code is written, because choosing opt1 empties the code
        // box (see customerOptionSwitchesTheCodeBox). opt2 is the one-customer choice.
        child<QRadioButton>(w, oneCustomer ? "opt2" : "opt1")->click();
        child<QLineEdit>(w, "txtCliente")->setText(code);
        child<QLineEdit>(w, "txtDaData")->setText(from);
        child<QLineEdit>(w, "txtAData")->setText(to);
    }
};

// The window is never shown here; the titles, label texts, fonts and initial states are all read
// straight from the constructed widgets.
void TestStmElencoMovimenti::opensWithItsDefaults()
{
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    QCOMPARE(w.windowTitle(), QStringLiteral("Elenco movimenti"));
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("ELENCO MOVIMENTI"));
    QCOMPARE(child<QLabel>(w, "Label1")->font().pointSize(), 18);
    QVERIFY(child<QRadioButton>(w, "opt1")->isChecked());
    QVERIFY(!child<QLineEdit>(w, "txtCliente")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "cmdHelp")->isEnabled());
    QCOMPARE(child<QPushButton>(w, "cmdHelp")->text(), QStringLiteral("?"));
    QVERIFY(child<QPushButton>(w, "cmdHelp")->font().bold());
    for (const char *box : { "txtCliente", "txtDaData", "txtAData" })
        QVERIFY(child<QLineEdit>(w, box)->text().isEmpty());
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("Dalla data"));
    QCOMPARE(child<QLabel>(w, "Label3")->text(), QStringLiteral("Alla data"));
    QCOMPARE(w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->text(),
        QStringLiteral("Imposta stampante"));
}

// Shows the window and waits until it is active, so real mouse clicks and key presses reach it.
void TestStmElencoMovimenti::customerOptionSwitchesTheCodeBox()
{
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(child<QRadioButton>(w, "opt2"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(w, "txtCliente")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdHelp")->isEnabled());
    typeAndLeave(w, "txtCliente", QStringLiteral("C02"));
    QCOMPARE(child<QLabel>(w, "lblDecodCliente")->text(), QStringLiteral("Due"));
    auto *opt1 = child<QRadioButton>(w, "opt1");
    // Clicks 8 pixels from the left edge, halfway down, instead of at the centre that mouseClick
    // uses by default.
    QTest::mouseClick(opt1, Qt::LeftButton, {}, QPoint(8, opt1->height() / 2));
    QVERIFY(!child<QLineEdit>(w, "txtCliente")->isEnabled());
    QVERIFY(child<QLineEdit>(w, "txtCliente")->text().isEmpty());
    QVERIFY(!child<QPushButton>(w, "cmdHelp")->isEnabled());
    // Turning the option back empties and disables the code box, but the decoded name stays in the
    // label, and no message is shown.
    QCOMPARE(child<QLabel>(w, "lblDecodCliente")->text(), QStringLiteral("Due"));
    QVERIFY(app.messages->shown.isEmpty());
}

// Each row gives the text typed into a date box, the text expected after leaving it, and whether a
// refusal message is expected. For example, six digits "010497" become "01/04/97", while "310297"
// stays as typed and is refused.
void TestStmElencoMovimenti::leavingADateBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("refused");
    QTest::newRow("six digits get slashes") << "010497"
                                            << "01/04/97" << false;
    QTest::newRow("eight digits stay as typed") << "01041997"
                                                << "01041997" << false;
    QTest::newRow("with slashes") << "01/04/1997"
                                  << "01/04/1997" << false;
    QTest::newRow("empty passes") << ""
                                  << "" << false;
    QTest::newRow("no such day, six digits") << "310297"
                                             << "310297" << true;
    QTest::newRow("seven characters") << "0104197"
                                      << "0104197" << true;
    QTest::newRow("letters") << "oggi!!"
                             << "oggi!!" << true;
}

void TestStmElencoMovimenti::leavingADateBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, refused);
    // Runs every row against both date boxes, each with a fresh app and window, so a message from
    // one box cannot count toward the other.
    for (const char *box : { "txtDaData", "txtAData" }) {
        TestApp app;
        fill(app);
        StmElencoMovimenti w(app.ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        typeAndLeave(w, box, typed);
        QCOMPARE(child<QLineEdit>(w, box)->text(), after);
        // The refusal message arrives after the Tab has been handled, so QTRY_VERIFY polls the
        // event loop until it appears.
        if (refused)
            QTRY_VERIFY(!app.messages->shown.isEmpty());
        // Lets any further queued events run, so the count of exactly one below also shows that no
        // second message came.
        QCoreApplication::processEvents();
        if (refused) {
            QCOMPARE(app.messages->shown.size(), 1);
            QCOMPARE(app.messages->last().text, app.ctx().Testo(824));
            QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
            QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
            // A refused value keeps the focus in its box; an accepted one lets the Tab move it on.
            QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, box));
        } else {
            QVERIFY(app.messages->shown.isEmpty());
            QVERIFY(QApplication::focusWidget() != child<QLineEdit>(w, box));
        }
    }
}

void TestStmElencoMovimenti::leavingTheCodeBox()
{
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    child<QRadioButton>(w, "opt2")->click();
    // "  d'a " matches the customer "D'A", so the lookup trims spaces and ignores letter case.
    typeAndLeave(w, "txtCliente", QStringLiteral("  d'a ")); // trimmed, any letter case
    QCOMPARE(child<QLabel>(w, "lblDecodCliente")->text(), QStringLiteral("Apostrofo"));
    QCoreApplication::processEvents();
    QVERIFY(app.messages->shown.isEmpty());
    typeAndLeave(w, "txtCliente", QStringLiteral("ZZZ"));
    // The unknown code is refused only after the event loop turns, as with the dates, hence the
    // polling.
    QTRY_VERIFY(!app.messages->shown.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(328));
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, "txtCliente"));
    // After a refused code, the label still shows the last name that was found, and the focus is
    // back in the code box.
    QCOMPARE(child<QLabel>(w, "lblDecodCliente")->text(), QStringLiteral("Apostrofo"));
    app.messages->clear();
    // A code of blanks only passes silently when leaving the box. The empty code is caught later,
    // at the run, by the first row of runChecksInOrder.
    typeAndLeave(w, "txtCliente", QStringLiteral("   "));
    QCoreApplication::processEvents();
    QVERIFY(app.messages->shown.isEmpty());
}

// Each row names the box to spoil, the bad text, the button clicked while still in that box, and
// the message number expected (the same number the leaving tests check).
void TestStmElencoMovimenti::clickFromARefusedBoxLeavesTheButtonUp_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("message");
    QTest::newRow("first date, Anteprima") << "txtDaData"
                                           << "310297"
                                           << "cmdAnteprima" << 824;
    QTest::newRow("last date, Stampa") << "txtAData"
                                       << "oggi"
                                       << "cmdStampa" << 824;
    QTest::newRow("unknown code, Anteprima") << "txtCliente"
                                             << "ZZZ"
                                             << "cmdAnteprima" << 328;
}

// A click on a button from a box whose value is refused: one message, the
// focus back in the box, the button drawn up, and no list run.
void TestStmElencoMovimenti::clickFromARefusedBoxLeavesTheButtonUp()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(int, message);
    TestApp app;
    fill(app);
    // Directs printed output to out.pdf in the app's folder, so the final QFile::exists check
    // shows whether anything was printed.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    StmElencoMovimenti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Only the one-customer choice enables the code box. The other boxes get valid values, so the
    // typed text is the only thing wrong.
    setBoxes(w, box == "txtCliente"_L1, u"C01"_s, u"01/04/1997"_s, u"30/04/1997"_s);
    // qPrintable turns the fetched QString into the const char * that child expects.
    auto *edit = child<QLineEdit>(w, qPrintable(box));
    edit->setFocus(Qt::MouseFocusReason);
    edit->clear();
    QTest::keyClicks(edit, typed);
    auto *clicked = child<QPushButton>(w, qPrintable(button));
    // The message comes while the mouse button is still held; the button it
    // was pressed on is not drawn pressed, then or after the release.
    QTest::mousePress(clicked, Qt::LeftButton);
    QTRY_VERIFY(!app.messages->shown.isEmpty());
    // Checked while the mouse button is still held down, when the refusal message has already
    // come.
    QVERIFY(!clicked->isDown());
    QTest::mouseRelease(clicked, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!clicked->isDown());
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(message));
    QCOMPARE(QApplication::focusWidget(), edit);
    // The bad text is left exactly as typed, not rewritten or cleared.
    QCOMPARE(edit->text(), typed);
    QVERIFY(!openPreview());
    QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
}

// The rows show the order in which the run checks the boxes. A blank code is refused first even
// though both dates are empty too. Then an all-blank first date is refused before the empty last
// date. The last row takes the all-customers choice, so its empty code is not checked at all.
void TestStmElencoMovimenti::runChecksInOrder_data()
{
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("code first") << true << " "
                                << ""
                                << "" << 326 << "txtCliente";
    QTest::newRow("then the first date") << true << "C01"
                                         << "  "
                                         << "" << 268 << "txtDaData";
    QTest::newRow("then the last date") << false << ""
                                        << "01/04/1997"
                                        << "" << 269 << "txtAData";
}

void TestStmElencoMovimenti::runChecksInOrder()
{
    QFETCH(bool, oneCustomer);
    QFETCH(QString, code);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, message);
    QFETCH(QString, focus);
    // Both buttons must stop at the same check, with the same message and focus.
    for (const char *button : { "cmdAnteprima", "cmdStampa" }) {
        TestApp app;
        fill(app);
        ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
        StmElencoMovimenti w(app.ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        setBoxes(w, oneCustomer, code, from, to);
        child<QPushButton>(w, button)->click();
        // No polling is needed here: after the synchronous click(), exactly one message has
        // already been shown. The checks made at the run are reported within the click, unlike the
        // checks on leaving a box.
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.messages->last().text, app.ctx().Testo(message));
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
        // The focus goes to the first box that fails, named by the row.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(!openPreview());
        QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
    }
}

// Dates that were never left, so never checked on leaving, must still be refused when a button
// runs. "31/02/1997" has no such day, and "1997" is not a full date.
void TestStmElencoMovimenti::uncheckedDateIsCaughtAtTheRun_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("focus");
    QTest::newRow("first date") << "31/02/1997"
                                << "30/04/1997"
                                << "txtDaData";
    QTest::newRow("last date") << "01/04/1997"
                               << "1997"
                               << "txtAData";
}

void TestStmElencoMovimenti::uncheckedDateIsCaughtAtTheRun()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, focus);
    for (const char *button : { "cmdAnteprima", "cmdStampa" }) {
        TestApp app;
        fill(app);
        ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
        StmElencoMovimenti w(app.ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        setBoxes(w, false, {}, from, to); // typed without leaving the boxes
        child<QPushButton>(w, button)->click();
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.messages->last().text, app.ctx().Testo(824));
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The window stays open after a refused run, for the user to correct the box.
        QVERIFY(w.isVisible());
        QVERIFY(!openPreview());
        QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
        // The busy depth is back to 0, so stopping early still balances the busy state that the
        // run uses.
        QCOMPARE(app.busy->depth, 0);
    }
}

// Each row gives the boxes, the selection formula the preview must receive, the dates listed in
// column 0 in page order, and the group headers once their "|" separators are removed.
void TestStmElencoMovimenti::listsTheSelectedMovements_data()
{
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QStringList>("groups");

    // Both end days are in (1 and 30 April) and the days just outside are not (31 March and 1
    // May). The rows come grouped by customer: C01's two, then C02's 15th, then D'A's 10th.
    QTest::newRow("April, all customers, ends included")
        << false << ""
        << "01/04/1997"
        << "30/04/1997"
        << "{History.data} in date(1997,4,1) to date(1997,4,30)"
        << QStringList { u"01/04/1997"_s, u"30/04/1997"_s, u"15/04/1997"_s, u"10/04/1997"_s }
        << QStringList { u"C01   Uno"_s, u"C02   Due"_s, u"D'A   Apostrofo"_s };
    // The code is trimmed but keeps its lower case in the formula ('c01'), and the list still
    // finds customer C01.
    QTest::newRow("one customer, code trimmed")
        << true << "  c01 "
        << "01/04/1997"
        << "30/04/1997"
        << "{History.data} in date(1997,4,1) to date(1997,4,30) AND {History.RifCliente}='c01'"
        << QStringList { u"01/04/1997"_s, u"30/04/1997"_s } << QStringList { u"C01   Uno"_s };
    QTest::newRow("one day") << false << ""
                             << "15/04/1997"
                             << "15/04/1997"
                             << "{History.data} in date(1997,4,15) to date(1997,4,15)"
                             << QStringList { u"15/04/1997"_s } << QStringList { u"C02   Due"_s };
    // "310397" is read as date(1997,3,31) and "01041997" as date(1997,4,1), so both entry forms
    // give the same formula as slashed dates.
    QTest::newRow("six and eight digits")
        << false << ""
        << "310397"
        << "01041997"
        << "{History.data} in date(1997,3,31) to date(1997,4,1)"
        << QStringList { u"31/03/1997"_s, u"01/04/1997"_s } << QStringList { u"C01   Uno"_s };
    // The apostrophe is doubled inside the quoted code, 'D''A', so the formula's string stays
    // whole.
    QTest::newRow("code with an apostrophe")
        << true << "D'A"
        << "01/01/1997"
        << "31/12/1997"
        << "{History.data} in date(1997,1,1) to date(1997,12,31) AND {History.RifCliente}='D''A'"
        << QStringList { u"10/04/1997"_s } << QStringList { u"D'A   Apostrofo"_s };
    // An empty period yields no rows and no groups, and one no-data line, which the test checks
    // when the dates list is empty.
    QTest::newRow("nothing in the period") << false << ""
                                           << "01/01/2000"
                                           << "31/12/2000"
                                           << "{History.data} in date(2000,1,1) to date(2000,12,31)"
                                           << QStringList {} << QStringList {};
}

// The same list, page for page, when the ledger is on a server.
void TestStmElencoMovimenti::listsTheSameFromAServerLedger()
{
    m_engine = QStringLiteral("server");
    listsTheSelectedMovements();
    m_engine = QStringLiteral("file");
}

// Has no _data function of its own name beyond the one above, and
// listsTheSameFromAServerLedger_data forwards to it. So QFETCH reads the same rows whichever of
// the two tests is running.
void TestStmElencoMovimenti::listsTheSelectedMovements()
{
    QFETCH(bool, oneCustomer);
    QFETCH(QString, code);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, formula);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, groups);
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    // No wait for activation is needed, because the boxes are filled by setText and the button
    // gets a direct mouse event.
    w.show();
    setBoxes(w, oneCustomer, code, from, to);
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    // On failure, prints the text of the message that was shown.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Elenco movimenti"));
    // mov1.rpt is used for one customer and mov.rpt for all. Destination 0 is what a preview run
    // sends.
    QCOMPARE(preview->request().reportFile,
        oneCustomer ? QStringLiteral("mov1.rpt") : QStringLiteral("mov.rpt"));
    QCOMPARE(preview->request().selectionFormula, formula);
    QCOMPARE(preview->request().destination, 0);
    const QList<ReportPage> pages = previewPages(preview);
    QCOMPARE(rows(pages, 0), dates);
    QCOMPARE(linesOf(pages, ReportLine::Kind::GroupHeader)
                 .replaceInStrings(QStringLiteral("|"), QString()),
        groups);
    if (dates.isEmpty())
        QCOMPARE(linesOf(pages, ReportLine::Kind::NoData).size(), 1);
    QVERIFY(w.isVisible());
    QCOMPARE(app.busy->depth, 0);
}

void TestStmElencoMovimenti::printsToThePrinter()
{
    TestApp app;
    fill(app);
    const QString pdf = app.path(QStringLiteral("movimenti.pdf"));
    ReportPrinter(app.ctx()).setOutputFileName(pdf);
    QList<ReportPage> printed;
    // Collects each page as it is printed, so the contents can be checked even though the output
    // goes to a PDF.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    StmElencoMovimenti w(app.ctx());
    w.show();
    // March through May takes in all six movements.
    setBoxes(w, false, {}, QStringLiteral("01/03/1997"), QStringLiteral("31/05/1997"));
    QTest::mouseClick(child<QPushButton>(w, "cmdStampa"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QVERIFY(!openPreview());
    QCOMPARE(pdfPageCount(pdf), 1);
    // The type letters are shown spelled out (A, T and R each as a word), and the amounts land in
    // the last two columns.
    QCOMPARE(rows(printed),
        (QStringList { u"31/03/1997|Altro|Acquisto|||10|0"_s,
            u"01/04/1997|Telefonata|Prima|||0|1"_s, u"30/04/1997|Rapportino|Ultima|||0|2"_s,
            u"01/05/1997|Telefonata|Maggio|||0|4"_s, u"15/04/1997|Telefonata|Metà|||0|3"_s,
            u"10/04/1997|Altro|Dieci|||5|0"_s }));
    // Totals per customer and for the list, the period balance with them.
    QCOMPARE(linesOf(printed, ReportLine::Kind::GroupFooter),
        (QStringList { u"Totale C01 — movimenti: 4, saldo del periodo: 3||||||10|7"_s,
            u"Totale C02 — movimenti: 1, saldo del periodo: -3||||||0|3"_s,
            u"Totale D'A — movimenti: 1, saldo del periodo: 5||||||5|0"_s }));
    // The grand total adds the groups: 10+0+5=15 and 7+3+0=10, a balance of 5 over six movements.
    QCOMPARE(linesOf(printed, ReportLine::Kind::Summary),
        (QStringList { u"Totale generale — movimenti: 6, saldo del periodo: 5||||||15|10"_s }));
}

void TestStmElencoMovimenti::englishFilesAndTitle_data()
{
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QString>("file");
    QTest::newRow("all customers") << false << "mov_en.rpt";
    QTest::newRow("one customer") << true << "mov_en1.rpt";
}

void TestStmElencoMovimenti::englishFilesAndTitle()
{
    QFETCH(bool, oneCustomer);
    QFETCH(QString, file);
    // An English UK locale with language number 1000, the same pairing that
    // missingFileNamesItsHint uses for its English rows.
    TestApp app(QLocale(QLocale::English, QLocale::UnitedKingdom), 1000);
    fill(app);
    StmElencoMovimenti w(app.ctx());
    QCOMPARE(w.windowTitle(), QStringLiteral("Archive list"));
    QCOMPARE(w.findChild<QAction *>(QStringLiteral("mnuFileFine"))->text(), QStringLiteral("Fine"));
    w.show();
    setBoxes(w, oneCustomer, QStringLiteral("C01"), QStringLiteral("01/04/1997"),
        QStringLiteral("30/04/1997"));
    QTest::mouseClick(child<QPushButton>(w, "cmdAnteprima"), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    ReportPreview *preview = openPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Customers list"));
    QCOMPARE(preview->request().reportFile, file);
    // Column 1 of the first row is the type of C01's 1 April movement, 'T', which the English
    // report shows as "Call".
    QCOMPARE(rows({ preview->pageContent() }, 1).first(), QStringLiteral("Call"));
}

// The hint after the message depends only on the button. Printing names 'mov.rpt' and preview
// names 'mov*.rpt', whatever the language or customer choice.
void TestStmElencoMovimenti::missingFileNamesItsHint_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QString>("hint");
    QTest::newRow("print, all") << "cmdStampa" << 0 << false << " 'mov.rpt'.";
    QTest::newRow("print, one customer") << "cmdStampa" << 0 << true << " 'mov.rpt'.";
    QTest::newRow("print, English") << "cmdStampa" << 1000 << true << " 'mov.rpt'.";
    QTest::newRow("preview, all") << "cmdAnteprima" << 0 << false << " 'mov*.rpt'.";
    QTest::newRow("preview, English one customer")
        << "cmdAnteprima" << 1000 << true << " 'mov*.rpt'.";
}

void TestStmElencoMovimenti::missingFileNamesItsHint()
{
    QFETCH(QString, button);
    QFETCH(int, language);
    QFETCH(bool, oneCustomer);
    QFETCH(QString, hint);
    // Language 0 runs in Italian and 1000 in English, and the number is narrowed to qint16 for the
    // app.
    TestApp app(language ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                         : QLocale(QLocale::Italian, QLocale::Italy),
        qint16(language));
    fill(app);
    // Points the program's reports at a folder that fill never creates, so the report file cannot
    // be found.
    app.ctx().setProgramReportsDir(app.path(QStringLiteral("nowhere")));
    ReportPrinter(app.ctx()).setOutputFileName(app.path(QStringLiteral("out.pdf")));
    StmElencoMovimenti w(app.ctx());
    w.show();
    setBoxes(w, oneCustomer, QStringLiteral("C01"), QStringLiteral("01/04/1997"),
        QStringLiteral("30/04/1997"));
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(app.messages->shown.size(), 1);
    // The message is text 848 with the hint appended, shown with the Stop icon, not the
    // Exclamation used for box values.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(848) + hint);
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QVERIFY(w.isVisible());
    QVERIFY(!openPreview());
    QVERIFY(!QFile::exists(app.path(QStringLiteral("out.pdf"))));
    QCOMPARE(app.busy->depth, 0);
}

void TestStmElencoMovimenti::lookupButtonReturnsToTheCode()
{
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(child<QRadioButton>(w, "opt2"), Qt::LeftButton);
    // The lookup window: search "due", take the row found.
    QVERIFY_MODAL(
        u"frmHelp"_s, [&] { QTest::mouseClick(child<QPushButton>(w, "cmdHelp"), Qt::LeftButton); },
        [](QWidget *lookup) {
            QTest::keyClicks(
                lookup->findChild<QLineEdit *>(QStringLiteral("txtRadice")), QStringLiteral("due"));
            lookup->findChild<QPushButton *>(QStringLiteral("cmdAvvia"))->click();
            lookup->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        });
    // The chosen code comes back into the box, and the focus returns there.
    QCOMPARE(child<QLineEdit>(w, "txtCliente")->text(), QStringLiteral("C02"));
    QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "txtCliente"));
    // The name follows when the box is left.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(child<QLineEdit>(w, "txtCliente"), Qt::Key_Tab);
    QCOMPARE(child<QLabel>(w, "lblDecodCliente")->text(), QStringLiteral("Due"));
    QVERIFY(app.messages->shown.isEmpty());
}

void TestStmElencoMovimenti::cancelAndFineClose()
{
    TestApp app;
    fill(app);
    StmElencoMovimenti w(app.ctx());
    w.show();
    // Annulla only hides the window, so it can be shown again for the menu checks below.
    QTest::mouseClick(child<QPushButton>(w, "cmdAnnulla"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    w.show();
    w.findChild<QAction *>(QStringLiteral("mnuFileFine"))->trigger();
    QVERIFY(!w.isVisible());
    // The printer setup action still works on a hidden window, and it opens the print setup
    // exactly once.
    w.findChild<QAction *>(QStringLiteral("mnuFileImposta"))->trigger();
    QCOMPARE(app.print->shown, 1);
}

// QTEST_MAIN supplies main(), creating the application object and running every private slot above
// in order.
QTEST_MAIN(TestStmElencoMovimenti)
#include "tst_stmelencomovimenti.moc"
