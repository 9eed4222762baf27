// SPDX-License-Identifier: GPL-3.0-or-later
// The call window driven as an operator would: typing, clicking, the mock clock
// moved by hand and each tick triggered, the written row read back.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "calldesk/CallJournal.h"
#include "calldesk/frmHotLine.h"
#include "core/ConfigFile.h"
#include "data/Database.h"
#include "shell/frmCorvan.h"
#include "ui/Palette.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The fixed day that every test's mock clock is set to. calls() selects rows by this date, and
// expected texts such as 13/12/2026 are this day written in the window's locale.
const QDate kToday(2026, 12, 13);

// One open call window on a small ledger: ROSSI has 7 tokens left, ALFA none,
// VERDI is 2 tokens in debt.
struct Desk {
    // Locale and language go straight to TestApp. The defaults give the Italian texts and the
    // day-first dates that most expected strings assume. The 7 for ROSSI is 10 tokens in minus 3
    // out, and both debits are dated February, so calls(), which looks only at kToday, never sees
    // them.
    explicit Desk(
        const QLocale &locale = QLocale(QLocale::Italian, QLocale::Italy), qint16 language = 0) :
          app(locale, language)
    {
        app.createDatabase();
        const auto rows = app.rows(); // one transaction for the whole fixture
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        app.addCustomer(u"ALFA"_s, u"Alfa & C."_s);
        app.addCustomer(u"VERDI"_s, u"Verdi \"Quick\" S.p.A."_s);
        app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 10, 0);
        app.addMovement(u"ROSSI"_s, u"2026-02-10"_s, 0, 3, u"T"_s);
        app.addMovement(u"VERDI"_s, u"2026-02-10"_s, 0, 2, u"T"_s);
    }
    // QPointer::data() is null once the window is gone, so this delete does nothing when a test
    // has already deleted the window itself.
    ~Desk() { delete w.data(); }

    frmHotLine *open()
    {
        // Any earlier window is deleted first, so each open() works on a freshly built frmHotLine.
        // What survives a reopen comes only from the ledger and autore.ini.
        delete w.data();
        AppContext &ctx = app.ctx();
        // The window is made through the registry, modeless, the way the program opens it. The
        // lambda builds the frmHotLine on the fixture's context.
        QWidget *made = WindowRegistry::of(ctx).open(QStringLiteral("frmHotLine"),
            WindowRegistry::Mode::Modeless, [&ctx] { return new frmHotLine(ctx); });
        // qobject_cast leaves w null if the registry hands back anything that is not a frmHotLine.
        // The next child() lookup then stops the run.
        w = qobject_cast<frmHotLine *>(made);
        return w;
    }

    // Looks a control up by object name among all of the window's descendants. A missing control,
    // or a missing window, ends the whole run through qFatal rather than leaving a null pointer to
    // crash on later.
    template<class T> T *child(const char *name) const
    {
        T *c = w ? w->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Typed shortcuts over child() for the control kinds the tests read. The description is a
    // QPlainTextEdit, not a QLineEdit, so it has its own accessor.
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    QLabel *label(const char *name) const { return child<QLabel>(name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QPlainTextEdit *descriptionBox() const { return child<QPlainTextEdit>("txtDescrizione"); }
    // The window's own QTimer. Tests check whether it is active and what its interval is, but
    // never wait on it: every tick comes from tick().
    QTimer *timer() const { return child<QTimer>("Timer1"); }

    // Only the mock clock moves here. The window sees the new time at its next read, for example
    // on a tick or on a click of cmdInizio.
    void setTime(const QTime &t, const QDate &d = kToday) { app.clock->current = QDateTime(d, t); }
    // Runs the timer slot by hand, so each tick happens exactly when a test has put the clock
    // where it wants it.
    void tick() { w->Timer1_Timer(); }

    // Fills the boxes a save looks at (the date stays as the window put it).
    void fill(const QString &customer, const QString &description, const QString &tokens)
    {
        edit("txtCliente")->setText(customer);
        descriptionBox()->setPlainText(description);
        // Tokens are set as plain text, so tests can feed in values a save must refuse, such as
        // "2,5" or a blank.
        edit("txtGettoni")->setText(tokens);
    }

    // Returns every call row of kToday in insertion order, each as a map from column name to
    // value. The fixture's own movements carry other dates and never appear here.
    QList<QVariantMap> calls()
    {
        auto db = app.open();
        Statement q
            = db->select(u"SELECT * FROM History WHERE Tipo = 'T' AND Data = ? ORDER BY Indice"_s,
                { kToday.toString(Qt::ISODate) });
        QList<QVariantMap> rows;
        while (q.next()) {
            QVariantMap row;
            const Record r = q.record();
            // Keys come from the record's field names, so each map is indexed by the table's own
            // columns, such as RifCliente or TokenMinus.
            for (int i = 0; i < r.count(); ++i)
                row.insert(r.fieldName(i), q.value(i));
            rows.append(row);
        }
        return rows;
    }

    // Goes by visibility, not existence, so a window that is hidden but not yet deleted also
    // counts as closed.
    bool isOpen() const { return w && w->isVisible(); }

    TestApp app;
    // A QPointer, so w turns null by itself if the window is deleted. That keeps isOpen(), child()
    // and the destructor away from freed memory.
    QPointer<frmHotLine> w;
};

// Gives whole file contents for byte-exact checks such as "Giulia\r\n". A missing file yields the
// marker text, which matches none of the expected contents, so a missing file fails the comparison
// instead of passing as empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Each private slot is one Qt Test function, run in declaration order. A slot ending in _data
// supplies rows, and its namesake runs once per row. crashingDesk is listed too, so a plain run
// executes it as well, and there it returns at once.
class TestHotLine : public QObject {
    Q_OBJECT
private slots:
    void opensReady_data();
    void opensReady();
    void tokenCount_data();
    void tokenCount();
    void tokenCountReadsTheBoxes_data();
    void tokenCountReadsTheBoxes();
    void startAheadOfTheClockIsRefused();
    void wholeCallIsWritten();
    void statesAndButtons();
    void saveChecks_data();
    void saveChecks();
    void refusedSaveKeepsTheWindow_data();
    void refusedSaveKeepsTheWindow();
    void busyDatabaseAsksForARetry();
    void longReadDoesNotHoldUpTheSave();
    void valuesStoredAsTyped_data();
    void valuesStoredAsTyped();
    void lineBreaksStoredAsCrLf_data();
    void lineBreaksStoredAsCrLf();
    void cancelAsksOnlyWithStartTime_data();
    void cancelAsksOnlyWithStartTime();
    void frameCloseDuringCallStopsTheClock();
    void nameAndBalanceFollowTheCode();
    void unknownCodeOnLeavingTheBox_data();
    void unknownCodeOnLeavingTheBox();
    void unreadableDatabaseKeepsTheLabels();
    void helpButtonChoosesACode();
    void operatorNameSurvivesReopen();
    void helpOpensTheCallPage_data();
    void helpOpensTheCallPage();
    void runningLength_data();
    void runningLength();
    void callLeftByACrashIsOffered_data();
    void callLeftByACrashIsOffered();
    void endedCallLeavesNoJournal_data();
    void endedCallLeavesNoJournal();
    void killedProgramLeavesTheCall();
    void crashingDesk();
};

// The title and the balance texts follow the language number, while the date's shape follows the
// locale. So German with language 0 gives Italian texts with dotted dates, and the C locale gives
// day/month/year.
void TestHotLine::opensReady_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("balanceLine");
    QTest::newRow("italian") << QLocale(QLocale::Italian, QLocale::Italy) << 0
                             << "Ricezione Telefonata"
                             << "13/12/2026"
                             << "SITUAZIONE:|Gettoni a disposizione.";
    QTest::newRow("english, US dates")
        << QLocale(QLocale::English, QLocale::UnitedStates) << 1000 << "Answer a call"
        << "12/13/2026"
        << "CREDITS:|Tokens to use.";
    QTest::newRow("C locale names no month") << QLocale::c() << 1000 << "Answer a call"
                                             << "13/12/2026"
                                             << "CREDITS:|Tokens to use.";
    QTest::newRow("german dots") << QLocale(QLocale::German, QLocale::Germany) << 0
                                 << "Ricezione Telefonata"
                                 << "13.12.2026"
                                 << "SITUAZIONE:|Gettoni a disposizione.";
}

// Checks the Ready state as first shown. All four action buttons are enabled, the timer is stopped
// at a one-second interval, the entry boxes are empty, the author box takes at most 15 characters,
// and opening raises no message.
void TestHotLine::opensReady()
{
    QFETCH(QLocale, locale);
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, date);
    QFETCH(QString, balanceLine);
    Desk d(locale, qint16(language));
    d.open();
    QCOMPARE(d.w->windowTitle(), title);
    QCOMPARE(d.edit("txtData")->text(), date);
    // The situation and remainder labels are joined with a bar, so one comparison covers both
    // texts of the row's language.
    QCOMPARE(
        d.label("lblSituazione")->text() + u"|"_s + d.label("lblResiduo")->text(), balanceLine);
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Ready);
    for (const char *b : { "cmdInizio", "Command1", "cmdAnnulla", "cmdFine" })
        QVERIFY2(d.button(b)->isEnabled(), b);
    QVERIFY(!d.timer()->isActive());
    QCOMPARE(d.timer()->interval(), 1000);
    for (const char *e : { "txtCliente", "txtDalle", "txtAlle", "txtGettoni", "txtAutore" })
        QVERIFY2(d.edit(e)->text().isEmpty(), e);
    QVERIFY(d.label("lblTempo")->text().isEmpty());
    QCOMPARE(d.edit("txtAutore")->maxLength(), 15);
    QCOMPARE(d.button("cmdHelp")->text(), QStringLiteral("?"));
    QVERIFY(d.app.messages->shown.isEmpty());

    // Balance line reads text, number, text; the buttons stand in one row in order.
    auto x = [&](QWidget *c) { return c->mapTo(d.w, QPoint(0, 0)); };
    QVERIFY(x(d.label("lblSituazione")).x() < x(d.label("lblTotale")).x());
    QVERIFY(x(d.label("lblTotale")).x() < x(d.label("lblResiduo")).x());
    const char *order[] = { "cmdInizio", "Command1", "cmdAnnulla", "cmdFine" };
    // From the second button on, each must share the first button's top edge and sit to the right
    // of the button before it. That fixes cmdInizio, Command1, cmdAnnulla, cmdFine from left to
    // right.
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(x(d.button(order[i])).y(), x(d.button(order[0])).y());
        QVERIFY(x(d.button(order[i - 1])).x() < x(d.button(order[i])).x());
    }

    // Today's date as the window writes it is a date the save accepts.
    d.fill(u"ROSSI"_s, u"d"_s, u"1"_s);
    d.button("cmdFine")->click();
    QVERIFY2(d.app.messages->shown.isEmpty(), qPrintable(d.app.messages->last().text));
    QCOMPARE(d.calls().size(), 1);
}

// The rows pin down the charge: count whole minutes between the HH:mm in the start box and the
// HH:mm in the end box, charge one token for each started six minutes, and never charge fewer than
// one. So 6 minutes gives 1, 7 gives 2, 13 gives 3. 23:55 to 00:07 counts as 12 minutes across
// midnight, and two hours gives 20.
void TestHotLine::tokenCount_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QString>("tokens");
    // Only the minutes shown in the boxes count. 10:00:59 plus one second reads as 10:01, which is
    // one minute and still one token.
    QTest::newRow("same minute") << QTime(10, 0, 5) << 40 << "10:00"
                                 << "1";
    QTest::newRow("a second into the next minute") << QTime(10, 0, 59) << 1 << "10:01"
                                                   << "1";
    QTest::newRow("exactly 6 minutes") << QTime(10, 0, 0) << 360 << "10:06"
                                       << "1";
    QTest::newRow("7 minutes") << QTime(10, 0, 0) << 420 << "10:07"
                               << "2";
    QTest::newRow("12 minutes") << QTime(10, 0, 0) << 720 << "10:12"
                                << "2";
    QTest::newRow("13 minutes") << QTime(10, 0, 0) << 780 << "10:13"
                                << "3";
    QTest::newRow("10:58 to 11:05") << QTime(10, 58, 30) << 7 * 60 << "11:05"
                                    << "2";
    QTest::newRow("23:55 to 00:07") << QTime(23, 55, 0) << 12 * 60 << "00:07"
                                    << "2";
    QTest::newRow("23:59 to 00:00") << QTime(23, 59, 10) << 60 << "00:00"
                                    << "1";
    QTest::newRow("two hours") << QTime(9, 0, 0) << 7200 << "11:00"
                               << "20";
}

// After cmdInizio both time boxes hold the start minute, the tokens read 1 and lblTempo shows the
// clock with seconds. One tick after the clock moves must change the end box, the tokens and the
// clock label, while the start box stays as it was.
void TestHotLine::tokenCount()
{
    QFETCH(QTime, start);
    QFETCH(int, seconds);
    QFETCH(QString, endTime);
    QFETCH(QString, tokens);
    Desk d;
    d.open();
    d.setTime(start);
    d.button("cmdInizio")->click();
    QCOMPARE(d.edit("txtDalle")->text(), start.toString(u"HH:mm"_s));
    QCOMPARE(d.edit("txtAlle")->text(), start.toString(u"HH:mm"_s));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("1"));
    QCOMPARE(d.label("lblTempo")->text(), start.toString(u"HH:mm:ss"_s));
    d.app.clock->advance(seconds);
    d.tick();
    QCOMPARE(d.edit("txtAlle")->text(), endTime);
    QCOMPARE(d.edit("txtGettoni")->text(), tokens);
    QCOMPARE(d.label("lblTempo")->text(), start.addSecs(seconds).toString(u"HH:mm:ss"_s));
    QCOMPARE(d.edit("txtDalle")->text(), start.toString(u"HH:mm"_s));
}

// Each row overwrites the start box after cmdInizio, then ticks once at its own time. 9:40 to
// 10:00 is 20 minutes, so 4 tokens. "9.45" reads as 9:45, 15 minutes, 3 tokens. "10" reads as
// 10:00; at 10:13 that is 13 minutes, 3 tokens. An empty box and "ab:cd" both read as 00:00,
// giving 25 minutes and 5 tokens, and 7 minutes and 2 tokens.
void TestHotLine::tokenCountReadsTheBoxes_data()
{
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("tokens");
    // The start time is read back from its box at every tick, whatever it holds.
    QTest::newRow("start edited earlier") << "9:40" << QTime(10, 0) << "4";
    QTest::newRow("start with a dot") << "9.45" << QTime(10, 0) << "3";
    QTest::newRow("start without minutes") << "10" << QTime(10, 13) << "3";
    QTest::newRow("start emptied counts as 00:00") << "" << QTime(0, 25) << "5";
    QTest::newRow("start with letters") << "ab:cd" << QTime(0, 7) << "2";
    // A start ahead of the clock on the day it was started is no call across
    // midnight: the count stays as it was until the start is put right.
    QTest::newRow("start after the clock") << "23:50" << QTime(10, 0) << "1";
}

// The start is clicked at 10:00, so the tokens read 1 before the edit. Only the single tick after
// setTime decides the value compared.
void TestHotLine::tokenCountReadsTheBoxes()
{
    QFETCH(QString, startTime);
    QFETCH(QTime, now);
    QFETCH(QString, tokens);
    Desk d;
    d.open();
    d.setTime(QTime(10, 0));
    d.button("cmdInizio")->click();
    d.edit("txtDalle")->setText(startTime);
    d.setTime(now);
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), tokens);
}

// Typed into the running call's start box, a time ahead of the clock is
// refused when the box is left, and the start it replaced comes back; after
// midnight an evening start is the call's own.
void TestHotLine::startAheadOfTheClockIsRefused()
{
    Desk d;
    d.open();
    d.setTime(QTime(10, 0));
    d.button("cmdInizio")->click();
    d.setTime(QTime(10, 12));
    QLineEdit *start = d.edit("txtDalle");
    start->setFocus();
    start->selectAll();
    // The typed 10:30 replaces the selected 10:00. The refusal waits until the box is left, so the
    // tick before Return still sees 10:30, which is ahead of 10:12, and the count stays at 1.
    QTest::keyClicks(start, u"10:30"_s);
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("1"));
    // Return leaves the box. This raises the single refusal naming both times and puts the
    // previous 10:00 back in the box.
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(d.app.messages->shown.size(), 1);
    QCOMPARE(d.app.messages->last().text,
        QStringLiteral("L'ora di inizio 10:30 è successiva all'ora attuale (10:12): scrivere "
                       "un'ora non successiva"));
    QCOMPARE(start->text(), QStringLiteral("10:00"));
    // With 10:00 restored, 10:00 to 10:12 is 12 minutes, which is 2 tokens.
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("2"));

    // An earlier start is taken, and counts.
    start->selectAll();
    // 9:48 to 10:12 is 24 minutes, which is four tokens. It raises no message, so the number of
    // messages shown stays at 1.
    QTest::keyClicks(start, u"9:48"_s);
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(d.app.messages->shown.size(), 1);
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("4"));

    // A call that crossed midnight keeps its evening start.
    d.setTime(QTime(23, 50));
    // A new start at 23:50 replaces the old call, and the clock then moves to 00:10 of the next
    // day.
    d.button("cmdInizio")->click();
    d.setTime(QTime(0, 10), kToday.addDays(1));
    start->selectAll();
    // 23:41 is later than 00:10 on the clock face, but it belongs to the previous evening, so it
    // is accepted. 23:41 to 00:10 is 29 minutes, which is 5 tokens.
    QTest::keyClicks(start, u"23:41"_s);
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(d.app.messages->shown.size(), 1);
    d.tick();
    QCOMPARE(start->text(), QStringLiteral("23:41"));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("5"));
}

void TestHotLine::wholeCallIsWritten()
{
    Desk d;
    d.open();
    // Waiting for activation makes the typing below happen in an active window, as it would at a
    // real desk.
    d.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.w));

    // The code is typed in lowercase. It still brings up ROSSI's name and balance after the last
    // key, and it is stored exactly as typed, "rossi", in RifCliente.
    QTest::keyClicks(d.edit("txtCliente"), u"rossi"_s);
    QCOMPARE(d.label("lblDecodifica")->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(d.label("lblTotale")->text(), QStringLiteral("7"));
    // Return inside the description is a line break, and it is stored below as CR LF between the
    // two lines.
    QTest::keyClicks(d.descriptionBox(), u"Stampante bloccata"_s);
    QTest::keyClick(d.descriptionBox(), Qt::Key_Return);
    QTest::keyClicks(d.descriptionBox(), u"risolto \"al volo\""_s);

    // The start is 10:58:20. The start box shows 10:58, and the row later stores 10:58:00, with
    // the seconds dropped.
    d.setTime(QTime(10, 58, 20));
    QTest::mouseClick(d.button("cmdInizio"), Qt::LeftButton);
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Timing);
    QVERIFY(d.timer()->isActive());
    QStringList seen;
    for (int i = 0; i < 14; ++i) { // seven minutes, a tick every half minute
        d.app.clock->advance(30);
        d.tick();
        seen << d.edit("txtGettoni")->text();
    }
    // The first tick, at 10:58:50, spans 0 minutes, so one token. The last tick, at 11:05:20,
    // spans 10:58 to 11:05, seven minutes, so two tokens.
    QCOMPARE(seen.first(), QStringLiteral("1"));
    QCOMPARE(seen.last(), QStringLiteral("2"));
    QCOMPARE(d.edit("txtAlle")->text(), QStringLiteral("11:05"));
    QCOMPARE(d.label("lblTempo")->text(), QStringLiteral("11:05:20"));

    // Command1 stops the call. The timer halts, and the boxes keep the values set by the last
    // tick.
    QTest::mouseClick(d.button("Command1"), Qt::LeftButton);
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Stopped);
    QVERIFY(!d.timer()->isActive());
    d.app.clock->advance(600); // the stopped clock no longer moves the boxes
    QCOMPARE(d.edit("txtAlle")->text(), QStringLiteral("11:05"));
    // The author typed here is stored in the row and is also written to autore.ini, followed by CR
    // LF.
    QTest::keyClicks(d.edit("txtAutore"), u"Giulia"_s);
    QTest::mouseClick(d.button("cmdFine"), Qt::LeftButton);

    QVERIFY(d.app.messages->shown.isEmpty());
    QVERIFY(!d.isOpen());
    const QList<QVariantMap> rows = d.calls();
    QCOMPARE(rows.size(), 1);
    const QVariantMap r = rows.first();
    QCOMPARE(r[u"RifCliente"_s].toString(), QStringLiteral("rossi"));
    QCOMPARE(r[u"Descrizione"_s].toString(),
        QStringLiteral("Stampante bloccata\r\nrisolto \"al volo\""));
    QCOMPARE(r[u"Data"_s].toString(), QStringLiteral("2026-12-13"));
    QCOMPARE(r[u"Dalle"_s].toString(), QStringLiteral("10:58:00"));
    QCOMPARE(r[u"Alle"_s].toString(), QStringLiteral("11:05:00"));
    // A call only debits the customer. TokenPlus is 0, TokenMinus takes the token box, and
    // NumeroRapportino is left null.
    QCOMPARE(r[u"TokenPlus"_s].toInt(), 0);
    QCOMPARE(r[u"TokenMinus"_s].toInt(), 2);
    QCOMPARE(r[u"Tipo"_s].toString(), QStringLiteral("T"));
    QCOMPARE(r[u"Autore"_s].toString(), QStringLiteral("Giulia"));
    QVERIFY(r[u"NumeroRapportino"_s].isNull());
    QCOMPARE(fileBytes(d.app.path(u"autore.ini"_s)), QByteArray("Giulia\r\n"));

    // The call lowers the customer's balance, as the next opening shows.
    d.open();
    QTest::keyClicks(d.edit("txtCliente"), u"ROSSI"_s);
    // The balance was 7 before and drops by the 2 tokens of this call.
    QCOMPARE(d.label("lblTotale")->text(), QStringLiteral("5"));
}

void TestHotLine::statesAndButtons()
{
    Desk d;
    d.open();
    // Encodes the enabled state of the four buttons, left to right, as a string of 0s and 1s. For
    // example, "1100" means start and stop are usable while cancel and save are not.
    auto enabled = [&] {
        QString s;
        for (const char *b : { "cmdInizio", "Command1", "cmdAnnulla", "cmdFine" })
            s += d.button(b)->isEnabled() ? u'1' : u'0';
        return s;
    };
    QCOMPARE(enabled(), QStringLiteral("1111"));
    d.setTime(QTime(10, 0));
    d.button("cmdInizio")->click();
    QCOMPARE(enabled(), QStringLiteral("1100"));
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Timing);

    // A second start begins the call over from the new time.
    d.app.clock->advance(10 * 60);
    // 10:00 to 10:10 is 10 minutes, so 2 tokens before the restart.
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("2"));
    d.button("cmdInizio")->click();
    QCOMPARE(d.edit("txtDalle")->text(), QStringLiteral("10:10"));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("1"));
    QVERIFY(d.timer()->isActive());

    // The clock keeps running while the operator works in another window.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(d.timer()->isActive());
    d.app.clock->advance(13 * 60);
    // 10:10 to 10:23 is 13 minutes, so three tokens, even though another window is active.
    d.tick();
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("3"));

    d.button("Command1")->click();
    // Once the call is stopped, all four buttons are usable again.
    QCOMPARE(enabled(), QStringLiteral("1111"));
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Stopped);
    QVERIFY(!d.timer()->isActive());
    d.app.clock->advance(60 * 60);
    d.tick(); // a stray tick after the stop changes nothing
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("3"));

    // Stopped: every field is the operator's, the tokens included.
    d.fill(u"ALFA"_s, u"Consulenza"_s, u"1"_s);
    d.button("cmdFine")->click();
    QVERIFY(d.app.messages->shown.isEmpty());
    const QList<QVariantMap> rows = d.calls();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][u"TokenMinus"_s].toInt(), 1);
    // Dalle and Alle are stored from the boxes as the last tick left them, with :00 seconds added.
    // TokenMinus is the typed 1, which replaced the counted 3.
    QCOMPARE(rows[0][u"Dalle"_s].toString(), QStringLiteral("10:10:00"));
    QCOMPARE(rows[0][u"Alle"_s].toString(), QStringLiteral("10:23:00"));
}

// Each row breaks one or more fields. The expected message entry and focus belong to the first
// failing check, in the order customer, description, date, tokens. The row with nothing filled in
// shows that only the customer check is reported. The date rows separate an empty box from
// impossible, misshaped or blank dates, which share one entry; 31 February written as 310226 falls
// among the latter.
void TestHotLine::saveChecks_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<int>("textEntry");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no customer") << ""
                                 << "d"
                                 << "13/12/2026"
                                 << "1" << 245 << "txtCliente";
    QTest::newRow("nothing at all: only the first") << ""
                                                    << ""
                                                    << ""
                                                    << "" << 245 << "txtCliente";
    QTest::newRow("no description") << "ROSSI"
                                    << ""
                                    << "13/12/2026"
                                    << "1" << 246 << "txtDescrizione";
    QTest::newRow("no date") << "ROSSI"
                             << "d"
                             << ""
                             << "" << 247 << "txtData";
    QTest::newRow("31 February") << "ROSSI"
                                 << "d"
                                 << "31/02/2026"
                                 << "1" << 248 << "txtData";
    QTest::newRow("31 February, six digits") << "ROSSI"
                                             << "d"
                                             << "310226"
                                             << "1" << 248 << "txtData";
    QTest::newRow("wrong length") << "ROSSI"
                                  << "d"
                                  << "13/12/202"
                                  << "1" << 248 << "txtData";
    QTest::newRow("blank date") << "ROSSI"
                                << "d"
                                << " "
                                << "1" << 248 << "txtData";
    QTest::newRow("no tokens") << "ROSSI"
                               << "d"
                               << "13/12/2026"
                               << "" << 249 << "txtGettoni";
}

// The message text is compared against ctx().Testo with the row's entry number rather than a
// literal. It must carry the program title, no icon, and an OK button only.
void TestHotLine::saveChecks()
{
    QFETCH(QString, customer);
    QFETCH(QString, description);
    QFETCH(QString, data);
    QFETCH(QString, tokens);
    QFETCH(int, textEntry);
    QFETCH(QString, focus);
    Desk d;
    d.open();
    d.fill(customer, description, tokens);
    d.edit("txtData")->setText(data);
    // Clearing discards anything shown while filling, so the single message counted is the save's
    // own.
    d.app.messages->clear();
    d.button("cmdFine")->click();

    QCOMPARE(d.app.messages->shown.size(), 1);
    const ShownMessage m = d.app.messages->last();
    QCOMPARE(m.text, d.app.ctx().Testo(textEntry));
    QCOMPARE(m.title, QStringLiteral("Corvan"));
    QCOMPARE(m.icon, MsgIcon::None);
    QCOMPARE(m.buttons, MsgButtons::Ok);
    // Focus lands on the failing field and the window stays open. The date text stays as typed, no
    // row is written, and autore.ini is not created.
    QVERIFY(d.w->focusWidget());
    QCOMPARE(d.w->focusWidget()->objectName(), focus);
    QVERIFY(d.isOpen());
    QCOMPARE(d.edit("txtData")->text(), data);
    QVERIFY(d.calls().isEmpty());
    QVERIFY(!QFile::exists(d.app.path(u"autore.ini"_s)));
}

// Every row fills all four checked fields, yet each is still refused: for an unknown or overlong
// code, tokens that are not a whole number within range (2147483648 is one past the largest signed
// 32-bit value), a description of 256 characters, an impossible or worded start time, or a
// database file that is not there.
void TestHotLine::refusedSaveKeepsTheWindow_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<bool>("noDatabase");
    QTest::newRow("unknown customer") << "NESSUNO"
                                      << "d"
                                      << "10:00"
                                      << "1" << false;
    QTest::newRow("code longer than 7") << "ROSSI123"
                                        << "d"
                                        << "10:00"
                                        << "1" << false;
    QTest::newRow("tokens with a comma") << "ROSSI"
                                         << "d"
                                         << "10:00"
                                         << "2,5" << false;
    QTest::newRow("tokens with a point") << "ROSSI"
                                         << "d"
                                         << "10:00"
                                         << "2.5" << false;
    QTest::newRow("tokens in words") << "ROSSI"
                                     << "d"
                                     << "10:00"
                                     << "due" << false;
    QTest::newRow("tokens a blank") << "ROSSI"
                                    << "d"
                                    << "10:00"
                                    << " " << false;
    QTest::newRow("tokens beyond a Long") << "ROSSI"
                                          << "d"
                                          << "10:00"
                                          << "2147483648" << false;
    QTest::newRow("description over 255") << "ROSSI" << QString(256, u'x') << "10:00"
                                          << "1" << false;
    QTest::newRow("start time 25:00") << "ROSSI"
                                      << "d"
                                      << "25:00"
                                      << "1" << false;
    QTest::newRow("start time in words") << "ROSSI"
                                         << "d"
                                         << "dieci"
                                         << "1" << false;
    QTest::newRow("database gone") << "ROSSI"
                                   << "d"
                                   << "10:00"
                                   << "1" << true;
}

// All of these refusals show the one entry 831 with OK only. Every box keeps its text, the date is
// still today's, and autore.ini is not written, even though an author was typed.
void TestHotLine::refusedSaveKeepsTheWindow()
{
    QFETCH(QString, customer);
    QFETCH(QString, description);
    QFETCH(QString, startTime);
    QFETCH(QString, tokens);
    QFETCH(bool, noDatabase);
    Desk d;
    d.open();
    d.fill(customer, description, tokens);
    d.edit("txtDalle")->setText(startTime);
    d.edit("txtAutore")->setText(u"Anna"_s);
    // The real database name is kept so it can be put back before calls() and before the retry at
    // the end.
    const QString database = d.app.ctx().NomeDatabase();
    if (noDatabase)
        d.app.ctx().setNomeDatabase(d.app.path(u"altrove.mdb"_s));
    d.app.messages->clear();
    d.button("cmdFine")->click();

    QCOMPARE(d.app.messages->shown.size(), 1);
    QCOMPARE(d.app.messages->last().text, d.app.ctx().Testo(831));
    QCOMPARE(d.app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(d.app.messages->last().buttons, MsgButtons::Ok);
    QVERIFY(d.isOpen());
    QCOMPARE(d.edit("txtCliente")->text(), customer);
    QCOMPARE(d.descriptionBox()->toPlainText(), description);
    QCOMPARE(d.edit("txtDalle")->text(), startTime);
    QCOMPARE(d.edit("txtGettoni")->text(), tokens);
    QCOMPARE(d.edit("txtData")->text(), QStringLiteral("13/12/2026"));
    QVERIFY(!QFile::exists(d.app.path(u"autore.ini"_s)));
    d.app.ctx().setNomeDatabase(database);
    QVERIFY(d.calls().isEmpty());

    // Once mended, the same window writes the call.
    d.fill(u"ROSSI"_s, u"d"_s, u"1"_s);
    d.edit("txtDalle")->setText(u"10:00"_s);
    d.app.messages->clear();
    d.button("cmdFine")->click();
    QVERIFY(d.app.messages->shown.isEmpty());
    QCOMPARE(d.calls().size(), 1);
}

void TestHotLine::busyDatabaseAsksForARetry()
{
    Desk d;
    d.open();
    d.fill(u"ROSSI"_s, u"chiamata"_s, u"2"_s);
    d.edit("txtAutore")->setText(u"Anna"_s);
    // Another desk is in the middle of writing (on a server, one that holds
    // the whole archive: rows of other calls never stand in the way).
    auto other = d.app.open();
    // A server connection locks History outright. Otherwise the other desk opens a write
    // transaction immediately, and its Customers update holds the write lock until the rollback.
    if (other->isServer()) {
        QVERIFY(other->exec(u"BEGIN"_s));
        QVERIFY(other->exec(u"LOCK TABLE History IN EXCLUSIVE MODE"_s));
    } else {
        QVERIFY(other->exec(u"BEGIN IMMEDIATE"_s));
        QVERIFY(other->exec(u"UPDATE Customers SET RiepilogoGettoni = 1"_s));
    }
    d.app.messages->clear();
    // The save runs into the held lock and reports entry 401, whose text asks the operator to try
    // again. Nothing that was typed is lost.
    d.button("cmdFine")->click();

    QCOMPARE(d.app.messages->shown.size(), 1);
    QCOMPARE(d.app.messages->last().text, d.app.ctx().Testo(401));
    QVERIFY(d.app.messages->last().text.contains(u"riprovare"_s));
    QVERIFY(d.isOpen());
    QCOMPARE(d.edit("txtCliente")->text(), QStringLiteral("ROSSI"));
    QCOMPARE(d.descriptionBox()->toPlainText(), QStringLiteral("chiamata"));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("2"));
    // Rolling back releases the lock, so the second click can write.
    QVERIFY(other->exec(u"ROLLBACK"_s));

    // The retry goes through.
    d.app.messages->clear();
    d.button("cmdFine")->click();
    QVERIFY(d.app.messages->shown.isEmpty());
    QCOMPARE(d.calls().size(), 1);
}

void TestHotLine::longReadDoesNotHoldUpTheSave()
{
    Desk d;
    d.open();
    d.fill(u"ROSSI"_s, u"chiamata"_s, u"1"_s);
    // Another desk printing the whole movement list.
    d.app.addMovement(u"ROSSI"_s, u"2026-01-02"_s, 5, 0);
    d.app.addMovement(u"ROSSI"_s, u"2026-01-03"_s, 5, 0);
    // After its first next() the statement stays open, leaving a reader in the middle of History.
    // The two added movements give it rows still to fetch.
    auto printing = d.app.open();
    Statement longRead = printing->select(u"SELECT * FROM History"_s);
    QVERIFY(longRead.next());
    d.app.messages->clear();
    QElapsedTimer t;
    t.start();
    d.button("cmdFine")->click();
    QVERIFY2(d.app.messages->shown.isEmpty(), qPrintable(d.app.messages->last().text));
    // The save must finish in under half the busy timeout, which shows it did not wait on the open
    // reader.
    QVERIFY(t.elapsed() < Database::kBusyTimeoutMs / 2);
    QVERIFY(!d.isOpen());
    QCOMPARE(d.calls().size(), 1);
}

// stored holds Data, Dalle, Alle and TokenMinus, in that order, and an invalid QVariant stands for
// a NULL column. Dates are read by locale: "010297" becomes 1 February 1997, "01022029" becomes 1
// February 2029, "12/04/30" becomes 12 April 1930, and the US "04/12/1997" becomes April 12, 1997.
// Times accept a point as well as a colon and gain :00 seconds. Empty times store NULL, and " 2 "
// stores 2.
void TestHotLine::valuesStoredAsTyped_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QVariantList>("stored"); // Data, Dalle, Alle, TokenMinus
    const QLocale it(QLocale::Italian, QLocale::Italy);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QVariant null;
    QTest::newRow("quotes and line breaks")
        << it << "Disse: \"non va\"\r\nl'ho riavviato\n\nok"
        << "13/12/2026"
        << "9:05"
        << "9.40"
        << "6"
        << "O'Brien \"Bob\"" << QVariantList { u"2026-12-13"_s, u"09:05:00"_s, u"09:40:00"_s, 6 };
    QTest::newRow("no times, typed tokens")
        << it << "Solo e-mail"
        << "13/12/2026"
        << ""
        << ""
        << "3"
        << "" << QVariantList { u"2026-12-13"_s, null, null, 3 };
    QTest::newRow("blanks are content") << it << " "
                                        << "13/12/2026"
                                        << ""
                                        << ""
                                        << " 2 "
                                        << " " << QVariantList { u"2026-12-13"_s, null, null, 2 };
    QTest::newRow("date as six digits")
        << it << "d"
        << "010297"
        << "23:55"
        << "00:07"
        << "2"
        << "A" << QVariantList { u"1997-02-01"_s, u"23:55:00"_s, u"00:07:00"_s, 2 };
    QTest::newRow("date as eight digits") << it << "d"
                                          << "01022029"
                                          << ""
                                          << ""
                                          << "1"
                                          << "A" << QVariantList { u"2029-02-01"_s, null, null, 1 };
    QTest::newRow("two-digit year") << it << "d"
                                    << "12/04/30"
                                    << ""
                                    << ""
                                    << "1"
                                    << "A" << QVariantList { u"1930-04-12"_s, null, null, 1 };
    QTest::newRow("US date") << us << "d"
                             << "04/12/1997"
                             << "10:58"
                             << "11:05"
                             << "2"
                             << "A"
                             << QVariantList { u"1997-04-12"_s, u"10:58:00"_s, u"11:05:00"_s, 2 };
}

// VERDI already stands at -2, and every row's save is still accepted for it.
void TestHotLine::valuesStoredAsTyped()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, description);
    QFETCH(QString, data);
    QFETCH(QString, startTime);
    QFETCH(QString, endTime);
    QFETCH(QString, tokens);
    QFETCH(QString, author);
    QFETCH(QVariantList, stored);
    Desk d(locale);
    d.open();
    d.fill(u"VERDI"_s, description, tokens);
    d.edit("txtData")->setText(data);
    d.edit("txtDalle")->setText(startTime);
    d.edit("txtAlle")->setText(endTime);
    d.edit("txtAutore")->setText(author);
    d.button("cmdFine")->click();
    QVERIFY2(d.app.messages->shown.isEmpty(), qPrintable(d.app.messages->last().text));
    QVERIFY(!d.isOpen());

    // Reads the newest History row by highest Indice rather than by date, because several rows
    // store dates other than kToday.
    auto db = d.app.open();
    Statement q = db->select(u"SELECT RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
                             "TokenMinus, Tipo, Autore FROM History WHERE Indice = "
                             "(SELECT max(Indice) FROM History)"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("VERDI"));
    // The expected description first folds CR LF into LF, then turns every LF into CR LF. So any
    // mix typed in, such as the "\r\n" and "\n\n" of the first row, is stored with CR LF
    // throughout.
    QCOMPARE(
        q.value(1).toString(), description.replace(u"\r\n"_s, u"\n"_s).replace(u"\n"_s, u"\r\n"_s));
    QCOMPARE(q.value(2).toString(), stored[0].toString());
    QCOMPARE(q.value(3).isNull(), stored[1].isNull());
    QCOMPARE(q.value(3).toString(), stored[1].toString());
    QCOMPARE(q.value(4).isNull(), stored[2].isNull());
    QCOMPARE(q.value(4).toString(), stored[2].toString());
    QCOMPARE(q.value(5).toInt(), 0);
    QCOMPARE(q.value(6).toInt(), stored[3].toInt());
    QCOMPARE(q.value(7).toString(), QStringLiteral("T"));
    // The author is stored unchanged, even a lone blank or a name with quotes, and autore.ini
    // receives it followed by CR LF.
    QCOMPARE(q.value(8).toString(), author);
    QCOMPARE(fileBytes(d.app.path(u"autore.ini"_s)), author.toUtf8() + "\r\n");
}

void TestHotLine::lineBreaksStoredAsCrLf_data()
{
    QTest::addColumn<QStringList>("lines"); // typed with Enter between them
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("two lines") << QStringList { u"riga uno"_s, u"riga due"_s }
                               << QByteArray("riga uno\r\nriga due");
    QTest::newRow("an empty line between")
        << QStringList { u"a"_s, u""_s, u"b"_s } << QByteArray("a\r\n\r\nb");
    QTest::newRow("ending with a line break")
        << QStringList { u"fine"_s, u""_s } << QByteArray("fine\r\n");
}

// The archive window stores a line break as CR LF; the call desk stores the
// same text with the same bytes.
void TestHotLine::lineBreaksStoredAsCrLf()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, stored);
    Desk d;
    d.open();
    // The description starts empty and is typed key by key with Return between lines, so the
    // stored bytes come from the editor's own line breaks.
    d.fill(u"ROSSI"_s, QString(), u"1"_s);
    d.descriptionBox()->setFocus();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(d.descriptionBox(), Qt::Key_Return);
        QTest::keyClicks(d.descriptionBox(), lines.at(i));
    }
    d.button("cmdFine")->click();
    QVERIFY2(d.app.messages->shown.isEmpty(), qPrintable(d.app.messages->last().text));
    auto db = d.app.open();
    Statement q = db->select(u"SELECT Descrizione FROM History WHERE Tipo = 'T' AND Data = ?"_s,
        { kToday.toString(Qt::ISODate) });
    QVERIFY(q.next());
    // The column's raw text bytes are compared, so the CR LF pair itself is checked rather than a
    // decoded string.
    QCOMPARE(QByteArray(q.text(0).data(), qsizetype(q.text(0).size())), stored);
}

// asked is true exactly when the start box holds something: typed by hand, or set by cmdInizio in
// the timing and stopped rows. The menu entry mnuFine and the cancel button behave alike.
// Answering No keeps the window open.
void TestHotLine::cancelAsksOnlyWithStartTime_data()
{
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<QString>("how"); // ready / typed / timing / stopped
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("button, ready, no start time") << false << "ready" << false << false << true;
    QTest::newRow("menu, ready, no start time") << true << "ready" << false << false << true;
    QTest::newRow("button, start typed, No") << false << "typed" << false << true << false;
    QTest::newRow("button, start typed, Yes") << false << "typed" << true << true << true;
    QTest::newRow("button, stopped, No") << false << "stopped" << false << true << false;
    QTest::newRow("menu, stopped, Yes") << true << "stopped" << true << true << true;
    QTest::newRow("menu, timing, No") << true << "timing" << false << true << false;
    QTest::newRow("menu, timing, Yes") << true << "timing" << true << true << true;
}

void TestHotLine::cancelAsksOnlyWithStartTime()
{
    QFETCH(bool, viaMenu);
    QFETCH(QString, how);
    QFETCH(bool, answerYes);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    Desk d;
    d.open();
    d.fill(u"ROSSI"_s, u"da non scrivere"_s, u"1"_s);
    if (how == "typed"_L1)
        d.edit("txtDalle")->setText(u"10:00"_s);
    if (how == "timing"_L1 || how == "stopped"_L1)
        d.button("cmdInizio")->click();
    if (how == "stopped"_L1)
        d.button("Command1")->click();
    // The answer is queued before the click, so the question, in rows that ask one, receives it.
    d.app.messages->answers.enqueue(answerYes ? MsgAnswer::Yes : MsgAnswer::No);
    if (viaMenu)
        d.child<QAction>("mnuFine")->trigger();
    else
        d.button("cmdAnnulla")->click();

    QCOMPARE(d.app.messages->shown.size(), asked ? 1 : 0);
    if (asked) {
        const ShownMessage m = d.app.messages->last();
        QCOMPARE(m.text, QStringLiteral("Si è sicuri di voler annullare?"));
        QCOMPARE(m.title, QStringLiteral("Corvan"));
        QCOMPARE(m.icon, MsgIcon::None);
        QCOMPARE(m.buttons, MsgButtons::YesNo);
        // Enter keeps the call being taken.
        QCOMPARE(m.defaultAnswer(), MsgAnswer::No);
    }
    QCOMPARE(d.isOpen(), !closed);
    // A timing call closed with Yes also stops its timer. When No keeps the window, the timer
    // keeps running.
    if (how == "timing"_L1)
        QCOMPARE(d.timer()->isActive(), !closed);
    // No cancel path writes a row or autore.ini, whatever the answer.
    QVERIFY(d.calls().isEmpty());
    QVERIFY(!QFile::exists(d.app.path(u"autore.ini"_s)));
}

// Closing the frame mid-call asks no question, unlike cancel. It stops the timer and writes
// nothing.
void TestHotLine::frameCloseDuringCallStopsTheClock()
{
    Desk d;
    d.open();
    d.button("cmdInizio")->click();
    QVERIFY(d.timer()->isActive());
    QVERIFY(d.w->close());
    QVERIFY(d.app.messages->shown.isEmpty());
    QVERIFY(!d.isOpen());
    QVERIFY(!d.timer()->isActive());
    QVERIFY(d.calls().isEmpty());

    // Reopened, the window starts from Ready again.
    QTest::qWait(0);
    d.open();
    QCOMPARE(d.w->callState(), frmHotLine::CallState::Ready);
    QVERIFY(d.edit("txtDalle")->text().isEmpty());
}

void TestHotLine::nameAndBalanceFollowTheCode()
{
    Desk d;
    d.open();
    QLineEdit *code = d.edit("txtCliente");
    QLabel *name = d.label("lblDecodifica");
    QLabel *balance = d.label("lblTotale");
    // The balance counts as red when its foreground equals the red that readableOn derives for the
    // window background. The label is checked after polishing, so style colours are already
    // applied.
    auto red = [&] {
        balance->ensurePolished();
        return balance->palette().color(balance->foregroundRole())
            == readableOn(d.w->palette().color(QPalette::Window), Qt::red);
    };
    QStringList seen;
    // Typing Alfa one key at a time: A, Al and Alf match no code and show an empty name with 0.
    // The fourth key matches ALFA regardless of case, and a zero balance is shown red.
    for (QChar c : QStringLiteral("Alfa")) {
        QTest::keyClicks(code, QString(c));
        seen << name->text() + u"|"_s + balance->text();
    }
    QCOMPARE(seen, (QStringList { u"|0"_s, u"|0"_s, u"|0"_s, u"Alfa & C.|0"_s }));
    QVERIFY(red());
    code->clear();
    QTest::keyClicks(code, u"ROSSI"_s);
    QCOMPARE(name->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(balance->text(), QStringLiteral("7"));
    QVERIFY(!red());
    code->clear(); // an emptied box keeps what is shown
    QCOMPARE(name->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(balance->text(), QStringLiteral("7"));
    // Typed into the cleared box, "verdi" finds VERDI, and its balance of -2 is shown red.
    QTest::keyClicks(code, u"verdi"_s);
    QCOMPARE(name->text(), QStringLiteral("Verdi \"Quick\" S.p.A."));
    QCOMPARE(balance->text(), QStringLiteral("-2"));
    QVERIFY(red());
    // The appended quote makes the code verdi" which matches nothing, so the name clears and the
    // balance falls back to 0 without any message.
    QTest::keyClicks(code, u"\""_s);
    QCOMPARE(name->text(), QString());
    QCOMPARE(balance->text(), QStringLiteral("0"));
    QVERIFY(d.app.messages->shown.isEmpty());
}

// Only an unknown code is refused when the box is left. A known code in another case, and an empty
// box, both pass.
void TestHotLine::unknownCodeOnLeavingTheBox_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("unknown") << "NESSUNO" << true;
    QTest::newRow("known, other case") << "rossi" << false;
    QTest::newRow("empty") << "" << false;
}

void TestHotLine::unknownCodeOnLeavingTheBox()
{
    QFETCH(QString, code);
    QFETCH(bool, refused);
    Desk d;
    d.open();
    d.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.w));
    d.edit("txtCliente")->setFocus();
    QTest::keyClicks(d.edit("txtCliente"), code);
    QTest::keyClick(d.edit("txtCliente"), Qt::Key_Tab);
    settle(); // the check made on leaving the box runs from the event queue
    QCOMPARE(d.app.messages->shown.size(), refused ? 1 : 0);
    // When refused, entry 244 is shown with OK only, and focus goes back to the code box.
    if (refused) {
        const ShownMessage m = d.app.messages->last();
        QCOMPARE(m.text, d.app.ctx().Testo(244));
        QCOMPARE(m.title, QStringLiteral("Corvan"));
        QCOMPARE(m.icon, MsgIcon::None);
        QCOMPARE(m.buttons, MsgButtons::Ok);
        QCOMPARE(d.w->focusWidget(), d.edit("txtCliente"));
    } else {
        // Tab leads from the code straight to the description.
        QCOMPARE(d.w->focusWidget(), d.descriptionBox());
    }
}

// Once the database name points to a missing file, the lookup made on each edit cannot read. The
// labels keep the last values found for ROSSI, even though the box now says ROSS.
void TestHotLine::unreadableDatabaseKeepsTheLabels()
{
    Desk d;
    d.open();
    d.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.w));
    d.edit("txtCliente")->setFocus();
    QTest::keyClicks(d.edit("txtCliente"), u"ROSSI"_s);
    d.app.ctx().setNomeDatabase(d.app.path(u"altrove.mdb"_s));
    QTest::keyClick(d.edit("txtCliente"), Qt::Key_Backspace);
    QCOMPARE(d.label("lblDecodifica")->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(d.label("lblTotale")->text(), QStringLiteral("7"));
    // Nothing is said about a code that cannot be checked, and "?" does no harm.
    QTest::keyClick(d.edit("txtCliente"), Qt::Key_Tab);
    settle(); // the check made on leaving the box runs from the event queue
    QVERIFY(d.app.messages->shown.isEmpty());
    // "?" still opens the lookup (which reports the file itself); closing it changes nothing.
    QVERIFY_MODAL(
        u"frmHelp"_s, [&] { d.button("cmdHelp")->click(); },
        [](QWidget *lookup) { lookup->close(); });
    QVERIFY(d.isOpen());
    QCOMPARE(d.label("lblDecodifica")->text(), QStringLiteral("Rossi Mario Srl"));
}

void TestHotLine::helpButtonChoosesACode()
{
    Desk d;
    d.open();
    // Inside the lookup, the root text "rossi" is searched and OK is clicked. The chosen code
    // comes back as ROSSI, and its name and balance are filled in as if typed.
    QVERIFY_MODAL(
        u"frmHelp"_s, [&] { d.button("cmdHelp")->click(); },
        [](QWidget *lookup) {
            QTest::keyClicks(lookup->findChild<QLineEdit *>(u"txtRadice"_s), u"rossi"_s);
            lookup->findChild<QPushButton *>(u"cmdAvvia"_s)->click();
            lookup->findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
    QCOMPARE(d.edit("txtCliente")->text(), QStringLiteral("ROSSI"));
    QCOMPARE(d.label("lblDecodifica")->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(d.label("lblTotale")->text(), QStringLiteral("7"));
}

// autore.ini carries the author across windows. It is written by a save, not by a cancel, and read
// when the window opens.
void TestHotLine::operatorNameSurvivesReopen()
{
    Desk d;
    d.open();
    QVERIFY(d.edit("txtAutore")->text().isEmpty());
    QVERIFY(d.app.messages->shown.isEmpty());
    d.fill(u"ROSSI"_s, u"prima"_s, u"1"_s);
    d.edit("txtAutore")->setText(u"Lucia Bianchi"_s);
    d.button("cmdFine")->click();
    QVERIFY(!d.isOpen());
    QCOMPARE(fileBytes(d.app.path(u"autore.ini"_s)), QByteArray("Lucia Bianchi\r\n"));

    d.open();
    QCOMPARE(d.edit("txtAutore")->text(), QStringLiteral("Lucia Bianchi"));
    // A cancelled call leaves the file as it was.
    d.edit("txtAutore")->setText(u"Altro"_s);
    // With no start time set, cancel asks nothing and the window just closes, leaving the file
    // untouched.
    d.button("cmdAnnulla")->click();
    QCOMPARE(fileBytes(d.app.path(u"autore.ini"_s)), QByteArray("Lucia Bianchi\r\n"));

    // Only the first line counts, whatever case the file name has.
    QFile::remove(d.app.path(u"autore.ini"_s));
    QFile f(d.app.path(u"AUTORE.INI"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Marco\r\nseconda riga\r\n");
    f.close();
    d.open();
    QCOMPARE(d.edit("txtAutore")->text(), QStringLiteral("Marco"));
    d.fill(u"ROSSI"_s, u"seconda"_s, u"1"_s);
    d.button("cmdFine")->click();
    // The save rewrites the upper-case file with the single line, dropping "seconda riga".
    QCOMPARE(fileBytes(d.app.path(u"AUTORE.INI"_s)), QByteArray("Marco\r\n"));
}

// The help file follows the language number, while the call page stays context 8 in both rows.
void TestHotLine::helpOpensTheCallPage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("italian") << 0 << "corvan.hlp";
    QTest::newRow("english") << 1000 << "corvan_en.hlp";
}

void TestHotLine::helpOpensTheCallPage()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    Desk d(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    d.open();
    QAction *help = d.child<QAction>("mnuManuale");
    QCOMPARE(help->text(), QStringLiteral("?"));
    help->trigger();
    QCOMPARE(d.app.help->calls.size(), 1);
    QCOMPARE(d.app.help->calls[0].file, file);
    QCOMPARE(d.app.help->calls[0].context, 8);
}

// Builds the main() that runs TestHotLine. The moc include supplies the meta-object code for the
// class declared in this file, so the slots defined further down are registered too.
QTEST_MAIN(TestHotLine)
#include "tst_frmHotLine.moc"

void TestHotLine::runningLength_data()
{
    // lblElapsed shows minutes and seconds since the start, and its minutes grow past 59: 4503 s
    // is 75:03. The tokens follow the minute boxes instead. 6:59 from 10:00:00 spans 10:00 to
    // 10:06, still 1. 65 s from 10:00:40 ends at 10:01:45, one minute, so 1. 75 minutes gives 13.
    // Five minutes across midnight shows 05:00 and charges 1.
    QTest::addColumn<QTime>("start");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tokens");
    QTest::newRow("at the start") << QTime(10, 0, 0) << 0 << "00:00"
                                  << "1";
    QTest::newRow("last second of the first token") << QTime(10, 0, 0) << 6 * 60 + 59 << "06:59"
                                                    << "1";
    QTest::newRow("seconds past the minute") << QTime(10, 0, 40) << 65 << "01:05"
                                             << "1";
    QTest::newRow("past an hour") << QTime(9, 0, 0) << 75 * 60 + 3 << "75:03"
                                  << "13";
    QTest::newRow("past midnight") << QTime(23, 58, 0) << 5 * 60 << "05:00"
                                   << "1";
}

void TestHotLine::runningLength()
{
    QFETCH(QTime, start);
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    QFETCH(QString, tokens);
    Desk d;
    d.open();
    auto *elapsed = d.w->findChild<QLabel *>(QStringLiteral("lblElapsed"));
    QVERIFY(elapsed);
    // The label is empty before any start and reads 00:00 right after cmdInizio.
    QVERIFY(elapsed->text().isEmpty());
    d.setTime(start);
    d.button("cmdInizio")->click();
    QCOMPARE(elapsed->text(), QStringLiteral("00:00"));
    d.app.clock->advance(seconds);
    d.tick();
    QCOMPARE(elapsed->text(), shown);
    QCOMPARE(d.edit("txtGettoni")->text(), tokens);

    // Beside the tokens, on their row.
    const QPoint at = elapsed->mapTo(d.w, QPoint(0, 0));
    const QPoint tokensAt = d.edit("txtGettoni")->mapTo(d.w, QPoint(0, 0));
    // The label must lie to the right of the token box and within one box height of its top.
    QVERIFY(at.x() > tokensAt.x());
    QVERIFY(qAbs(at.y() - tokensAt.y()) < d.edit("txtGettoni")->height());

    // A stopped clock keeps the length the call had.
    d.button("Command1")->click();
    d.app.clock->advance(600);
    d.tick();
    QCOMPARE(elapsed->text(), shown);
}

namespace {

// Builds the journal's path in the app folder from CallJournal's own file name, so tests follow
// whatever name CallJournal uses.
QString journalFile(const TestApp &app) { return app.path(QLatin1String(CallJournal::kFileName)); }

// What the next start of the program offers: the main window started on the
// desk's ledger, as the operator would start it again.
void startAgain(TestApp &app, std::unique_ptr<frmCorvan> *main)
{
    // Writes a language setting of 0 and a database.ini naming the ledger, so the new main window
    // opens on the same ledger with Italian texts. Its start() is where a left-over call is
    // offered.
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase()));
    *main = std::make_unique<frmCorvan>(app.ctx());
    (*main)->start();
}

} // namespace

void TestHotLine::callLeftByACrashIsOffered_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("reopened and saved") << true;
    QTest::newRow("discarded") << false;
}

void TestHotLine::callLeftByACrashIsOffered()
{
    QFETCH(bool, reopen);
    Desk d;
    d.open();
    QTest::keyClicks(d.edit("txtCliente"), u"ROSSI"_s);
    d.setTime(QTime(10, 0, 20));
    d.button("cmdInizio")->click();
    // The journal file is there from the moment cmdInizio starts the call, before any tick has
    // run.
    QVERIFY(QFile::exists(journalFile(d.app)));
    d.app.clock->advance(8 * 60);
    d.tick(); // the end box moves to 10:08: written down
    d.app.clock->advance(50);
    QTest::keyClicks(d.descriptionBox(), u"Rete ferma"_s); // 10:09:10
    d.app.clock->advance(4 * 60);
    QTest::keyClicks(d.edit("txtAutore"), u"Anna"_s); // 10:13:10, the last write
    d.app.clock->advance(30); // no tick comes before the end

    // The program dies in the middle of the call: the window goes, unsaved.
    delete d.w.data();
    QVERIFY(QFile::exists(journalFile(d.app)));
    QVERIFY(d.calls().isEmpty());

    d.app.messages->answers.enqueue(reopen ? MsgAnswer::Yes : MsgAnswer::No);
    // The restart happens at 11:30, yet the end offered is 10:13, the time of the last write
    // before the window went, not the restart time and not the 10:13:40 the clock had reached.
    d.app.clock->current = QDateTime(kToday, QTime(11, 30));
    std::unique_ptr<frmCorvan> main;
    startAgain(d.app, &main);
    QCOMPARE(d.app.messages->shown.size(), 1);
    const ShownMessage offer = d.app.messages->last();
    // Entry 540 is filled with the code, start, date and end of the interrupted call, all taken
    // from the journal because the window itself no longer exists.
    QCOMPARE(offer.text,
        d.app.ctx().Testo(540).arg(u"ROSSI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:13"_s));
    QCOMPARE(offer.buttons, MsgButtons::YesNo);
    QVERIFY(d.calls().isEmpty()); // nothing charged by the offer itself

    auto *desk = WindowRegistry::of(d.app.ctx()).find<frmHotLine>(u"frmHotLine"_s);
    // Answered No, no desk is opened and the journal is removed. A second start of the program
    // then asks nothing, so the count stays at one question.
    if (!reopen) {
        QVERIFY(!desk);
        QVERIFY(!QFile::exists(journalFile(d.app)));
        main.reset();
        startAgain(d.app, &main);
        QCOMPARE(d.app.messages->shown.size(), 1); // asked once only
        return;
    }
    QVERIFY(desk);
    d.w = desk;
    // Reopened, the call comes back stopped with its timer off, and every box holds what was last
    // written. 10:00 to 10:13 is 13 minutes, so the tokens are recounted as three.
    QCOMPARE(desk->callState(), frmHotLine::CallState::Stopped);
    QVERIFY(!d.timer()->isActive());
    QCOMPARE(d.edit("txtCliente")->text(), QStringLiteral("ROSSI"));
    QCOMPARE(d.label("lblDecodifica")->text(), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(d.descriptionBox()->toPlainText(), QStringLiteral("Rete ferma"));
    QCOMPARE(d.edit("txtData")->text(), QStringLiteral("13/12/2026"));
    QCOMPARE(d.edit("txtDalle")->text(), QStringLiteral("10:00"));
    QCOMPARE(d.edit("txtAlle")->text(), QStringLiteral("10:13"));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("3"));
    QCOMPARE(d.edit("txtAutore")->text(), QStringLiteral("Anna"));
    QVERIFY(QFile::exists(journalFile(d.app))); // kept until saved

    // The operator corrects the end and saves.
    d.edit("txtAlle")->setText(u"10:12"_s);
    d.edit("txtGettoni")->setText(u"2"_s);
    d.button("cmdFine")->click();
    QVERIFY(!d.isOpen());
    const QList<QVariantMap> rows = d.calls();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][u"Dalle"_s].toString(), QStringLiteral("10:00:00"));
    QCOMPARE(rows[0][u"Alle"_s].toString(), QStringLiteral("10:12:00"));
    QCOMPARE(rows[0][u"TokenMinus"_s].toInt(), 2);
    QVERIFY(!QFile::exists(journalFile(d.app)));
}

// These are the three ways the desk can finish a call: a save, a cancel answered Yes, or a close
// of the window.
void TestHotLine::endedCallLeavesNoJournal_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("saved") << "save";
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("window closed") << "close";
}

void TestHotLine::endedCallLeavesNoJournal()
{
    QFETCH(QString, ending);
    Desk d;
    d.open();
    d.fill(u"ALFA"_s, u"Consulenza"_s, u"1"_s);
    d.setTime(QTime(9, 0));
    d.button("cmdInizio")->click();
    QVERIFY(QFile::exists(journalFile(d.app)));

    // Another start of the program while the call runs offers nothing: the
    // call is still in the hands of its desk.
    std::unique_ptr<frmCorvan> main;
    startAgain(d.app, &main);
    QVERIFY(d.app.messages->shown.isEmpty());
    QVERIFY(QFile::exists(journalFile(d.app)));
    QVERIFY(d.isOpen());

    d.app.clock->advance(60);
    d.tick();
    // Save and cancel first stop the call. Cancel then asks because a start time is set, and the
    // Yes is queued for it beforehand.
    if (ending == "save"_L1) {
        d.button("Command1")->click();
        d.button("cmdFine")->click();
        QCOMPARE(d.calls().size(), 1);
    } else if (ending == "cancel"_L1) {
        d.button("Command1")->click();
        d.app.messages->answers.enqueue(MsgAnswer::Yes);
        d.button("cmdAnnulla")->click();
    } else {
        QVERIFY(d.w->close());
    }
    // Each of the three endings removes the journal, so the next start of the program finds
    // nothing to offer.
    QVERIFY(!d.isOpen());
    QVERIFY(!QFile::exists(journalFile(d.app)));
    d.app.messages->clear();
    startAgain(d.app, &main);
    QVERIFY(d.app.messages->shown.isEmpty());
}

// A whole program killed in the middle of a call: this test process runs
// itself again, the child times a call in this test's folder and is killed
// (no destructor runs, its lock stays behind with a dead owner).
void TestHotLine::killedProgramLeavesTheCall()
{
    Desk d;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment tells the child which folder to work in and which ledger to use. Without the
    // folder variable, crashingDesk returns at once.
    env.insert(u"CORVAN_TEST_CRASH_DIR"_s, d.app.dir());
    env.insert(u"CORVAN_TEST_CRASH_LEDGER"_s, d.app.ctx().NomeDatabase());
    child.setProcessEnvironment(env);
    // Given a test function name as its argument, a Qt Test binary runs only that function, so the
    // child runs crashingDesk alone.
    child.start(QCoreApplication::applicationFilePath(), { u"crashingDesk"_s });
    QVERIFY(child.waitForFinished(30000));
    // SIGKILL ends the child abnormally, which QProcess reports as a crash exit. The journal and
    // its lock file are both left in the folder.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFile::exists(journalFile(d.app)));
    QVERIFY(QFile::exists(journalFile(d.app) + u".lock"_s));

    d.app.messages->answers.enqueue(MsgAnswer::Yes);
    // The offer comes from the child's call: VERDI, started at 10:00:10 and shown as 10:00, ticked
    // seven minutes later to end at 10:07 with two tokens.
    d.app.clock->current = QDateTime(kToday, QTime(11, 30)); // the program started again
    std::unique_ptr<frmCorvan> main;
    startAgain(d.app, &main);
    QCOMPARE(d.app.messages->shown.size(), 1);
    QCOMPARE(d.app.messages->last().text,
        d.app.ctx().Testo(540).arg(u"VERDI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:07"_s));
    d.w = WindowRegistry::of(d.app.ctx()).find<frmHotLine>(u"frmHotLine"_s);
    QVERIFY(d.w);
    QCOMPARE(d.descriptionBox()->toPlainText(), QStringLiteral("Interrotta"));
    QCOMPARE(d.edit("txtGettoni")->text(), QStringLiteral("2"));
    // The reopened call charges nothing until the operator saves it.
    QVERIFY(d.calls().isEmpty());
}

// The child of killedProgramLeavesTheCall (does nothing when run on its own).
void TestHotLine::crashingDesk()
{
    // In a normal run of the whole suite the variable is empty, and this slot ends without
    // checking anything.
    const QString dir = qEnvironmentVariable("CORVAN_TEST_CRASH_DIR");
    if (dir.isEmpty())
        return;
    TestApp app;
    // The child works in the parent's folder and uses the parent's ledger, so its journal lands
    // where the parent's restart looks for it.
    QVERIFY(QDir::setCurrent(dir));
    app.ctx().setDirectoryIniziale(dir); // a program started there
    app.ctx().setNomeDatabase(qEnvironmentVariable("CORVAN_TEST_CRASH_LEDGER"));
    // The call starts at 10:00:10. Seven minutes on, one tick sets the end to 10:07 and the tokens
    // to two, and that state is written to the journal before the kill.
    app.clock->current = QDateTime(kToday, QTime(10, 0, 10));
    frmHotLine w(app.ctx());
    w.show();
    w.findChild<QLineEdit *>(u"txtCliente"_s)->setText(u"VERDI"_s);
    w.findChild<QPlainTextEdit *>(u"txtDescrizione"_s)->setPlainText(u"Interrotta"_s);
    w.findChild<QPushButton *>(u"cmdInizio"_s)->click();
    app.clock->advance(7 * 60);
    w.Timer1_Timer();
    // SIGKILL cannot be caught, so no destructor runs: not the window's and not TestApp's. The
    // journal and its lock stay behind with a dead owner.
    std::raise(SIGKILL);
}
