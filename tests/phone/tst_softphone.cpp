// SPDX-License-Identifier: GPL-3.0-or-later
// Real calls between two baresip softphones on the loopback: a caller and
// the desk's softphone, whose control port (ctrl_tcp) the program's link
// reads. The whole suite runs in a network namespace of its own (unshare -n,
// with only the loopback up), so every packet stays on 127.0.0.1 and the
// ports are the suite's alone. Audio comes from baresip's tone source and
// goes nowhere (no sound card). Every wait is bounded; a softphone that does
// not start fails the test with its log.
#include "TestFixture.h"
#include "calldesk/CallTimeText.h"
#include "calldesk/TokenRule.h"
#include "calldesk/frmHotLine.h"
#include "core/PhoneSettings.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "phone/BaresipLink.h"
#include "phone/Netstring.h"
#include "shell/PhoneDesk.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kDeskSip = 5060;
constexpr quint16 kDeskControl = 4444;
// The caller's own ports; its control port is used only by Handset, to dial and hang up from the
// test.
constexpr quint16 kCallerSip = 5080;
constexpr quint16 kCallerControl = 4445;
// The caller's SIP user. ROSSI's number is stored in init as digits with no plus sign, and the
// tests expect the desk to show ROSSI for this caller and to show this text in its call labels.
const char kCaller[] = "+390212345678";

// main sets this before re-running the suite under `unshare -n`. Its presence is how init knows it
// is inside the private namespace; without it, every test is skipped.
const char *const kNamespaceVariable = "CORVAN_SOFTPHONE_NETNS";

// The link stamps events with this clock, so the established and closed times are wall-clock times
// that the tests can compare with `QDateTime::currentDateTime()`.
class RealClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// One baresip, its configuration in a folder of its own.
struct Softphone {
    // Writes three files. config: SIP on the loopback at `sip`, sound out to nil, a 440 Hz tone as
    // the source, and ctrl_tcp on `control`. accounts: one account for `user`. contacts: empty.
    Softphone(const QString &dir, const QString &user, quint16 sip, quint16 control) :
          m_dir(dir), m_control(control)
    {
        // The folder must exist before writeFile puts the three files into it.
        QDir().mkpath(dir);
        writeFile(dir + QStringLiteral("/config"),
            QStringLiteral("poll_method epoll\n"
                           "sip_listen 127.0.0.1:%1\n"
                           "audio_player aubridge,nil\n"
                           "audio_source ausine,440\n"
                           "audio_alert aubridge,nil\n"
                           "module_path /usr/lib/baresip/modules\n"
                           "module account.so\nmodule opus.so\nmodule ausine.so\n"
                           "module aubridge.so\nmodule menu.so\nmodule ctrl_tcp.so\n"
                           "ctrl_tcp_listen 127.0.0.1:%2\n")
                .arg(sip)
                .arg(control)
                .toUtf8());
        writeFile(dir + QStringLiteral("/accounts"),
            QStringLiteral("<sip:%1@127.0.0.1:%2>;regint=0\n").arg(user).arg(sip).toUtf8());
        writeFile(dir + QStringLiteral("/contacts"), QByteArray());
    }
    // Stopping here means a failed test still frees both ports before the next test's init starts
    // new softphones on the same numbers.
    ~Softphone() { stop(); }

    // Starts it and waits (bounded) until its control port answers.
    QString start()
    {
        // A fresh QProcess on each start lets a softphone be stopped and started again, as
        // softphoneRestartedMidCall does.
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Both channels append to one log, so after a restart the log still holds the first run
        // for failure().
        m_process->setStandardOutputFile(m_dir + QStringLiteral("/log"), QIODevice::Append);
        m_process->start(QStringLiteral("baresip"), { QStringLiteral("-f"), m_dir });
        // Five seconds to spawn. Failing that, the error string is returned rather than the log,
        // which may not exist yet.
        if (!m_process->waitForStarted(5000))
            return QStringLiteral("baresip did not start: ") + m_process->errorString();
        // The poll is bounded at 100 tries of up to 100 ms to connect plus 50 ms of waiting, about
        // 15 s in all. It stops early if baresip has already exited; either way the log is
        // returned.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_control);
            // The probe socket closes when it leaves scope, so it does not keep holding the
            // control port once the link needs it.
            if (probe.waitForConnected(100))
                return {};
            if (m_process->state() == QProcess::NotRunning)
                break;
            QTest::qWait(50);
        }
        return QStringLiteral("baresip's control port did not open; its log:\n") + log();
    }
    // Kill ends baresip at once, with no orderly hangup. The reset makes a second stop a no-op and
    // lets start run again.
    void stop()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(3000);
        m_process.reset();
    }
    QString log() const { return QString::fromUtf8(readFile(m_dir + QStringLiteral("/log"))); }

    QString m_dir;
    quint16 m_control;
    std::unique_ptr<QProcess> m_process;
};

// The caller's buttons: commands over its own control port.
struct Handset {
    // The connect result is not checked here. If the connect failed, send's waitForBytesWritten
    // fails, and the test's QVERIFY on send reports it.
    explicit Handset(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(3000);
    }
    // Builds `{"command":…,"params":…}` in compact JSON, leaving params out when empty, and frames
    // it as a netstring for ctrl_tcp. It returns once the bytes are written and does not wait for
    // baresip's reply.
    bool send(const char *command, const QString &params = {})
    {
        QJsonObject o;
        o.insert(QStringLiteral("command"), QLatin1String(command));
        if (!params.isEmpty())
            o.insert(QStringLiteral("params"), params);
        socket.write(NetstringDecoder::encode(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return socket.waitForBytesWritten(3000);
    }
    QTcpSocket socket;
};

// Filled by the link's callEstablished and callClosed handlers connected in init, and cleared at
// each init.
struct Times {
    QDateTime established, closed;
};

} // namespace

class TestSoftphone : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aRealCallReachesTheDesk();
    void softphoneRestartedMidCall();
    void answeredByAnotherProgram();

private:
    // Null until a call has opened the hotline window, so waits check `desk()` before using it.
    frmHotLine *desk() const
    {
        return WindowRegistry::of(m_app->ctx()).find<frmHotLine>(QStringLiteral("frmHotLine"));
    }
    // Tries a label first, then a line box, so one helper reads both kinds of control by object
    // name.
    QString text(const char *name) const
    {
        if (auto *l = desk()->findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        return desk()->findChild<QLineEdit *>(QLatin1String(name))->text();
    }
    // Appends both softphones' logs and the link's log to a failure message. The link part is
    // empty when there is no PhoneDesk or link yet.
    QString failure(const QString &what) const
    {
        return what + QStringLiteral("\n--- desk's softphone:\n") + m_desk->log()
            + QStringLiteral("\n--- caller:\n") + m_caller->log()
            + QStringLiteral("\n--- link log:\n")
            + (m_phone && m_phone->link() ? m_phone->link()->log().lines().join(QLatin1Char('\n'))
                                          : QString());
    }

    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<Softphone> m_desk, m_caller;
    std::unique_ptr<PhoneDesk> m_phone;
    RealClock m_clock;
    Times m_times;
};

// Builds a fresh database, writes the link's address into the settings, starts both softphones,
// installs a link factory and waits for the link to be up, so each test starts with an idle,
// connected desk.
void TestSoftphone::init()
{
    // The skip reason is the one main put in CORVAN_SOFTPHONE_SKIP when no namespace could be
    // made; otherwise a default text is used.
    if (!qEnvironmentVariableIsSet(kNamespaceVariable))
        QSKIP(qPrintable(qEnvironmentVariable(
            "CORVAN_SOFTPHONE_SKIP", QStringLiteral("not in a network namespace of its own"))));
    // A missing baresip is a failure, not a skip, so a machine that can make namespaces cannot
    // pass the suite without the softphone.
    if (QStandardPaths::findExecutable(QStringLiteral("baresip")).isEmpty())
        QFAIL("baresip is not installed (scripts/install-deps.sh installs baresip-core)");
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    {
        // The braces end `rows` before the database is opened again below.
        const auto rows = m_app->rows();
        m_app->addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        m_app->addCustomer(u"BIANCHI"_s, u"Bianchi Impianti"_s);
        // 10 tokens in and none out: the desk's lblTotale is expected to read "10".
        m_app->addMovement(u"ROSSI"_s, u"2026-01-10"_s, 10, 0);
    }
    auto db = m_app->open();
    // ROSSI gets the caller's number, as display text and as digits.
    QVERIFY(CustomerPhones::setNumbers(*db, QStringLiteral("ROSSI"),
        { { QStringLiteral("02 1234 5678"), QStringLiteral("390212345678") } }));
    // The handle is released before the desk window opens the database itself.
    db.reset();
    PhoneSettings s;
    s.address = QStringLiteral("127.0.0.1:%1").arg(kDeskControl);
    s.write(m_app->ctx().settings());

    m_desk = std::make_unique<Softphone>(
        m_app->path(QStringLiteral("desk")), QStringLiteral("desk"), kDeskSip, kDeskControl);
    m_caller = std::make_unique<Softphone>(
        m_app->path(QStringLiteral("caller")), QLatin1String(kCaller), kCallerSip, kCallerControl);
    const QString deskStart = m_desk->start();
    QVERIFY2(deskStart.isEmpty(), qPrintable(deskStart));
    const QString callerStart = m_caller->start();
    QVERIFY2(callerStart.isEmpty(), qPrintable(callerStart));

    // The link stamps the softphone's events with the real time.
    PhoneDesk::setLinkFactory([this](AppContext &, const PhoneSettings &settings) {
        return std::make_unique<BaresipLink>(m_clock, settings.address, settings.countryCode);
    });
    AppContext &ctx = m_app->ctx();
    // Opens the hotline window through the registry, or returns it if it is already open. It
    // captures ctx by reference, which is valid because cleanup resets m_phone before m_app.
    m_phone = std::make_unique<PhoneDesk>(ctx, [&ctx] {
        return qobject_cast<frmHotLine *>(WindowRegistry::of(ctx).open(QStringLiteral("frmHotLine"),
            WindowRegistry::Mode::Modeless, [&ctx] { return new frmHotLine(ctx); }));
    });
    // `link()` exists only after restart, so the signal connections follow it.
    m_phone->restart();
    m_times = {};
    connect(m_phone->link(), &PhoneLink::callEstablished, this,
        [this](const QString &, const QDateTime &at) { m_times.established = at; });
    connect(m_phone->link(), &PhoneLink::callClosed, this,
        [this](const QString &, const QDateTime &at, bool) { m_times.closed = at; });
    // The body starts only once the link is Up, so a dial is never sent before the desk can hear
    // of it.
    QTRY_VERIFY2_WITH_TIMEOUT(m_phone->link()->state() == PhoneLink::State::Up,
        qPrintable(failure(QStringLiteral("the link did not connect"))), 5000);
}

// Teardown runs in dependency order: windows, then the PhoneDesk and its factory, then both
// softphones (killed), and last the app that owns the context the others hold.
void TestSoftphone::cleanup()
{
    // m_app is null when init skipped or failed before creating it.
    if (m_app)
        WindowRegistry::of(m_app->ctx()).closeAll();
    m_phone.reset();
    PhoneDesk::setLinkFactory({});
    m_caller.reset();
    m_desk.reset();
    m_app.reset();
}

void TestSoftphone::aRealCallReachesTheDesk()
{
    Handset caller(kCallerControl);
    QVERIFY(caller.send("dial", QStringLiteral("sip:desk@127.0.0.1:%1").arg(kDeskSip)));
    QTRY_VERIFY2_WITH_TIMEOUT(desk() && desk()->isVisible(),
        qPrintable(failure(QStringLiteral("no call reached the desk"))), 10000);
    // The customer code is filled in after the call is matched to ROSSI, which may come just after
    // the window shows.
    QTRY_COMPARE_WITH_TIMEOUT(text("txtCliente"), QStringLiteral("ROSSI"), 2000);
    QCOMPARE(text("lblDecodifica"), QStringLiteral("Rossi Mario Srl"));
    QCOMPARE(text("lblTotale"), QStringLiteral("10"));
    QVERIFY(text("lblPhoneCall").contains(QLatin1String(kCaller)));
    // Ready means ringing and not yet answered.
    QCOMPARE(desk()->callState(), frmHotLine::CallState::Ready);

    // The operator answers from the desk: the softphone is told to (ctrl_tcp "accept").
    auto *answer = desk()->findChild<QPushButton *>(QStringLiteral("cmdPhoneAnswer"));
    QVERIFY(answer && answer->isVisible());
    // The operator answers from the desk.
    answer->click();
    QTRY_VERIFY2_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Timing,
        qPrintable(failure(QStringLiteral("the call was not answered"))), 10000);
    QVERIFY(m_times.established.isValid());
    const QLocale &regional = m_app->ctx().regional();
    QCOMPARE(text("txtDalle"), CallTimeText::hourMinute(m_times.established.time(), regional));

    // Three seconds gives the two-second check below a second of slack.
    QTest::qWait(3000); // they talk
    QVERIFY(caller.send("hangup"));
    QTRY_VERIFY2_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Stopped,
        qPrintable(failure(QStringLiteral("the end of the call did not reach the desk"))), 10000);
    QVERIFY(m_times.closed.isValid());
    // A call of two seconds or more ties the closed stamp to the real hangup, not to the answer.
    QVERIFY(m_times.established.secsTo(m_times.closed) >= 2);
    const QString end = CallTimeText::hourMinute(m_times.closed.time(), regional);
    QCOMPARE(text("txtAlle"), end);
    // Tokens are computed from the hh:mm texts shown, so the stored value matches what the
    // operator saw.
    QCOMPARE(text("txtGettoni"),
        QString::number(TokenRule::tokensBetween(text("txtDalle"), text("txtAlle"))));

    desk()
        ->findChild<QPlainTextEdit *>(QStringLiteral("txtDescrizione"))
        ->setPlainText(QStringLiteral("chiamata vera"));
    const QString start = text("txtDalle");
    const QString tokens = text("txtGettoni");
    // The QPointer goes null when cmdFine saves and the window is destroyed; that is the wait's
    // end condition.
    QPointer<frmHotLine> saved = desk();
    desk()->findChild<QPushButton *>(QStringLiteral("cmdFine"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!saved, 3000);
    auto db = m_app->open();
    Statement q = db->select(QStringLiteral("SELECT RifCliente, Dalle, Alle, TokenMinus, Tipo "
                                            "FROM History WHERE Descrizione = 'chiamata vera'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ROSSI"));
    // Only the hh:mm part is compared, since the stored time may carry seconds.
    QCOMPARE(q.value(1).toString().left(5), start);
    QCOMPARE(q.value(2).toString().left(5), end);
    QCOMPARE(q.value(3).toString(), tokens);
    QCOMPARE(q.value(4).toString(), QStringLiteral("T"));
    // The call is stored exactly once.
    QVERIFY(!q.next());
}

void TestSoftphone::softphoneRestartedMidCall()
{
    Handset caller(kCallerControl);
    QVERIFY(caller.send("dial", QStringLiteral("sip:desk@127.0.0.1:%1").arg(kDeskSip)));
    QTRY_VERIFY2_WITH_TIMEOUT(desk() && !desk()->phoneCallId().isEmpty(),
        qPrintable(failure(QStringLiteral("no call reached the desk"))), 10000);
    // Answered through the link directly, skipping the desk's button.
    m_phone->link()->answer(desk()->phoneCallId());
    QTRY_VERIFY2_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Timing,
        qPrintable(failure(QStringLiteral("the call was not answered"))), 10000);
    const QString start = text("txtDalle");

    // The softphone goes away mid-call: the link is down and tries again
    // with a growing pause; the call at the desk is not touched meanwhile.
    const QDateTime gone = QDateTime::currentDateTime();
    // baresip is killed with the call still up.
    m_desk->stop();
    // The desk keeps the call as it was while the link is down.
    QTRY_VERIFY_WITH_TIMEOUT(m_phone->link()->state() == PhoneLink::State::Down, 5000);
    QCOMPARE(text("txtCliente"), QStringLiteral("ROSSI"));
    QCOMPARE(text("txtDalle"), start);
    // A pause of at least four times the first one shows the link has failed several attempts
    // before the softphone comes back.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BaresipLink *>(m_phone->link())->nextPauseMs()
            >= 4 * BaresipLink::kFirstPauseMs,
        8000);

    // Back again: the link reconnects by itself and learns from the new
    // softphone that the call is gone: it ended when the softphone went.
    const QString restarted = m_desk->start();
    QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
    // Fifteen seconds, because the pause has grown by now.
    QTRY_VERIFY2_WITH_TIMEOUT(m_phone->link()->state() == PhoneLink::State::Up,
        qPrintable(failure(QStringLiteral("the link did not reconnect"))), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Stopped, 5000);
    // The close is dated when the softphone went away, within 2 s, and not when the link learned
    // of it.
    QVERIFY(qAbs(gone.secsTo(m_times.closed)) <= 2);
    QCOMPARE(
        text("txtAlle"), CallTimeText::hourMinute(m_times.closed.time(), m_app->ctx().regional()));
    QCOMPARE(text("txtDalle"), start);

    // A new call through the restarted softphone is shown waiting: the
    // stopped call, not yet saved, is not overwritten.
    QVERIFY(caller.send("hangup"));
    QTest::qWait(500);
    QVERIFY(caller.send("dial", QStringLiteral("sip:desk@127.0.0.1:%1").arg(kDeskSip)));
    QTRY_VERIFY2_WITH_TIMEOUT(text("lblPhoneWaiting").contains(QLatin1String(kCaller)),
        qPrintable(failure(QStringLiteral("the new call was not shown waiting"))), 10000);
    // The second call does not replace the stopped call's state or start time.
    QCOMPARE(desk()->callState(), frmHotLine::CallState::Stopped);
    QCOMPARE(text("txtDalle"), start);
    QVERIFY(caller.send("hangup"));
}

void TestSoftphone::answeredByAnotherProgram()
{
    Handset caller(kCallerControl);
    QVERIFY(caller.send("dial", QStringLiteral("sip:desk@127.0.0.1:%1").arg(kDeskSip)));
    QTRY_VERIFY2_WITH_TIMEOUT(desk() && !desk()->phoneCallId().isEmpty(),
        qPrintable(failure(QStringLiteral("no call reached the desk"))), 10000);
    // Another program on the softphone's control port (which takes one
    // client) answers: the link is pushed off, comes back and reads the call
    // list; the start is the one baresip reports.
    const QDateTime before = QDateTime::currentDateTime();
    {
        // Connecting here takes the control port from the link, and the accept comes from this
        // second client. Leaving the scope after 300 ms frees the port again.
        Handset headset(kDeskControl);
        QVERIFY(headset.send("accept"));
        QTest::qWait(300);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Timing,
        qPrintable(failure(QStringLiteral("the answer did not reach the desk"))), 10000);
    QVERIFY(m_times.established.isValid());
    // The start is baresip's own answer time, within 2 s of just before the accept.
    QVERIFY(qAbs(before.secsTo(m_times.established)) <= 2);
    // The call lasts a moment before the caller hangs up.
    QTest::qWait(1500);
    QVERIFY(caller.send("hangup"));
    QTRY_VERIFY2_WITH_TIMEOUT(desk()->callState() == frmHotLine::CallState::Stopped,
        qPrintable(failure(QStringLiteral("the end of the call did not reach the desk"))), 10000);
    QCOMPARE(
        text("txtAlle"), CallTimeText::hourMinute(m_times.closed.time(), m_app->ctx().regional()));
}

// The suite moves itself into a network namespace of its own before Qt starts.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kNamespaceVariable)) {
        const int probe = system("unshare -n true >/dev/null 2>&1");
        if (probe == 0) {
            qputenv(kNamespaceVariable, "1");
            std::vector<char *> args;
            static char unshare[] = "unshare", net[] = "-n", sh[] = "sh", dashc[] = "-c";
            static char script[]
                = "ip link set lo up && ip route add default dev lo && exec \"$0\" \"$@\"";
            args.insert(args.end(), { unshare, net, sh, dashc, script });
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("unshare", args.data());
            qunsetenv(kNamespaceVariable);
        }
        qputenv("CORVAN_SOFTPHONE_SKIP",
            "this machine does not let the suite make a network namespace (unshare -n)");
    }
    QApplication app(argc, argv);
    TestSoftphone t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_softphone.moc"
