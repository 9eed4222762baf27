// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatsTestUtil.h"
#include "TestFixture.h"
#include "data/Database.h"
#include "stats/StatisticBarChart.h"
#include "stats/StatisticRequestWindow.h"
#include "stats/StatisticRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

using Kind = StatisticRequestWindow::Kind;
// Registers Kind with the meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(StatisticRequestWindow::Kind)

namespace {

// Reads every customer's code and RiepilogoGettoni into a map keyed by the code as stored, so
// tests can check what a computation wrote; a code absent from Customers gives an invalid QVariant
// from value().
QMap<QString, QVariant> totals(TestApp &app)
{
    QMap<QString, QVariant> out;
    auto db = app.open();
    Statement q = db->select(u"SELECT Codice, RiepilogoGettoni FROM Customers"_s);
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1));
    return out;
}

// A small ledger: movements on both ends of 2024 and just outside it, a code
// written in other case in History, a code holding an apostrophe, an inactive
// customer and one without movements. Every total starts at a stale 99.
void smallLedger(TestApp &app)
{
    app.createDatabase();
    app.addCustomer(u"ROSSI"_s, u"Rossi S.r.l."_s);
    app.addCustomer(u"O'BRIEN"_s, u"O'Brien Ltd"_s);
    app.addCustomer(u"VERDI"_s, u"Verdi S.p.A."_s, false);
    app.addCustomer(u"NESSUNO"_s, u"Nessun movimento"_s);
    // The movements dated 2023-12-31 and 2025-01-01 carry 100 in both columns, so a bound that
    // leaks by one day shows up as an extra hundred in ROSSI's total.
    app.addMovement(u"ROSSI"_s, u"2023-12-31"_s, 100, 100);
    // Purchase statistics sum the first number and usage statistics the second: over 2024 ROSSI
    // gives 10+20+30 = 60 and 1+2+3 = 6 in periodTotals.
    app.addMovement(u"ROSSI"_s, u"2024-01-01"_s, 10, 1);
    // This code is in lower case, and ROSSI's 2024 totals only come out as 60 and 6 if this row is
    // matched to the upper-case customer.
    app.addMovement(u"rossi"_s, u"2024-06-15"_s, 20, 2);
    app.addMovement(u"ROSSI"_s, u"2024-12-31"_s, 30, 3);
    app.addMovement(u"ROSSI"_s, u"2025-01-01"_s, 100, 100);
    app.addMovement(u"O'BRIEN"_s, u"2024-03-01"_s, 7, 4);
    // VERDI is inactive, yet the expected totals still give it 5 and 6, so inactive customers are
    // computed too; the 29 February date also exercises a leap day.
    app.addMovement(u"VERDI"_s, u"2024-02-29"_s, 5, 6);
    // Overwriting every total with 99 lets a test tell a written zero from a customer the
    // computation never touched.
    app.exec(u"UPDATE Customers SET RiepilogoGettoni = 99"_s);
}

// Waits until the window is active so focus checks and simulated keys reach it; a failed QVERIFY
// here returns only from this helper, and the calling test is already marked failed.
void showActive(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

// Each slot builds its own TestApp and window, so no state carries from one test to the next; each
// slot ending in _data feeds rows to the slot of the same name.
class TestStatisticRequestWindow : public QObject {
    Q_OBJECT
private slots:
    void twinsAreConfigured_data();
    void twinsAreConfigured();
    void periodTotals_data();
    void periodTotals();
    void confirmFillsTheDefaultsThenComputes_data();
    void confirmFillsTheDefaultsThenComputes();
    void returningToADateBox_data();
    void returningToADateBox();
    void leavingADateBox_data();
    void leavingADateBox();
    void countIsChecked_data();
    void countIsChecked();
    void countAboveTheLimitNamesIt_data();
    void countAboveTheLimitNamesIt();
    void confirmRefusesWhatItCannotUse_data();
    void confirmRefusesWhatItCannotUse();
    void noCustomersClosesTheWindow();
    void refusedTotalsRollBackAndClose();
    void chartOpensAndTheWindowCanBeUsedAgain();
    void largeCountChartsEveryCustomer_data();
    void largeCountChartsEveryCustomer();
    void cancelCloses();
};

void TestStatisticRequestWindow::twinsAreConfigured_data()
{
    // kind picks which twin of the request window is built; language is passed to TestApp and
    // chooses the text set, with 0 giving Italian and 1000 English in these rows.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("headingName");
    QTest::addColumn<QString>("heading");
    // The heading label has a different object name in each twin, lblTitolo for purchases and
    // Label1 for usage, so the test finds it by the name given in the row.
    QTest::newRow("purchases, Italian")
        << Kind::Purchases << qint16(0) << "Statistica acquisto gettoni"
        << "lblTitolo"
        << "STATISTICA ACQUISTO GETTONI";
    QTest::newRow("usage, English") << Kind::Usage << qint16(1000) << "Token use statistics"
                                    << "Label1"
                                    << "TOKEN USE STATISTICS";
}

void TestStatisticRequestWindow::twinsAreConfigured()
{
    QFETCH(Kind, kind);
    QFETCH(qint16, language);
    QFETCH(QString, caption);
    QFETCH(QString, headingName);
    QFETCH(QString, heading);
    // The regional locale is Italian in both rows, so only the language value changes the
    // captions.
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    app.createDatabase();
    StatisticRequestWindow w(app.ctx(), kind);
    QCOMPARE(w.windowTitle(), caption);
    auto *label = w.findChild<QLabel *>(headingName);
    QVERIFY(label);
    QCOMPARE(label->text(), heading);
    // A fresh window proposes a count of 5 and leaves both dates blank.
    QCOMPARE(w.txtValori->text(), u"5"_s);
    QVERIFY(w.txtDaData->text().isEmpty());
    QVERIFY(w.txtAData->text().isEmpty());
    // The button texts come from the same text table as the messages, entries 4 and 5, so they
    // follow the language.
    QCOMPARE(w.cmdConferma->text(), app.ctx().Testo(4));
    QCOMPARE(w.cmdAnnulla->text(), app.ctx().Testo(5));
    showActive(w);
    // Focus starts in the count box, and Tab then walks the two dates and the two buttons in this
    // order.
    QCOMPARE(QApplication::focusWidget(), w.txtValori);
    const QList<QWidget *> order { w.txtDaData, w.txtAData, w.cmdConferma, w.cmdAnnulla };
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Tabbing through the date boxes raises no message, so whatever they hold on leaving is
    // accepted.
    QVERIFY(app.messages->shown.isEmpty());
}

void TestStatisticRequestWindow::periodTotals_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Each list gives the expected totals in the order ROSSI, O'BRIEN, VERDI, NESSUNO.
    QTest::addColumn<QList<int>>("expected"); // ROSSI, O'BRIEN, VERDI, NESSUNO
    QTest::addColumn<QLocale>("regional");
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Both 2024-01-01 and 2024-12-31 count, while the 100s dated just outside stay out: ROSSI gets
    // 10+20+30 = 60 for purchases.
    QTest::newRow("purchases, both ends included")
        << Kind::Purchases << "01/01/2024"
        << "31/12/2024" << QList<int> { 60, 7, 5, 0 } << italian;
    QTest::newRow("usage, both ends included")
        << Kind::Usage << "01/01/2024"
        << "31/12/2024" << QList<int> { 6, 4, 6, 0 } << italian;
    // Six digits are read as day, month and two-digit year, giving the same 2024 period and totals
    // as the slashed form.
    QTest::newRow("six-digit dates") << Kind::Purchases << "010124"
                                     << "311224" << QList<int> { 60, 7, 5, 0 } << italian;
    QTest::newRow("two-digit years") << Kind::Usage << "01/01/24"
                                     << "31/12/24" << QList<int> { 6, 4, 6, 0 } << italian;
    // A one-day period takes only ROSSI's 10 from 2024-01-01.
    QTest::newRow("one day") << Kind::Purchases << "01/01/2024"
                             << "01/01/2024" << QList<int> { 10, 0, 0, 0 } << italian;
    // With the start after the end nothing matches, and every stale 99 is still replaced by 0.
    QTest::newRow("from after to") << Kind::Purchases << "31/12/2024"
                                   << "01/01/2024" << QList<int> { 0, 0, 0, 0 } << italian;
    // Under a United States locale the date is read month first: 15 June to 31 December 2024 keeps
    // ROSSI's 20+30 = 50 and drops O'BRIEN's March and VERDI's February movements.
    QTest::newRow("month before day") << Kind::Purchases << "06/15/2024"
                                      << "12/31/2024" << QList<int> { 50, 0, 0, 0 }
                                      << QLocale(QLocale::English, QLocale::UnitedStates);
    // When nobody has a movement in the period, every customer gets 0 rather than keeping 99.
    QTest::newRow("no movement in the period")
        << Kind::Usage << "01/01/1990"
        << "31/12/1999" << QList<int> { 0, 0, 0, 0 } << italian;
}

void TestStatisticRequestWindow::periodTotals()
{
    QFETCH(Kind, kind);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, expected);
    QFETCH(QLocale, regional);
    // The locale given to TestApp decides how the typed dates are read, as the month-first row
    // shows.
    TestApp app(regional);
    smallLedger(app);
    StatisticRequestWindow w(app.ctx(), kind);
    // CalcolaTotaliPeriodo is called directly, without showing the window, and must report success
    // with no message.
    QVERIFY(w.CalcolaTotaliPeriodo(from, to));
    QVERIFY(app.messages->shown.isEmpty());
    // The busy indicator must have been pushed at least once and popped back to depth 0, so each
    // push is matched by a pop.
    QCOMPARE(app.busy->depth, 0);
    QVERIFY(app.busy->pushes > 0);
    const auto t = totals(app);
    QCOMPARE(t.value(u"ROSSI"_s), QVariant(expected[0]));
    QCOMPARE(t.value(u"O'BRIEN"_s), QVariant(expected[1]));
    QCOMPARE(t.value(u"VERDI"_s), QVariant(expected[2]));
    QCOMPARE(t.value(u"NESSUNO"_s), QVariant(expected[3]));
}

void TestStatisticRequestWindow::confirmFillsTheDefaultsThenComputes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("purchases") << Kind::Purchases
                               << "Statistica acquisto gettoni dal 01/01/2026 al 31/12/2027";
    QTest::newRow("usage") << Kind::Usage
                           << "Statistica consumo gettoni dal 01/01/2026 al 31/12/2027";
}

void TestStatisticRequestWindow::confirmFillsTheDefaultsThenComputes()
{
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    TestApp app; // the clock stands at 13 December 2026
    smallLedger(app);
    // This movement for NESSUNO on the last day of 2027 lies inside the default period, while all
    // of smallLedger's movements fall before 2026.
    app.addMovement(u"NESSUNO"_s, u"2027-12-31"_s, 8, 9);
    StatisticRequestWindow w(app.ctx(), kind);
    showActive(w);

    // The first Confirm, with both dates blank, stops at the from-date: the message shows, focus
    // returns there, and the box now holds 01/01/2026, the start of the clock's year.
    QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, u"Inserire la data di inizio"_s);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(QApplication::focusWidget(), w.txtDaData);
    QCOMPARE(w.txtDaData->text(), u"01/01/2026"_s);
    QVERIFY(w.txtAData->text().isEmpty());

    // The second Confirm passes the from-date and stops at the to-date, which gets 31/12/2027; no
    // total has been written yet, so ROSSI still holds 99.
    QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 2);
    QCOMPARE(app.messages->last().text, u"Inserire la data di fine"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(QApplication::focusWidget(), w.txtAData);
    QCOMPARE(w.txtAData->text(), u"31/12/2027"_s);
    QCOMPARE(totals(app).value(u"ROSSI"_s), QVariant(99));

    QString shownTitle;
    bool requestStillOpen = false;
    int busyWhileShown = -1;
    // The callback captures the chart's title, whether the request window is still visible, and
    // the busy depth at the moment the chart is shown.
    WhenChartShown chart([&](StatisticChartWindow *g) {
        shownTitle = g->lblTitolo->text();
        requestStillOpen = w.isVisible();
        busyWhileShown = app.busy->depth;
    });
    QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
    QCOMPARE(chart.shown, 1);
    QCOMPARE(app.messages->shown.size(), 2);
    QCOMPARE(shownTitle, title);
    QVERIFY(requestStillOpen);
    // The busy indicator is already cleared when the chart appears, and the request window stays
    // open behind it.
    QCOMPARE(busyWhileShown, 0);
    QVERIFY(w.isVisible());
    // NESSUNO's only movement is 8 in the purchase figure and 9 in the usage figure, while ROSSI
    // has nothing in 2026 or 2027 and drops from 99 to 0.
    const int noneCount = kind == Kind::Purchases ? 8 : 9;
    QCOMPARE(totals(app).value(u"NESSUNO"_s), QVariant(noneCount));
    QCOMPARE(totals(app).value(u"ROSSI"_s), QVariant(0));
}

void TestStatisticRequestWindow::returningToADateBox_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");
    // Purchases keep whatever the user left in a date box when focus comes back, while usage puts
    // the default back on every entry, so the typed 05/05/2024 is lost.
    QTest::newRow("purchases keep the from-date") << Kind::Purchases << "txtDaData"
                                                  << "05/05/2024";
    QTest::newRow("purchases keep the to-date") << Kind::Purchases << "txtAData"
                                                << "05/05/2024";
    QTest::newRow("usage replaces the from-date") << Kind::Usage << "txtDaData"
                                                  << "01/01/2026";
    QTest::newRow("usage replaces the to-date") << Kind::Usage << "txtAData"
                                                << "31/12/2027";
}

void TestStatisticRequestWindow::returningToADateBox()
{
    QFETCH(Kind, kind);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    TestApp app;
    app.createDatabase();
    StatisticRequestWindow w(app.ctx(), kind);
    showActive(w);
    auto *date = w.findChild<QLineEdit *>(box);
    date->setFocus();
    // Entering an empty date box for the first time fills it with its default.
    QVERIFY(!date->text().isEmpty()); // the default on first entry
    date->clear();
    QTest::keyClicks(date, u"05/05/2024"_s);
    // Leaving the box keeps the typed value in both twins; only the re-entry below differs.
    w.txtValori->setFocus();
    QCOMPARE(date->text(), u"05/05/2024"_s);
    date->setFocus();
    QCOMPARE(date->text(), expected);
    QVERIFY(app.messages->shown.isEmpty());
}

void TestStatisticRequestWindow::leavingADateBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("after");
    // On leaving, six digits are rewritten as dd/MM/yy, while eight digits and the slashed
    // four-digit year pass unchanged; an empty box is accepted too.
    QTest::newRow("six digits get slashes") << "010224" << false << "01/02/24";
    QTest::newRow("eight digits pass as typed") << "01022024" << false << "01022024";
    QTest::newRow("slashes, four-digit year") << "29/02/2024" << false << "29/02/2024";
    QTest::newRow("empty passes") << "" << false << "";
    // 310224 would be 31 February and is refused, as are 29 February 2023, a one-digit day or
    // month, letters, and an apostrophe in the year; a refused text is left as typed.
    QTest::newRow("six digits that are no date") << "310224" << true << "310224";
    QTest::newRow("29 February of a common year") << "29/02/2023" << true << "29/02/2023";
    QTest::newRow("separators and a short day") << "1/2/1997" << true << "1/2/1997";
    QTest::newRow("letters") << "domani" << true << "domani";
    QTest::newRow("an apostrophe") << "01/02/'24" << true << "01/02/'24";
}

void TestStatisticRequestWindow::leavingADateBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, after);
    // Both twins must behave alike, so each kind gets its own app, database and window.
    for (Kind kind : { Kind::Purchases, Kind::Usage }) {
        TestApp app;
        app.createDatabase();
        StatisticRequestWindow w(app.ctx(), kind);
        showActive(w);
        w.txtDaData->setFocus();
        w.txtDaData->clear();
        QTest::keyClicks(w.txtDaData, typed);
        // Tab leaves the box and triggers the check: on refusal the message shows and focus stays
        // in the from-date, otherwise focus moves on to the to-date.
        QTest::keyClick(w.txtDaData, Qt::Key_Tab);
        QCOMPARE(w.txtDaData->text(), after);
        if (refused) {
            QCOMPARE(app.messages->shown.size(), 1);
            QCOMPARE(app.messages->last().text, u"Data inserita errata"_s);
            QCOMPARE(app.messages->last().title, u"Corvan"_s);
            QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
            QCOMPARE(QApplication::focusWidget(), w.txtDaData);
        } else {
            QVERIFY(app.messages->shown.isEmpty());
            QCOMPARE(QApplication::focusWidget(), w.txtAData);
        }
    }
}

void TestStatisticRequestWindow::countIsChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    const QString noNumber = u"E' obbligatorio inserire un numero!"_s;
    // The limit message quotes 32767, the largest signed 16-bit value, twice.
    const QString tooLarge = u"Il grafico può mostrare al massimo 32767 valori: inserire un numero "
                             "non superiore a 32767!"_s;
    // Blanks around the digits, zero and an empty box are all accepted on leaving; a blank count
    // is refused only later, by Confirm.
    QTest::newRow("digits") << "12" << false << QString();
    QTest::newRow("blanks around") << " 7 " << false << QString();
    QTest::newRow("1000") << "1000" << false << QString();
    QTest::newRow("1001") << "1001" << false << QString();
    QTest::newRow("10000") << "10000" << false << QString();
    QTest::newRow("the largest 16-bit number") << "32767" << false << QString();
    QTest::newRow("zero") << "0" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
    // Anything but digits is refused, so a sign, a decimal point or a blank between digits counts
    // as no number.
    QTest::newRow("letters") << "cinque" << true << noNumber;
    QTest::newRow("a sign") << "-5" << true << noNumber;
    QTest::newRow("a plus") << "+5" << true << noNumber;
    QTest::newRow("a decimal point") << "2.5" << true << noNumber;
    QTest::newRow("a blank inside") << "1 2" << true << noNumber;
    // Any digit string above 32767 gets the limit message, even one far beyond 64 bits, so a huge
    // value cannot wrap back into range.
    QTest::newRow("beyond 16 bits") << "32768" << true << tooLarge;
    QTest::newRow("99999") << "99999" << true << tooLarge;
    QTest::newRow("far too big") << "123456789012345678901234567890" << true << tooLarge;
}

void TestStatisticRequestWindow::countIsChecked()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    TestApp app;
    smallLedger(app);
    StatisticRequestWindow w(app.ctx(), Kind::Purchases);
    showActive(w);
    // The count box starts with 5, so it is cleared before typing.
    w.txtValori->clear();
    QTest::keyClicks(w.txtValori, typed);
    QTest::keyClick(w.txtValori, Qt::Key_Tab);
    QCOMPARE(app.messages->shown.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(app.messages->last().text, message);
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        QCOMPARE(QApplication::focusWidget(), w.txtValori);
        // Clicking Confirm from the refused box is refused again, and the
        // click does not go on to compute.
        w.txtDaData->setText(u"01/01/2024"_s);
        w.txtAData->setText(u"31/12/2024"_s);
        QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
        QCOMPARE(app.messages->shown.size(), 2);
        QCOMPARE(app.messages->last().text, message);
        QCOMPARE(QApplication::focusWidget(), w.txtValori);
        QCOMPARE(totals(app).value(u"ROSSI"_s), QVariant(99));
        // The button must not stay pressed after the message interrupted the click.
        QVERIFY(!w.cmdConferma->isDown());
    } else {
        QCOMPARE(QApplication::focusWidget(), w.txtDaData);
    }
}

void TestStatisticRequestWindow::countAboveTheLimitNamesIt_data()
{
    QTest::addColumn<qint16>("language");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    // The limit message comes in the app's language, with 32767 inserted, for either twin.
    QTest::newRow("Italian") << qint16(0) << Kind::Usage
                             << "Il grafico può mostrare al massimo 32767 valori: inserire un "
                                "numero non superiore a 32767!";
    QTest::newRow("English") << qint16(1000) << Kind::Purchases
                             << "The graph can show at most 32767 values: please, insert a number "
                                "not greater than 32767!";
}

void TestStatisticRequestWindow::countAboveTheLimitNamesIt()
{
    QFETCH(qint16, language);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    smallLedger(app);
    StatisticRequestWindow w(app.ctx(), kind);
    showActive(w);
    w.txtValori->clear();
    QTest::keyClicks(w.txtValori, u"99999"_s);
    QTest::keyClick(w.txtValori, Qt::Key_Tab);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, message);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(QApplication::focusWidget(), w.txtValori);
    // The refused count is left in the box for correcting.
    QCOMPARE(w.txtValori->text(), u"99999"_s);
    // Cut to the limit, the count is taken.
    w.txtValori->setText(u"32767"_s);
    QTest::keyClick(w.txtValori, Qt::Key_Tab);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(QApplication::focusWidget(), w.txtDaData);
}

void TestStatisticRequestWindow::confirmRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The expected message is given as its text-table number; 460 holds a placeholder that the
    // test fills with the limit.
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("focus");
    // A single blank passes the leaving check, but Confirm treats it as no count.
    QTest::newRow("no count") << " "
                              << "01/01/2024"
                              << "31/12/2024" << 267 << "txtValori";
    QTest::newRow("count too big") << "40000"
                                   << "01/01/2024"
                                   << "31/12/2024" << 460 << "txtValori";
    // The second character is the letter O, not a zero.
    QTest::newRow("count no number") << "4O"
                                     << "01/01/2024"
                                     << "31/12/2024" << 852 << "txtValori";
    QTest::newRow("no from-date") << "5"
                                  << ""
                                  << "31/12/2024" << 268 << "txtDaData";
    // A to-date of only blanks is treated as missing and gets message 269.
    QTest::newRow("no to-date") << "5"
                                << "01/01/2024"
                                << "  " << 269 << "txtAData";
    // 32 January is no date, and an apostrophe in the year makes the to-date fail as well; both
    // cases give 824.
    QTest::newRow("from-date no date") << "5"
                                       << "32/01/2024"
                                       << "31/12/2024" << 824 << "txtDaData";
    QTest::newRow("to-date no date") << "5"
                                     << "01/01/2024"
                                     << "31/12/'24" << 824 << "txtAData";
}

void TestStatisticRequestWindow::confirmRefusesWhatItCannotUse()
{
    QFETCH(QString, count);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, message);
    QFETCH(QString, focus);
    for (Kind kind : { Kind::Purchases, Kind::Usage }) {
        TestApp app;
        smallLedger(app);
        StatisticRequestWindow w(app.ctx(), kind);
        showActive(w);
        w.txtValori->setText(count);
        w.txtDaData->setText(from);
        w.txtAData->setText(to);
        // click() does not move focus to the button, so the refusal comes from Confirm's own
        // checks of the three fields rather than from leaving the count box.
        w.cmdConferma->click();
        QCOMPARE(app.messages->shown.size(), 1);
        const QString text
            = message == 460 ? app.ctx().Testo(460).arg(u"32767"_s) : app.ctx().Testo(message);
        QCOMPARE(app.messages->last().text, text);
        QCOMPARE(app.messages->last().title, u"Corvan"_s);
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        // Focus goes to the box that holds the refused value.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // A date that is no date stays for correcting; an empty one gets the default.
        auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (message == 824)
            QCOMPARE(box->text(), focus == "txtDaData"_L1 ? from : to);
        if (message == 268)
            QCOMPARE(box->text(), u"01/01/2026"_s);
        if (message == 269)
            QCOMPARE(box->text(), u"31/12/2027"_s);
        // A refusal leaves the window open and writes no total.
        QVERIFY(w.isVisible());
        QCOMPARE(totals(app).value(u"ROSSI"_s), QVariant(99));
    }
}

void TestStatisticRequestWindow::noCustomersClosesTheWindow()
{
    // createDatabase alone adds no customers.
    TestApp app;
    app.createDatabase();
    StatisticRequestWindow w(app.ctx(), Kind::Usage);
    showActive(w);
    w.txtDaData->setText(u"01/01/2024"_s);
    w.txtAData->setText(u"31/12/2024"_s);
    WhenChartShown chart([](StatisticChartWindow *) {});
    w.cmdConferma->click();
    QCOMPARE(chart.shown, 0);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, u"Impossibile eseguire la stampa per mancanza di dati!"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    // With no customers, Confirm shows the no-data message, shows no chart and hides the window,
    // and the busy indicator is still popped back to 0.
    QVERIFY(!w.isVisible());
    QCOMPARE(app.busy->depth, 0);
}

void TestStatisticRequestWindow::refusedTotalsRollBackAndClose()
{
    // A total beyond 32 bits cannot be written: nothing is, the user is told
    // and the window closes.
    TestApp app;
    smallLedger(app);
    // These two movements bring VERDI's 2024 purchase total to 5 + 2000000000 + 2000000000 =
    // 4000000005, beyond the largest signed 32-bit value of 2147483647.
    app.addMovement(u"VERDI"_s, u"2024-05-01"_s, 2000000000, 0);
    app.addMovement(u"VERDI"_s, u"2024-05-02"_s, 2000000000, 0);
    StatisticRequestWindow w(app.ctx(), Kind::Purchases);
    showActive(w);
    w.txtDaData->setText(u"01/01/2024"_s);
    w.txtAData->setText(u"31/12/2024"_s);
    WhenChartShown chart([](StatisticChartWindow *) {});
    w.cmdConferma->click();
    QCOMPARE(chart.shown, 0);
    QCOMPARE(app.messages->shown.size(), 1);
    // This failure uses text 266 with a Stop icon, unlike the exclamation used by the input
    // checks.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(266));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    QVERIFY(!w.isVisible());
    QCOMPARE(app.busy->depth, 0);
    // Every customer still holds 99, including ROSSI and O'BRIEN, whose totals would fit, so the
    // write is all or nothing.
    for (const QVariant &v : totals(app))
        QCOMPARE(v, QVariant(99));
}

void TestStatisticRequestWindow::chartOpensAndTheWindowCanBeUsedAgain()
{
    TestApp app;
    smallLedger(app);
    StatisticRequestWindow w(app.ctx(), Kind::Purchases);
    showActive(w);
    w.txtDaData->setFocus();
    w.txtDaData->clear();
    // Typing six digits and pressing Tab turns the from-date into 01/01/24 before Confirm.
    QTest::keyClicks(w.txtDaData, u"010124"_s);
    QTest::keyClick(w.txtDaData, Qt::Key_Tab);
    w.txtAData->clear();
    QTest::keyClicks(w.txtAData, u"31/12/2024"_s);

    QList<int> points;
    QStringList titles;
    QList<int> gridRows;
    // Collects, for each chart shown, its bar count, its title and its grid row count.
    auto look = [&](StatisticChartWindow *g) {
        points << int(g->Graph1->barCount());
        titles << g->lblTitolo->text();
        gridRows << g->Grid1->model()->rowCount();
    };
    {
        WhenChartShown chart(look);
        QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
        QCOMPARE(chart.shown, 1);
    }
    QVERIFY(w.isVisible());
    w.txtValori->setText(u"2"_s);
    {
        WhenChartShown chart(look);
        QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
        QCOMPARE(chart.shown, 1);
    }
    QVERIFY(app.messages->shown.isEmpty());
    // With the default count of 5, all four customers get a bar; with a count of 2, only two do,
    // while the grid still lists all four customers.
    QCOMPARE(points, (QList<int> { 4, 2 }));
    QCOMPARE(gridRows, (QList<int> { 4, 4 }));
    // The purchase title writes the dates as dates, whatever was typed.
    QCOMPARE(titles.value(0), u"Statistica acquisto gettoni dal 01/01/2024 al 31/12/2024"_s);
    QVERIFY(w.isVisible());
}

void TestStatisticRequestWindow::largeCountChartsEveryCustomer_data()
{
    QTest::addColumn<QString>("count");
    // Counts above 1000 are valid and must not be refused or capped below the number of customers.
    QTest::newRow("1001") << "1001";
    QTest::newRow("10000") << "10000";
    QTest::newRow("32767") << "32767";
}

void TestStatisticRequestWindow::largeCountChartsEveryCustomer()
{
    QFETCH(QString, count);
    TestApp app;
    smallLedger(app);
    StatisticRequestWindow w(app.ctx(), Kind::Usage);
    showActive(w);
    w.txtValori->clear();
    QTest::keyClicks(w.txtValori, count);
    QTest::keyClick(w.txtValori, Qt::Key_Tab);
    w.txtDaData->setText(u"01/01/2024"_s);
    w.txtAData->setText(u"31/12/2024"_s);
    int points = -1;
    {
        WhenChartShown chart([&](StatisticChartWindow *g) { points = int(g->Graph1->barCount()); });
        QTest::mouseClick(w.cmdConferma, Qt::LeftButton);
        QCOMPARE(chart.shown, 1);
    }
    // On failure, QVERIFY2 prints the text of the last message raised.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // As many bars as there are customers.
    QCOMPARE(points, 4);
}

void TestStatisticRequestWindow::cancelCloses()
{
    TestApp app;
    app.createDatabase();
    StatisticRequestWindow w(app.ctx(), Kind::Usage);
    showActive(w);
    // Cancel hides the window without showing any message.
    QTest::mouseClick(w.cmdAnnulla, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(app.messages->shown.isEmpty());
}

QTEST_MAIN(TestStatisticRequestWindow)
#include "tst_StatisticRequestWindow.moc"
