// SPDX-License-Identifier: GPL-3.0-or-later
// The code lookup window driven as a user drives it: ApriRicerca opens it
// modally, the test types, clicks and presses keys inside it, and reads what
// the calling window received.
#include "TestFixture.h"
#include "data/Database.h"
#include "data/LookupSearch.h"
#include "lookup/ApriRicerca.h"
#include "lookup/frmHelp.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Describes one ApriRicerca call. The defaults are Customers with two fields, two headings and an
// open database, with an empty name and no extra text.
struct Call {
    QString table = QStringLiteral("Customers");
    QString fields = QStringLiteral("Codice,RagioneSociale");
    QString headings = QStringLiteral("Codice,Ragione Sociale / Nome");
    bool source = true; // pass an open database
    QString name; // database name passed
    // Passed as ApriRicerca's last argument; extraCondition uses it as an extra filter on the
    // rows.
    QString extra;
};

// Looks up the window's widgets once by object name, so tests can drive them. findChild gives null
// for any name the window lacks.
struct Parts {
    frmHelp *w = nullptr;
    QLabel *lblRadice, *lblResoconto;
    QLineEdit *txtRadice;
    QPushButton *cmdAvvia, *cmdOk, *cmdAnnulla;
    QTableView *grid;

    explicit Parts(frmHelp *window) : w(window)
    {
        lblRadice = w->findChild<QLabel *>(QStringLiteral("lblRadice"));
        lblResoconto = w->findChild<QLabel *>(QStringLiteral("lblResoconto"));
        txtRadice = w->findChild<QLineEdit *>(QStringLiteral("txtRadice"));
        cmdAvvia = w->findChild<QPushButton *>(QStringLiteral("cmdAvvia"));
        cmdOk = w->findChild<QPushButton *>(QStringLiteral("cmdOk"));
        cmdAnnulla = w->findChild<QPushButton *>(QStringLiteral("cmdAnnulla"));
        grid = w->findChild<QTableView *>(QStringLiteral("Griglia"));
    }

    // Types the root and clicks cmdAvvia. Callers check the grid right after the click, so the
    // search must finish within it.
    void search(const QString &root)
    {
        txtRadice->setText(root);
        cmdAvvia->click();
    }
    int rows() const { return grid->model()->rowCount(); }
    // Reads the display text of a cell through the grid's model, not the view, so cells scrolled
    // out of sight can be read too.
    QString cell(int row, int column) const
    {
        return grid->model()->data(grid->model()->index(row, column)).toString();
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < rows(); ++r)
            out << cell(r, c);
        return out;
    }
};

// Returns the active modal frmHelp if there is one. Otherwise it returns any visible top-level
// frmHelp, or null when none is open.
frmHelp *openWindow()
{
    if (auto *w = qobject_cast<frmHelp *>(QApplication::activeModalWidget()))
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *h = qobject_cast<frmHelp *>(w); h && h->isVisible())
            return h;
    return nullptr;
}

// Calls ApriRicerca; `act` runs inside the open window. Returns whether a
// window opened. Whatever `act` leaves open is cancelled, so a failing check
// never leaves the test waiting.
bool lookup(TestApp &app, QWidget *target, const Call &c, const std::function<void(Parts &)> &act)
{
    // When `source` is false, null is passed, so the window has only c.name to find a database.
    std::unique_ptr<Database> db = c.source ? app.open() : nullptr;
    bool opened = false;
    // ApriRicerca blocks until its window closes. A zero-time single-shot timer therefore fires
    // inside its modal loop, which is the only point where the test can reach the open window.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A QPointer, because `act` may close the window and have it deleted; the later `w &&`
        // test relies on this.
        QPointer<frmHelp> w = openWindow();
        if (!w)
            return;
        opened = true;
        w->activateWindow();
        // Only warns: the checks in `act` still run, and a failing one then shows what went wrong.
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the lookup window did not become active");
        Parts p(w);
        act(p);
        // Cancels the window if it is still open, so ApriRicerca returns and the test goes on.
        if (w && w->isVisible())
            w->reject();
    });
    timer.start(0);
    ApriRicerca(
        app.ctx(), nullptr, db.get(), c.table, c.fields, c.headings, target, c.name, c.extra);
    // Once ApriRicerca has returned, no lookup window may still be showing.
    if (openWindow())
        qWarning("the lookup window is still open after ApriRicerca returned");
    return opened;
}

void addSampleCustomers(TestApp &app)
{
    // The sample covers several kinds of names. K04 is the only inactive customer, and other names
    // hold accents, an apostrophe, double quotes and a percent sign, so matching of special
    // characters can be checked.
    const auto rows = app.rows(); // one transaction for the whole fixture
    app.addCustomer(QStringLiteral("K01"), QStringLiteral("Rossi Mario"));
    app.addCustomer(QStringLiteral("K02"), QStringLiteral("Ferro Battuto"));
    app.addCustomer(QStringLiteral("K03"), QStringLiteral("Impresa CARO"));
    app.addCustomer(QStringLiteral("K04"), QStringLiteral("Bianchi Luigi"), false);
    app.addCustomer(QStringLiteral("K05"), QStringLiteral("Caffè Nicolò"));
    app.addCustomer(QStringLiteral("K06"), QStringLiteral("D'Angelo Srl"));
    app.addCustomer(QStringLiteral("K07"), QStringLiteral("Il \"Faro\" snc"));
    app.addCustomer(QStringLiteral("K08"), QStringLiteral("Verdi 50% sconto"));
}

// The window's own conversion, written out: whole twips from pixels, pixels
// from twips.
int toTwips(int px, int dpi) { return qRound(px * 1440.0 / dpi); }
// For example, 6075 twips at 96 dpi give 6075 × 96 / 1440 = 405 px.
int toPx(double twips, int dpi) { return qRound(twips * dpi / 1440.0); }

} // namespace

// Each slot is a test; a slot ending in _data supplies the rows its namesake runs once per row.
class tst_frmHelp : public QObject {
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void countText_data();
    void countText();
    void emptyRootListsAll();
    void rootFoundAnywhere_data();
    void rootFoundAnywhere();
    void noResultKeepsPreviousResult();
    void gridModelHoldsTogether();
    void enterChoosesLastRowListed();
    void enterChoosesCurrentRow();
    void valueIsFirstColumn_data();
    void valueIsFirstColumn();
    void labelTarget();
    void cancelLeavesTarget_data();
    void cancelLeavesTarget();
    void okAndEnterNeedARow();
    void resizeKeepsMargins_data();
    void resizeKeepsMargins();
    void badCall_data();
    void badCall();
    void databaseByName();
    void closedSourceOpensByName();
    void noDatabase();
    void engineErrorKeepsWindow();
    void rootTooComplexIsAnError_data();
    void rootTooComplexIsAnError();
    void extraCondition();
    void nonTextFieldsTakeNoPart();
    void countBeyond16Bits();
    void splitList_data();
    void splitList();
};

void tst_frmHelp::captions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("cancel");
    // Language 0 expects the Italian captions and 1000 the English ones. The locale passed to
    // TestApp stays Italian in both rows.
    QTest::newRow("italiano") << 0 << "Finestra di Aiuto per ricerca Codici"
                              << "Radice:"
                              << "Avvia Ricerca"
                              << "Annulla";
    QTest::newRow("english") << 1000 << "Help"
                             << "Root:"
                             << "Search"
                             << "Cancel";
}

void tst_frmHelp::captions()
{
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, root);
    QFETCH(QString, search);
    QFETCH(QString, cancel);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        QCOMPARE(p.w->windowTitle(), title);
        QCOMPARE(p.lblRadice->text(), root);
        QCOMPARE(p.cmdAvvia->text(), search);
        QCOMPARE(p.cmdAnnulla->text(), cancel);
        QCOMPARE(p.cmdOk->text(), QStringLiteral("O.K."));
        // Before any search, OK is disabled, the count text is empty and the grid has no rows. The
        // two headings are already in place.
        QVERIFY(!p.cmdOk->isEnabled());
        QVERIFY(p.lblResoconto->text().isEmpty());
        QCOMPARE(p.rows(), 0);
        QCOMPARE(p.grid->model()->columnCount(), 2);
        QCOMPARE(
            p.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codice"));
        QCOMPARE(p.grid->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("Ragione Sociale / Nome"));
        QVERIFY(p.w->isModal());
    }));
    QVERIFY(app.messages->shown.isEmpty());
}

void tst_frmHelp::countText_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("count");
    // "k05" matches K05 in spite of the case, and "ro" matches four customers. The two spaces
    // before the number are part of the expected text.
    QTest::newRow("one") << 0 << "k05"
                         << "Selezionata una sola riga";
    QTest::newRow("many") << 0 << "ro"
                          << "Selezionate  4 righe";
    QTest::newRow("one en") << 1000 << "K05"
                            << "One row selected";
    QTest::newRow("many en") << 1000 << "RO"
                             << "Selected  4 rows";
}

void tst_frmHelp::countText()
{
    QFETCH(int, language);
    QFETCH(QString, root);
    QFETCH(QString, count);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(root);
        QCOMPARE(p.lblResoconto->text(), count);
        QVERIFY(p.cmdOk->isEnabled());
    }));
    QVERIFY(app.messages->shown.isEmpty());
}

void tst_frmHelp::emptyRootListsAll()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        // An empty root lists all eight customers in code order. The accented name in row 4 comes
        // back intact.
        p.search(QString());
        QCOMPARE(p.column(0),
            QStringList({ u"K01"_s, u"K02"_s, u"K03"_s, u"K04"_s, u"K05"_s, u"K06"_s, u"K07"_s,
                u"K08"_s }));
        QCOMPARE(p.cell(4, 1), QStringLiteral("Caffè Nicolò"));
        QCOMPARE(p.lblResoconto->text(), QStringLiteral("Selezionate  8 righe"));
        // The fixed left column numbers the rows from 1.
        QCOMPARE(p.grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QCOMPARE(p.grid->model()->headerData(7, Qt::Vertical).toString(), QStringLiteral("8"));
        // After a search, focus moves to the grid, so Enter there picks a row.
        QVERIFY(p.grid->hasFocus());
    }));
}

void tst_frmHelp::rootFoundAnywhere_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("codes");
    // The root matches anywhere in a shown text field and ignores case. "ro" is at the start of
    // Rossi, inside Ferro, inside Faro and at the end of CARO.
    const QStringList ro = { u"K01"_s, u"K02"_s, u"K03"_s, u"K07"_s };
    QTest::newRow("lower, start middle end") << "ro" << ro;
    QTest::newRow("upper") << "RO" << ro;
    QTest::newRow("mixed case at start") << "rOSSI" << QStringList { u"K01"_s };
    QTest::newRow("at the end") << "caro" << QStringList { u"K03"_s };
    QTest::newRow("whole name") << "Ferro Battuto" << QStringList { u"K02"_s };
    // Only K05, "Caffè Nicolò", holds ò. Upper-case Ò and È must match it too.
    QTest::newRow("accented letter") << "ò" << QStringList { u"K05"_s };
    QTest::newRow("accented upper case") << "NICOLÒ" << QStringList { u"K05"_s };
    QTest::newRow("accent at the end of a word") << "CAFFÈ" << QStringList { u"K05"_s };
    // "k0" appears in every code, so all eight rows match through the code column.
    QTest::newRow("in the code") << "k0"
                                 << QStringList { u"K01"_s, u"K02"_s, u"K03"_s, u"K04"_s, u"K05"_s,
                                        u"K06"_s, u"K07"_s, u"K08"_s };
    QTest::newRow("apostrophe") << "'" << QStringList { u"K06"_s };
    QTest::newRow("apostrophe in a word") << "d'angelo" << QStringList { u"K06"_s };
    QTest::newRow("double quotes") << "\"Faro\"" << QStringList { u"K07"_s };
    QTest::newRow("lone double quote") << "\"" << QStringList { u"K07"_s };
    // "%" matches only K08's literal percent sign; as a wildcard it would have matched every row.
    // "?" and "*", by contrast, act as one character and as any run.
    QTest::newRow("percent is a plain character") << "%" << QStringList { u"K08"_s };
    QTest::newRow("question mark stands for one character") << "r?ss" << QStringList { u"K01"_s };
    QTest::newRow("star stands for any run") << "rossi*mario" << QStringList { u"K01"_s };
}

void tst_frmHelp::rootFoundAnywhere()
{
    QFETCH(QString, root);
    QFETCH(QStringList, codes);
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(root);
        QCOMPARE(p.column(0), codes);
    }));
    QVERIFY(app.messages->shown.isEmpty());
}

void tst_frmHelp::noResultKeepsPreviousResult()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        QCOMPARE(p.rows(), 4);
        // "zzz" finds nothing. One message appears with no title and no icon, and the grid keeps
        // the four earlier rows. OK then takes K07, the current row left by the "ro" search.
        p.search(QStringLiteral("zzz"));
        QCOMPARE(app.messages->shown.size(), 1);
        const ShownMessage m = app.messages->last();
        QCOMPARE(m.text, QStringLiteral("Nessun dato selezionato con le condizioni impostate"));
        QCOMPARE(m.title, QString());
        QCOMPARE(m.icon, MsgIcon::None);
        QCOMPARE(m.buttons, MsgButtons::Ok);
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.column(0), QStringList({ u"K01"_s, u"K02"_s, u"K03"_s, u"K07"_s }));
        QCOMPARE(p.lblResoconto->text(), QStringLiteral("Selezionate  4 righe"));
        QVERIFY(p.cmdOk->isEnabled());
        p.cmdOk->click();
    }));
    QCOMPARE(target.text(), QStringLiteral("K07"));
}

// The grid's model keeps the rules every view relies on (counts, indexes,
// parents, headers, signals) through every search the window runs: all rows,
// fewer, none found, more again.
void tst_frmHelp::gridModelHoldsTogether()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        // The tester is attached before the first search, so it watches every change the searches
        // make to the model.
        QAbstractItemModelTester tester(
            p.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        p.search(QString());
        QCOMPARE(p.rows(), 8);
        p.search(QStringLiteral("ro"));
        QCOMPARE(p.rows(), 4);
        p.search(QStringLiteral("zzz"));
        // A search with no result leaves the earlier four rows in place instead of emptying the
        // grid.
        QCOMPARE(p.rows(), 4);
        p.search(QStringLiteral("Rossi"));
        QCOMPARE(p.rows(), 1);
        p.search(QString());
        QCOMPARE(p.rows(), 8);
    }));
}

void tst_frmHelp::enterChoosesLastRowListed()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QSignalSpy changed(&target, &QLineEdit::textChanged);
    QPointer<frmHelp> window;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        window = p.w;
        // Return in the root field starts the search just as cmdAvvia does.
        p.txtRadice->setText(QStringLiteral("ro"));
        QTest::keyClick(p.txtRadice, Qt::Key_Return);
        QCOMPARE(p.rows(), 4);
        QVERIFY(p.grid->hasFocus());
        // The current cell is the last row filled, in the last column.
        QCOMPARE(p.grid->currentIndex().row(), 3);
        QCOMPARE(p.grid->currentIndex().column(), 1);
        QTest::keyClick(p.grid, Qt::Key_Return);
        QVERIFY(!p.w->isVisible());
    }));
    QCOMPARE(target.text(), QStringLiteral("K07"));
    // The caller hears of the change (the call window decodes the name on it).
    QCOMPARE(changed.size(), 1);
    QVERIFY(window.isNull());
}

void tst_frmHelp::enterChoosesCurrentRow()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        // From the current row 3, two Up presses reach row 1, which is K02. The keypad Enter key
        // confirms just as Return does.
        QTest::keyClick(p.grid, Qt::Key_Up);
        QTest::keyClick(p.grid, Qt::Key_Up);
        QTest::keyClick(p.grid, Qt::Key_Enter);
    }));
    QCOMPARE(target.text(), QStringLiteral("K02"));
}

void tst_frmHelp::valueIsFirstColumn_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("code");
    QTest::newRow("click in the name, O.K.") << "ok" << 1 << 1 << "K02";
    QTest::newRow("click in the code, O.K.") << "ok" << 2 << 0 << "K03";
    QTest::newRow("double click in the name") << "double" << 0 << 1 << "K01";
    QTest::newRow("double click in the code") << "double" << 2 << 0 << "K03";
    // A column of -1 marks a double click on the vertical header instead of a cell. After "ro",
    // rows 0, 1 and 2 hold K01, K02 and K03.
    QTest::newRow("double click on the row number") << "header" << 1 << -1 << "K02";
}

void tst_frmHelp::valueIsFirstColumn()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, code);
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        if (how == QLatin1String("header")) {
            QHeaderView *h = p.grid->verticalHeader();
            // Aims at the middle of the header's width, 2 px below the top of the row's section,
            // so the click lands inside that row's number.
            const QPoint at(h->width() / 2, h->sectionViewportPosition(row) + 2);
            QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        const QModelIndex index = p.grid->model()->index(row, column);
        p.grid->scrollTo(index);
        const QPoint at = p.grid->visualRect(index).center();
        if (how == QLatin1String("double")) {
            // A plain click first makes the cell current; then the double click must take the
            // row's code whatever column was hit.
            QTest::mouseClick(p.grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(p.grid->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(p.grid->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(p.grid->currentIndex().row(), row);
            QTest::mouseClick(p.cmdOk, Qt::LeftButton);
        }
    }));
    QCOMPARE(target.text(), code);
}

void tst_frmHelp::labelTarget()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    // A QLabel also works as a target: its text is replaced with the chosen code.
    QLabel target(QStringLiteral("prima"));
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("nicol"));
        p.cmdOk->click();
    }));
    QCOMPARE(target.text(), QStringLiteral("K05"));
}

void tst_frmHelp::cancelLeavesTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Annulla") << "annulla";
    QTest::newRow("closed by the frame") << "close";
    QTest::newRow("escape") << "escape";
}

void tst_frmHelp::cancelLeavesTarget()
{
    QFETCH(QString, how);
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target(QStringLiteral("ABC"));
    QSignalSpy changed(&target, &QLineEdit::textChanged);
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        // Three ways to cancel: the Annulla button, closing the window and Escape in the grid.
        // Each must close the window with the target unchanged.
        if (how == QLatin1String("annulla"))
            QTest::mouseClick(p.cmdAnnulla, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            p.w->close();
        else
            QTest::keyClick(p.grid, Qt::Key_Escape);
        QVERIFY(!p.w->isVisible());
    }));
    QCOMPARE(target.text(), QStringLiteral("ABC"));
    // Cancelling must not even rewrite the target with its old text: textChanged never fires.
    QCOMPARE(changed.size(), 0);
}

void tst_frmHelp::okAndEnterNeedARow()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target(QStringLiteral("ABC"));
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        // Nothing listed yet: Enter and a double click in the grid take nothing.
        QTest::keyClick(p.grid, Qt::Key_Return);
        // The grid is still empty here, so a double click at (20, 10) hits no row.
        QTest::mouseDClick(p.grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(p.w->isVisible());
        // "zzz" finds nothing and there is no earlier result to keep, so OK stays disabled and
        // Enter picks nothing.
        p.search(QStringLiteral("zzz"));
        QVERIFY(!p.cmdOk->isEnabled());
        QTest::keyClick(p.grid, Qt::Key_Return);
        QVERIFY(p.w->isVisible());
    }));
    QCOMPARE(target.text(), QStringLiteral("ABC"));
}

void tst_frmHelp::resizeKeepsMargins_data()
{
    QTest::addColumn<QString>("headings");
    QTest::addColumn<QSize>("size");
    QTest::newRow("two columns, first size") << "Codice,Nome" << QSize();
    QTest::newRow("two columns, larger") << "Codice,Nome" << QSize(900, 700);
    QTest::newRow("two columns, odd sizes") << "Codice,Nome" << QSize(517, 433);
    QTest::newRow("one column") << "Codice," << QSize(640, 480);
    QTest::newRow("three columns") << "Codice,Nome,Attivo" << QSize(777, 500);
    QTest::newRow("too small") << "Codice,Nome" << QSize(100, 80);
}

void tst_frmHelp::resizeKeepsMargins()
{
    QFETCH(QString, headings);
    QFETCH(QSize, size);
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    Call c;
    c.headings = headings;
    c.fields = QStringLiteral("Codice,RagioneSociale,ClienteAttivo");
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        const int dx = p.w->logicalDpiX();
        const int dy = p.w->logicalDpiY();
        // Rows with no size check the first opening size instead of resizing.
        if (size.isValid())
            p.w->resize(size);
        else // first opening: 6075 x 5010 twips
            QCOMPARE(p.w->size(), QSize(toPx(6075, dx), toPx(5010, dy)));
        p.search(QString());
        const QSize outer = p.w->frameGeometry().size();
        // Layout is checked in twips from the outer frame size. For example, 900 px at 96 dpi is
        // 13500 twips, so the grid is 13260 twips (884 px) wide, OK is 6600 twips (440 px) wide,
        // and Annulla starts at 6800 twips (453 px) with a width of 6550 twips (437 px).
        const int W = toTwips(outer.width(), dx);
        const int H = toTwips(outer.height(), dy);
        // For the 100 × 80 row this means the window refuses that size and stays larger than 3336
        // × 2136 twips.
        QVERIFY(W > 3336 && H > 2136); // never smaller than the fixed margins

        QCOMPARE(p.grid->width(), toPx(W - 240, dx));
        QCOMPARE(p.grid->height(), toPx(H - 2136, dy));
        QCOMPARE(p.cmdOk->y(), toPx(H - 1060, dy));
        QCOMPARE(p.cmdAnnulla->y(), toPx(H - 1060, dy));
        QCOMPARE(p.cmdOk->x(), toPx(100, dx));
        QCOMPARE(p.cmdOk->width(), toPx((W - 300) / 2.0, dx));
        QCOMPARE(p.cmdAnnulla->x(), toPx((W - 300) / 2.0 + 200, dx));
        QCOMPARE(p.cmdAnnulla->width(), toPx((W - 300) / 2.0 - 50, dx));
        QCOMPARE(p.cmdAvvia->x(), toPx(W - 1755, dx));
        QCOMPARE(p.txtRadice->width(), toPx(W - 3336, dx));
        // Nothing overlaps and everything stays inside the window.
        QVERIFY(p.cmdOk->geometry().right() < p.cmdAnnulla->x());
        QVERIFY(p.cmdAnnulla->geometry().right() < p.w->width());
        QVERIFY(p.grid->geometry().bottom() < p.cmdOk->y());
        QVERIFY(p.txtRadice->geometry().right() < p.cmdAvvia->x());
        QVERIFY(p.lblResoconto->geometry().bottom() < p.grid->y());

        // Column widths: w/10 for the row numbers, 3w/10 for the first
        // column (all the rest when it is the only one), the rest shared.
        const int n = p.grid->model()->columnCount();
        // The rules are recomputed from the grid's width in twips. At 884 px and 96 dpi, w is
        // 13260: the row numbers get 1326 twips (88 px), column 0 gets 3978 twips (265 px), and
        // with two columns the second gets 7956 twips (530 px).
        const double w = toTwips(p.grid->width(), dx);
        QCOMPARE(p.grid->verticalHeader()->width(), toPx(qRound(w / 10), dx));
        QCOMPARE(p.grid->columnWidth(0), toPx(qRound(n == 1 ? w - w / 10 : 3 * (w / 10)), dx));
        for (int i = 1; i < n; ++i)
            QCOMPARE(p.grid->columnWidth(i), toPx(qRound((w - 4 * (w / 10)) / (n - 1)), dx));
        QCOMPARE(p.rows(), 8);
        // Row 3 is K04. The last shown column is ClienteAttivo ("0", as K04 is inactive) with
        // three headings, the code with one, and the name with two. The headings, not the three
        // fields, decide how many columns show.
        QCOMPARE(p.cell(3, n - 1),
            n == 3       ? QStringLiteral("0")
                : n == 1 ? QStringLiteral("K04")
                         : QStringLiteral("Bianchi Luigi"));
    }));
}

void tst_frmHelp::badCall_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("headings");
    // Four rejected calls: a button as target, no target, empty headings, and fewer fields than
    // headings.
    QTest::newRow("button as target") << "button"
                                      << "Codice,RagioneSociale"
                                      << "Codice,Nome";
    QTest::newRow("no target") << "none"
                               << "Codice,RagioneSociale"
                               << "Codice,Nome";
    QTest::newRow("no headings") << "edit"
                                 << "Codice,RagioneSociale"
                                 << "";
    QTest::newRow("fewer fields than headings") << "edit"
                                                << "Codice"
                                                << "Codice,Nome";
}

void tst_frmHelp::badCall()
{
    QFETCH(QString, what);
    QFETCH(QString, fields);
    QFETCH(QString, headings);
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QPushButton button(QStringLiteral("x"));
    QLineEdit edit(QStringLiteral("ABC"));
    QWidget *target = what == QLatin1String("button") ? static_cast<QWidget *>(&button)
        : what == QLatin1String("edit")               ? static_cast<QWidget *>(&edit)
                                                      : nullptr;
    Call c;
    c.fields = fields;
    c.headings = headings;
    // No window opens, so `act` never runs and lookup returns false.
    QVERIFY(!lookup(app, target, c, [](Parts &) {}));
    QCOMPARE(app.messages->shown.size(), 1);
    const ShownMessage m = app.messages->last();
    // Every one of these calls ends with this one stop message with no title, and neither possible
    // target is changed.
    QCOMPARE(m.text,
        QStringLiteral("Errore, chiamata errata alla funzione di aiuto con un oggetto "
                       "errato. Impossibile continuare"));
    QCOMPARE(m.title, QString());
    QCOMPARE(m.icon, MsgIcon::Stop);
    QCOMPARE(edit.text(), QStringLiteral("ABC"));
    QCOMPARE(button.text(), QStringLiteral("x"));
}

void tst_frmHelp::databaseByName()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    Call c;
    c.source = false;
    // No open database is passed, only the context's database name.
    c.name = app.ctx().NomeDatabase();
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        p.search(QStringLiteral("ferro"));
        QCOMPARE(p.column(0), QStringList { u"K02"_s });
        // Each search reads the file afresh.
        app.exec(QStringLiteral("UPDATE Customers SET RagioneSociale = 'Ferro Nuovo' "
                                "WHERE Codice = 'K02'"));
        p.search(QStringLiteral("ferro"));
        QCOMPARE(p.cell(0, 1), QStringLiteral("Ferro Nuovo"));
        p.cmdOk->click();
    }));
    QCOMPARE(target.text(), QStringLiteral("K02"));
    QVERIFY(app.messages->shown.isEmpty());
}

void tst_frmHelp::closedSourceOpensByName()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    // The Database object is passed already closed and with no name argument. The search must
    // still find the one "caro" row with no message.
    std::unique_ptr<Database> db = app.open();
    db->close();
    QTimer timer;
    timer.setSingleShot(true);
    bool searched = false;
    // ApriRicerca is called directly here, so the single-shot timer itself drives the window
    // inside the modal loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Parts p(openWindow());
        p.search(QStringLiteral("caro"));
        searched = p.rows() == 1;
        p.w->reject();
    });
    timer.start(0);
    ApriRicerca(app.ctx(), nullptr, db.get(), QStringLiteral("Customers"),
        QStringLiteral("Codice,RagioneSociale"), QStringLiteral("Codice,Nome"), &target);
    QVERIFY(searched);
    QVERIFY(app.messages->shown.isEmpty());
}

void tst_frmHelp::noDatabase()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    Call c;
    // Neither a database nor a name is given: the search shows a stop message, and the window
    // stays open, empty, with OK disabled.
    c.source = false;
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        QCOMPARE(app.messages->shown.size(), 1);
        const ShownMessage m = app.messages->last();
        QCOMPARE(m.text,
            QStringLiteral("Impossibile eseguire la richiesta. Il database non è aperto "
                           "e non ne è stato specificato il nome"));
        QCOMPARE(m.title, QString());
        QCOMPARE(m.icon, MsgIcon::Stop);
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.rows(), 0);
        QVERIFY(!p.cmdOk->isEnabled());
    }));
}

void tst_frmHelp::engineErrorKeepsWindow()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QStringLiteral("ro"));
        QCOMPARE(p.rows(), 4);
        // Another program takes the table away under the open window.
        app.exec(QStringLiteral("DROP TABLE History"));
        app.exec(QStringLiteral("DROP TABLE Customers"));
        p.search(QStringLiteral("ro"));
        QCOMPARE(app.messages->shown.size(), 1);
        const ShownMessage m = app.messages->last();
        QCOMPARE(m.title, QStringLiteral("Corvan"));
        QCOMPARE(m.icon, MsgIcon::Stop);
        QVERIFY2(m.text.contains(QStringLiteral("Customers")), qPrintable(m.text));
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.rows(), 4);
        QVERIFY(p.cmdOk->isEnabled());
    }));
}

void tst_frmHelp::rootTooComplexIsAnError_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("root");
    // Every "%" is written "\%" in the engine's pattern: past its limit.
    const QString percents(30000, QLatin1Char('%'));
    QTest::newRow("customers") << true << QString() << percents;
    QTest::newRow("no customers") << false << QString() << percents;
    // A condition no row meets still gives the error, so the error comes from the pattern and not
    // from an empty result.
    QTest::newRow("a condition no customer meets")
        << true << QStringLiteral("Indice < 0") << QStringLiteral("ro") + percents;
}

void tst_frmHelp::rootTooComplexIsAnError()
{
    QFETCH(bool, rows);
    QFETCH(QString, extra);
    QFETCH(QString, root);
    TestApp app;
    app.createDatabase();
    // On a server, the long pattern only finds nothing, so there is no error to check.
    if (app.onServer())
        QSKIP("a server has no such limit: the lookup finds nothing");
    if (rows)
        addSampleCustomers(app);
    QLineEdit target;
    Call c;
    c.extra = extra;
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        p.search(root);
        QCOMPARE(app.messages->shown.size(), 1);
        const ShownMessage m = app.messages->last();
        QVERIFY2(m.text.contains(QStringLiteral("too complex")), qPrintable(m.text));
        // The error title must be text 31 of the context.
        QCOMPARE(m.title, app.ctx().Testo(31));
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.rows(), 0);
    }));
}

void tst_frmHelp::extraCondition()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    Call c;
    // With an empty root, only K04 (inactive) and K02 meet the condition.
    c.extra = QStringLiteral("ClienteAttivo = FALSE or Codice = 'K02'");
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        p.search(QString());
        QCOMPARE(p.column(0), QStringList({ u"K02"_s, u"K04"_s }));
        p.search(QStringLiteral("bianchi"));
        QCOMPARE(p.column(0), QStringList { u"K04"_s });
        // The condition holds with the root too, "or" and all.
        p.search(QStringLiteral("ro"));
        // Of the four "ro" matches, only K02 meets the condition. K04 meets it but holds no "ro",
        // so it must drop out.
        QCOMPARE(p.column(0), QStringList { u"K02"_s });
    }));
}

void tst_frmHelp::nonTextFieldsTakeNoPart()
{
    TestApp app;
    app.createDatabase();
    addSampleCustomers(app);
    QLineEdit target;
    Call c;
    // Three fields but two headings (the trailing comma adds none), so only Indice and
    // RagioneSociale show.
    c.fields = QStringLiteral("Indice,RagioneSociale,Codice");
    c.headings = QStringLiteral("N.,Nome,");
    QVERIFY(lookup(app, &target, c, [&](Parts &p) {
        QCOMPARE(p.grid->model()->columnCount(), 2);
        p.search(QStringLiteral("1"));
        // "1" finds nothing, so the no-result message appears. The numeric Indice takes no part in
        // the search, and neither does the hidden Codice, even though K01 contains a 1.
        QCOMPARE(app.messages->shown.size(), 1); // neither Indice nor the unshown Codice searched
        p.search(QStringLiteral("ferro"));
        // The chosen value is the first shown column, Indice, not the code.
        QCOMPARE(p.cell(0, 0), QStringLiteral("2"));
        p.cmdOk->click();
    }));
    QCOMPARE(target.text(), QStringLiteral("2"));
}

void tst_frmHelp::countBeyond16Bits()
{
    TestApp app;
    app.createDatabase();
    // Inserts 40000 customers, C1 to C40000, named "Cliente 1" to "Cliente 40000". That is past
    // 32767, the largest signed 16-bit number.
    app.exec(QStringLiteral(
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 40000) "
        "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) "
        "SELECT 'Cliente ' || i, 'C' || i, TRUE FROM s"));
    QLineEdit target;
    QVERIFY(lookup(app, &target, Call {}, [&](Parts &p) {
        p.search(QString());
        QCOMPARE(p.lblResoconto->text(), QStringLiteral("Selezionate  40000 righe"));
        QCOMPARE(p.rows(), 40000);
        QCOMPARE(
            p.grid->model()->headerData(39999, Qt::Vertical).toString(), QStringLiteral("40000"));
        // Enter takes the current row, which is the last row listed.
        QTest::keyClick(p.grid, Qt::Key_Return);
    }));
    // Rows come in the order of the code, as a text ("C40000" before "C9999").
    QCOMPARE(target.text(), QStringLiteral("C9999"));
}

void tst_frmHelp::splitList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("two") << "Codice,Nome" << QStringList { u"Codice"_s, u"Nome"_s };
    // A single trailing comma adds no item. Empty items elsewhere are kept: "," gives one empty
    // item, and an empty list gives none.
    QTest::newRow("trailing comma") << "Codice,Nome," << QStringList { u"Codice"_s, u"Nome"_s };
    QTest::newRow("empty inside") << "Codice,,Nome"
                                  << QStringList { u"Codice"_s, u""_s, u"Nome"_s };
    QTest::newRow("leading comma") << ",Nome" << QStringList { u""_s, u"Nome"_s };
    QTest::newRow("one") << "Codice" << QStringList { u"Codice"_s };
    QTest::newRow("nothing") << "" << QStringList {};
    QTest::newRow("lone comma") << "," << QStringList { u""_s };
    QTest::newRow("blanks kept") << "Ragione Sociale / Nome"
                                 << QStringList { u"Ragione Sociale / Nome"_s };
}

void tst_frmHelp::splitList()
{
    QFETCH(QString, list);
    QFETCH(QStringList, items);
    // splitList is called directly, with no window involved.
    QCOMPARE(Lookup::splitList(list), items);
}

QTEST_MAIN(tst_frmHelp)
#include "tst_frmHelp.moc"
