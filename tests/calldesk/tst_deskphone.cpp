// SPDX-License-Identifier: GPL-3.0-or-later
// The call desk driven by the telephone: a link played by the test (the same
// ordering and normalizing base as the real one) reports calls; the main
// window, the call desk, the code lookup and the customers' numbers are the
// real windows, read as the operator reads them.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "calldesk/CallJournal.h"
#include "calldesk/frmHotLine.h"
#include "core/PhoneSettings.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "phone/PhoneLink.h"
#include "records/CustomerPhonesBox.h"
#include "records/frmClienti.h"
#include "shell/PhoneDesk.h"
#include "shell/PhoneLinkWindow.h"
#include "shell/frmCorvan.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The only day of these tests: setTime pairs it with a time of day, so every event and every saved
// call falls on this date.
const QDate kToday(2026, 12, 13);

// A phone link the test plays by hand: start and stop only move its state, answer and hangUp do
// nothing, and ring, establish, end and drop hand events to the base class just as a real link
// would report them.
class FakeLink : public PhoneLink {
public:
    // The settings are kept so that address() reports what the link was built with;
    // linkWindowChecksAndTests reads it to tell that a new link replaced the old one.
    FakeLink(Clock &clock, const PhoneSettings &s) : PhoneLink(clock, s.countryCode), m_settings(s)
    { }
    QString address() const override { return m_settings.address; }
    void start() override { setState(State::Up); }
    void stop() override { setState(State::Off); }
    void answer(const QString &) override { }
    void hangUp(const QString &) override { }
    // The peer goes in as the switchboard sends it ("sip:…", "tel:…" or a bare typed number) and
    // is left to the base class to normalize.
    void ring(const QString &id, const QString &peer) { deliverIncoming(id, peer); }
    void establish(const QString &id) { deliverEstablished(id); }
    void end(const QString &id) { deliverClosed(id); }
    // Down is what the main window shows as Testo(781) in linkStateInTheMainWindow.
    void drop() { setState(State::Down); }
    PhoneSettings m_settings;
};

// A ledger of three customers with phone numbers, a main window whose phone desk builds a FakeLink
// through the factory, and a clock at 10:00 on kToday.
struct World {
    explicit World(qint16 language = 0) : app(QLocale(QLocale::Italian, QLocale::Italy), language)
    {
        app.createDatabase();
        {
            const auto rows = app.rows();
            app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
            app.addCustomer(u"ALFA"_s, u"Alfa & C."_s);
            app.addCustomer(u"VERDI"_s, u"Verdi S.p.A."_s);
            // ROSSI gets 10 in and 3 out, so the desk shows a balance of 7; VERDI only 2 out, so
            // -2. The two "T" rows are also the two calls savedCalls counts before any test saves
            // one.
            app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 10, 0);
            app.addMovement(u"ROSSI"_s, u"2026-02-10"_s, 0, 3, u"T"_s);
            app.addMovement(u"VERDI"_s, u"2026-02-10"_s, 0, 2, u"T"_s);
        }
        auto db = app.open();
        QString error;
        // Each number is stored as typed and in the form calls are matched by: ROSSI's "02 1234
        // 5678" is found under "390212345678".
        QVERIFY2(
            CustomerPhones::setNumbers(*db, QStringLiteral("ROSSI"),
                { { QStringLiteral("02 1234 5678"), QStringLiteral("390212345678") } }, &error),
            qPrintable(error));
        // A switchboard two customers share.
        for (const char *code : { "ALFA", "VERDI" })
            QVERIFY(CustomerPhones::setNumbers(*db, QLatin1String(code),
                { { QStringLiteral("+39 06 5555 0000"), QStringLiteral("390655550000") } },
                &error));
        // The lambda records each link it makes, so link always points at the newest one; it
        // captures this World, which is why the destructor clears the factory.
        PhoneDesk::setLinkFactory([this](AppContext &ctx, const PhoneSettings &s) {
            auto l = std::make_unique<FakeLink>(ctx.clock(), s);
            link = l.get();
            return l;
        });
        // Held through a QPointer, so the destructor deletes the window only while it still
        // exists.
        main = new frmCorvan(app.ctx());
        main->ImpostaTesti();
        // From here the factory has run, so link is set and the tests can drive it.
        main->phoneDesk()->restart();
        // Set after the restart, so every event the tests send is stamped from 10:00:00 on.
        setTime(QTime(10, 0, 0));
    }
    ~World()
    {
        // The window goes first, then the factory is emptied so no later test can call a lambda
        // that captures a World already gone.
        delete main.data();
        PhoneDesk::setLinkFactory({});
    }
    void setTime(const QTime &t) { app.clock->current = QDateTime(kToday, t); }
    frmHotLine *desk() const
    {
        // ctx() is not const, hence the cast; the result is null while no desk is open.
        return WindowRegistry::of(const_cast<TestApp &>(app).ctx())
            .find<frmHotLine>(QStringLiteral("frmHotLine"));
    }
    template<class T> T *child(const char *name) const
    {
        frmHotLine *d = desk();
        T *c = d ? d->findChild<T *>(QLatin1String(name)) : nullptr;
        // A missing control aborts the whole run at once rather than let a test dereference null.
        if (!c)
            qFatal("no desk or no control %s", name);
        return c;
    }
    QString text(const char *name) const
    {
        // A label of that name wins, otherwise the line edit is read, so one call serves both
        // lblTotale and txtCliente.
        if (auto *l = desk()->findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        return child<QLineEdit>(name)->text();
    }
    int savedCalls()
    {
        auto db = app.open();
        // Only calls, type 'T', are counted; -1 means the query returned no row at all.
        Statement q = db->select(QStringLiteral("SELECT COUNT(*) FROM History WHERE Tipo = 'T'"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    TestApp app;
    QPointer<frmCorvan> main;
    FakeLink *link = nullptr;
};

} // namespace

class TestDeskPhone : public QObject {
    Q_OBJECT
private slots:
    void numbersTableFollowsTheCustomer();
    void linkStateInTheMainWindow();
    void answeredCallIsTimedAndSavedOnlyWithFine_data();
    void answeredCallIsTimedAndSavedOnlyWithFine();
    void severalCustomersShareTheNumber();
    void unknownNumberOpensTheLookup();
    void secondCallWaitsAndComesNext();
    void missedCallLeavesNothing();
    void journalCoversTheCallFromItsFirstEvent();
    void customersWindowEditsTheNumbers();
    void linkWindowChecksAndTests();
};

// The phone-number table kept in step with the customers table through a code change and a
// deletion.
void TestDeskPhone::numbersTableFollowsTheCustomer()
{
    World w;
    auto db = w.app.open();
    bool ok = false;
    auto owners = CustomerPhones::findByNumber(*db, QStringLiteral("390655550000"), &ok);
    QVERIFY(ok);
    // The shared switchboard has both owners, ALFA first and then VERDI;
    // severalCustomersShareTheNumber clicks the second row on this order.
    QCOMPARE(owners.size(), 2);
    QCOMPARE(owners.at(0).code, QStringLiteral("ALFA"));
    QCOMPARE(owners.at(1).name, QStringLiteral("Verdi S.p.A."));
    // A code changed takes its numbers along; a customer deleted takes them away.
    w.app.exec(QStringLiteral("UPDATE Customers SET Codice = 'ROSSI2' WHERE Codice = 'ROSSI'"));
    // The form without an ok flag, for when only the owners matter.
    owners = CustomerPhones::findByNumber(*db, QStringLiteral("390212345678"));
    QCOMPARE(owners.size(), 1);
    QCOMPARE(owners.at(0).code, QStringLiteral("ROSSI2"));
    w.app.exec(QStringLiteral("DELETE FROM Customers WHERE Codice = 'ALFA'"));
    // Deleting ALFA leaves VERDI as the only owner of the shared number.
    QCOMPARE(CustomerPhones::findByNumber(*db, QStringLiteral("390655550000")).size(), 1);
    const auto numbers = CustomerPhones::numbersOf(*db, QStringLiteral("ROSSI2"));
    QCOMPARE(numbers.size(), 1);
    QCOMPARE(numbers.at(0).typed, QStringLiteral("02 1234 5678"));
    // A number nobody has, and a ledger made before the table.
    QVERIFY(CustomerPhones::findByNumber(*db, QStringLiteral("391")).isEmpty());
}

void TestDeskPhone::linkStateInTheMainWindow()
{
    World w;
    auto *state = w.main->findChild<QLabel *>(QStringLiteral("lblPhoneState"));
    QVERIFY(state);
    // While the link is Up the label shows Testo(780).
    QCOMPARE(state->text(), w.app.ctx().Testo(780));
    w.link->drop();
    QCOMPARE(state->text(), w.app.ctx().Testo(781));
    QVERIFY(w.main->findChild<QAction *>(QStringLiteral("mnuPhoneLink")));
}

void TestDeskPhone::answeredCallIsTimedAndSavedOnlyWithFine_data()
{
    // The same ROSSI number written in three ways a switchboard may send it; all three must find
    // ROSSI.
    QTest::addColumn<QString>("peer");
    QTest::newRow("international") << QStringLiteral("sip:+390212345678@127.0.0.1:5080");
    QTest::newRow("national, user=phone") << QStringLiteral("sip:0212345678@pbx;user=phone");
    QTest::newRow("tel") << QStringLiteral("tel:+39-02-1234-5678");
}

void TestDeskPhone::answeredCallIsTimedAndSavedOnlyWithFine()
{
    QFETCH(QString, peer);
    World w;
    QVERIFY(!w.desk());
    w.link->ring(QStringLiteral("c1"), peer);
    QVERIFY(w.desk());
    QVERIFY(w.desk()->isVisible());
    QCOMPARE(w.text("txtCliente"), QStringLiteral("ROSSI"));
    QCOMPARE(w.text("lblDecodifica"), QStringLiteral("Rossi Mario Srl"));
    // 10 in minus 3 out.
    QCOMPARE(w.text("lblTotale"), QStringLiteral("7"));
    QVERIFY(w.text("lblPhoneCall").contains(QLatin1String("+390212345678")));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Ready);

    // Answered at 10:02:47: the desk shows 10:02, dropping the seconds.
    w.setTime(QTime(10, 2, 47));
    w.link->establish(QStringLiteral("c1"));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Timing);
    QCOMPARE(w.text("txtDalle"), QStringLiteral("10:02"));
    w.setTime(QTime(10, 5, 0));
    w.desk()->Timer1_Timer();
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:05"));

    w.setTime(QTime(10, 9, 12));
    w.link->end(QStringLiteral("c1"));
    // The far end hanging up stops the clock but saves nothing; only cmdFine charges the call.
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Stopped);
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:09"));
    QCOMPARE(w.text("txtGettoni"), QStringLiteral("2")); // 7 minutes: two started sixes
    // Later ticks and the clock moving on change nothing.
    w.setTime(QTime(10, 30, 0));
    w.desk()->Timer1_Timer();
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:09"));
    QCOMPARE(w.savedCalls(), 2); // the fixture's two: nothing charged yet

    w.child<QPlainTextEdit>("txtDescrizione")->setPlainText(QStringLiteral("stampante"));
    w.child<QLineEdit>("txtAutore")->setText(QStringLiteral("Anna"));
    QPointer<frmHotLine> desk = w.desk();
    w.child<QPushButton>("cmdFine")->click();
    // Fine closes the desk and deletes it, which turns the QPointer null.
    QTRY_VERIFY_WITH_TIMEOUT(!desk, 2000);
    QCOMPARE(w.savedCalls(), 3);
    auto db = w.app.open();
    Statement q = db->select(QStringLiteral(
        "SELECT RifCliente, Dalle, Alle, TokenMinus FROM History WHERE Descrizione = 'stampante'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ROSSI"));
    // Only hours and minutes are compared, as the archive keeps the times with their seconds.
    QCOMPARE(q.value(1).toString().left(5), QStringLiteral("10:02"));
    QCOMPARE(q.value(2).toString().left(5), QStringLiteral("10:09"));
    QCOMPARE(q.value(3).toInt(), 2);
}

// A number two customers share fills in no customer and asks the operator to pick one.
void TestDeskPhone::severalCustomersShareTheNumber()
{
    World w;
    w.link->ring(QStringLiteral("c1"), QStringLiteral("+39 06 5555 0000"));
    QVERIFY(w.desk());
    QCOMPARE(w.text("txtCliente"), QString());
    auto *list = w.child<QListWidget>("lstPhoneMatches");
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 2);
    QCOMPARE(w.text("lblPhoneMatch"), w.app.ctx().Testo(765));
    // Row 1 is VERDI, second in the order the lookup returns, and picking it brings in VERDI's -2
    // balance.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(w.text("txtCliente"), QStringLiteral("VERDI"));
    QCOMPARE(w.text("lblTotale"), QStringLiteral("-2"));
}

// A number no customer has (+41441234567) opens the modal code lookup with the number in its
// title, and the desk notes it too.
void TestDeskPhone::unknownNumberOpensTheLookup()
{
    World w;
    QString title;
    QVERIFY_MODAL(
        QStringLiteral("frmHelp"),
        [&] {
            w.link->ring(QStringLiteral("c1"), QStringLiteral("sip:+41441234567@pbx"));
            QTRY_VERIFY_WITH_TIMEOUT(w.desk() && w.desk()->isVisible(), 2000);
            QTest::qWait(200); // the lookup opens once the desk is on screen
        },
        [&](QWidget *lookup) {
            QTRY_VERIFY(lookup->windowTitle().contains(QLatin1String("+41441234567")));
            title = lookup->windowTitle();
            ModalDriver::closeModalWindows();
        });
    QVERIFY(w.text("lblPhoneMatch").contains(QLatin1String("+41441234567")));
    QVERIFY(!title.isEmpty());
}

// A second call answered while the first is timed waits beside it and takes over the desk only
// after the first is saved.
void TestDeskPhone::secondCallWaitsAndComesNext()
{
    World w;
    w.link->ring(QStringLiteral("c1"), QStringLiteral("sip:+390212345678@x"));
    w.link->establish(QStringLiteral("c1"));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Timing);
    w.setTime(QTime(10, 1, 0));
    w.link->ring(QStringLiteral("c2"), QStringLiteral("sip:+390655550000@x"));
    w.link->establish(QStringLiteral("c2")); // answered on the headset meanwhile
    // The running call is untouched; the new one is shown waiting.
    QCOMPARE(w.text("txtCliente"), QStringLiteral("ROSSI"));
    QCOMPARE(w.desk()->phoneCallId(), QStringLiteral("c1"));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Timing);
    QVERIFY(w.text("lblPhoneWaiting").contains(QLatin1String("+390655550000")));
    QVERIFY(w.text("lblPhoneWaiting").contains(QLatin1String("Alfa & C.")));
    w.setTime(QTime(10, 4, 0));
    // Ending c1 at 10:04 stops the running call; ending c2 at 10:08 does not touch what the desk
    // shows.
    w.link->end(QStringLiteral("c1"));
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:04"));
    w.setTime(QTime(10, 8, 0));
    w.link->end(QStringLiteral("c2"));
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:04"));
    w.child<QPlainTextEdit>("txtDescrizione")->setPlainText(QStringLiteral("primo"));
    QPointer<frmHotLine> first = w.desk();
    w.child<QPushButton>("cmdFine")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!first, 2000);
    // The desk comes back with the call that waited, its own times kept.
    QTRY_VERIFY_WITH_TIMEOUT(w.desk() && w.desk()->isVisible(), 2000);
    QCOMPARE(w.desk()->phoneCallId(), QStringLiteral("c2"));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Stopped);
    QCOMPARE(w.text("txtDalle"), QStringLiteral("10:01"));
    QCOMPARE(w.text("txtAlle"), QStringLiteral("10:08"));
    QCOMPARE(w.text("txtGettoni"), QStringLiteral("2"));
    QCOMPARE(w.savedCalls(), 3);
}

// Ringing and ending without an answer leaves the desk Ready with no call id, no start time and no
// journal, only the moment of the missed call.
void TestDeskPhone::missedCallLeavesNothing()
{
    World w;
    w.link->ring(QStringLiteral("c1"), QStringLiteral("sip:+390212345678@x"));
    w.setTime(QTime(10, 0, 30));
    w.link->end(QStringLiteral("c1"));
    QCOMPARE(w.desk()->callState(), frmHotLine::CallState::Ready);
    QCOMPARE(w.desk()->phoneCallId(), QString());
    QVERIFY(w.text("lblPhoneCall").contains(QLatin1String("10:00:30")));
    QCOMPARE(w.text("txtDalle"), QString());
    QVERIFY(!QFile::exists(CallJournal::journalPath(w.app.dir(), 0)));
}

// The journal is written on the first ring, before any answer, so a crash while ringing still
// leaves the call behind.
void TestDeskPhone::journalCoversTheCallFromItsFirstEvent()
{
    World w;
    w.link->ring(QStringLiteral("c1"), QStringLiteral("sip:+390212345678@x"));
    // Our own desk holds its journal; what it wrote is readable as a left one would be.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CallJournal::journalPath(w.app.dir(), 0)), 2000);
    const QByteArray bytes = readFile(CallJournal::journalPath(w.app.dir(), 0));
    QVERIFY2(bytes.contains("ROSSI"), bytes.constData());
}

// Numbers are edited from the customers window: a line with letters is refused and keeps the
// window open, and a blank line among the numbers is accepted.
void TestDeskPhone::customersWindowEditsTheNumbers()
{
    World w;
    auto *customers = new frmClienti(w.app.ctx());
    QPointer<frmClienti> guard(customers);
    customers->show();
    auto *box = customers->findChild<CustomerPhonesBox *>();
    QVERIFY(box);
    // The first record is ROSSI's.
    QTRY_COMPARE(box->lblNumbers->text(), QStringLiteral("02 1234 5678"));
    QVERIFY_MODAL(
        QStringLiteral("CustomerPhonesWindow"), [&] { box->cmdNumbers->click(); },
        [&](QWidget *win) {
            auto *edit = win->findChild<QPlainTextEdit *>(QStringLiteral("txtNumbers"));
            edit->setPlainText(QStringLiteral("02 1234 5678\n02-CALL-ME"));
            win->findChild<QPushButton *>(QStringLiteral("cmdConferma"))->click();
            // The refusal names the offending line, so the operator can see which one to correct.
            QVERIFY(w.app.messages->last().text.contains(QLatin1String("02-CALL-ME")));
            QVERIFY(win->isVisible());
            edit->setPlainText(QStringLiteral("02 1234 5678\n\n348 123 4567"));
            win->findChild<QPushButton *>(QStringLiteral("cmdConferma"))->click();
        });
    QVERIFY(box->lblNumbers->text().contains(QLatin1String("348 123 4567")));
    auto db = w.app.open();
    // The mobile typed as "348 123 4567" is found by its matching form "393481234567".
    QCOMPARE(CustomerPhones::findByNumber(*db, QStringLiteral("393481234567")).size(), 1);
    // Through the guard, so a window that already deleted itself is not deleted twice.
    delete guard.data();
}

// The link settings window: an address without a port is refused, a test against a closed port
// reports its failure, and what is confirmed is saved and makes a new link.
void TestDeskPhone::linkWindowChecksAndTests()
{
    World w;
    // A port nobody listens on: the test says there is no connection.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port was free a moment ago and is closed again, so the connection test finds nobody
    // there.
    const quint16 port = closed.serverPort();
    closed.close();
    QVERIFY_MODAL(
        QStringLiteral("PhoneLinkWindow"), [&] { w.main->mnuPhoneLink->trigger(); },
        [&](QWidget *win) {
            auto *link = qobject_cast<PhoneLinkWindow *>(win);
            link->txtAddress->setText(QStringLiteral("127.0.0.1"));
            link->cmdConferma->click();
            QCOMPARE(w.app.messages->last().text, w.app.ctx().Testo(778));
            link->txtAddress->setText(QStringLiteral("127.0.0.1:%1").arg(port));
            link->cmdTest->click();
            // The test button is enabled again only once the connection test has finished.
            QTRY_VERIFY_WITH_TIMEOUT(link->cmdTest->isEnabled(), 4000);
            // Only the part of Testo(776) before its first '%' is compared, as the rest is filled
            // in with details of the failure.
            QVERIFY2(link->lblTest->text().startsWith(
                         w.app.ctx().Testo(776).section(QLatin1Char('%'), 0, 0)),
                qPrintable(link->lblTest->text()));
            link->txtCountry->setText(QStringLiteral("41"));
            link->cmdConferma->click();
        });
    const PhoneSettings s = PhoneSettings::read(w.app.ctx().settings());
    QCOMPARE(s.address, QStringLiteral("127.0.0.1:%1").arg(port));
    QCOMPARE(s.countryCode, QStringLiteral("41"));
    QCOMPARE(w.link->address(), s.address); // the link was made anew
}

QTEST_MAIN(TestDeskPhone)
#include "tst_deskphone.moc"
