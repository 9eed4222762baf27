// SPDX-License-Identifier: GPL-3.0-or-later
// softphone-call: real calls placed through a running pair of baresip
// softphones (scripts/softphone-pair.sh starts one): the caller's control
// port dials the desk's softphone, whose control port (--address) the
// program's link reads. Each call is timed from the softphone's incoming-call
// event, as the link has read it, to the call desk showing the customer, the
// name and the balance; the slowest of --calls calls is printed. The busiest
// customer of the ledger is given the caller's number (--number) for the run:
// on a copy of a file, and taken away again on a server. The desk is closed
// after each call, so each call opens it anew.
#include "BenchOps.h"

#include "TestFixture.h"
#include "calldesk/frmHotLine.h"
#include "core/PhoneNumber.h"
#include "core/PhoneSettings.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "phone/BaresipLink.h"
#include "phone/Netstring.h"
#include "shell/PhoneDesk.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTcpSocket>
#include <cstdio>

namespace {

class RealClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void send(QTcpSocket &s, const char *command, const QString &params = {})
{
    QJsonObject o;
    o.insert(QStringLiteral("command"), QLatin1String(command));
    if (!params.isEmpty())
        o.insert(QStringLiteral("params"), params);
    s.write(NetstringDecoder::encode(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    s.flush();
}

} // namespace

// Long: the steps of the measurement in the order they run, each timed where
// it happens.
static int softphoneCall(const BenchArgs &a)
{
    const QString address = a.option(QStringLiteral("--address"), QStringLiteral("127.0.0.1:4444"));
    const QString callerAddress
        = a.option(QStringLiteral("--caller"), QStringLiteral("127.0.0.1:4445"));
    const QString dial
        = a.option(QStringLiteral("--dial"), QStringLiteral("sip:desk@127.0.0.1:5060"));
    const QString number = a.option(QStringLiteral("--number"), QStringLiteral("+390212345678"));
    const int calls = a.option(QStringLiteral("--calls"), QStringLiteral("10")).toInt();
    const auto callerPort = PhoneSettings::parseAddress(callerAddress);
    const std::optional<QString> normalized = PhoneNumber::normalize(number, QStringLiteral("39"));
    if (!callerPort || !PhoneSettings::parseAddress(address) || !normalized || calls < 1) {
        std::fprintf(stderr, "bad --address, --caller, --number or --calls\n");
        return 2;
    }

    TestApp app;
    const bool server = Database::isServerName(a.database);
    const QString copy = workingLedger(a.database, app.dir());
    if (copy.isEmpty())
        return 1;
    app.ctx().setNomeDatabase(copy);
    QString code;
    QList<CustomerPhones::Number> before;
    {
        auto db = app.open();
        Statement q = db->select(QStringLiteral(
            "SELECT RifCliente FROM History GROUP BY RifCliente ORDER BY count(*) DESC LIMIT 1"));
        if (!q.next()) {
            std::fprintf(stderr, "the ledger has no movements\n");
            return 1;
        }
        code = q.value(0).toString();
        before = CustomerPhones::numbersOf(*db, code);
        QString error;
        if (!CustomerPhones::setNumbers(*db, code,
                before + QList { CustomerPhones::Number { number, *normalized } }, &error)) {
            std::fprintf(
                stderr, "cannot give %s a number: %s\n", qPrintable(code), qPrintable(error));
            return 1;
        }
    }
    PhoneSettings settings;
    settings.address = address;
    settings.write(app.ctx().settings());

    // The program is running: its windows' fonts and styles are loaded (a
    // call desk made and dropped once, as the main window would have).
    delete new frmHotLine(app.ctx());

    RealClock clock;
    QElapsedTimer sinceEvent;
    PhoneDesk::setLinkFactory([&](AppContext &, const PhoneSettings &s) {
        auto link = std::make_unique<BaresipLink>(clock, s.address, s.countryCode);
        // Connected before the program's own handling: the event as read.
        QObject::connect(
            link.get(), &PhoneLink::incomingCall, link.get(), [&] { sinceEvent.start(); });
        return link;
    });
    AppContext &ctx = app.ctx();
    PhoneDesk phone(ctx, [&ctx] {
        return qobject_cast<frmHotLine *>(WindowRegistry::of(ctx).open(QStringLiteral("frmHotLine"),
            WindowRegistry::Mode::Modeless, [&ctx] { return new frmHotLine(ctx); }));
    });
    phone.restart();
    auto desk
        = [&ctx] { return WindowRegistry::of(ctx).find<frmHotLine>(QStringLiteral("frmHotLine")); };
    QList<double> samples;
    bool shown = false;
    // After the program's handling of the same event: the desk as it now shows.
    QObject::connect(phone.link(), &PhoneLink::incomingCall, &phone, [&] {
        frmHotLine *d = desk();
        const double ms = sinceEvent.nsecsElapsed() / 1e6;
        shown = d && d->findChild<QLineEdit *>(QStringLiteral("txtCliente"))->text() == code
            && !d->findChild<QLabel *>(QStringLiteral("lblTotale"))->text().isEmpty()
            && !d->findChild<QLabel *>(QStringLiteral("lblDecodifica"))->text().isEmpty();
        samples << ms;
    });
    int status = 0;
    if (!waitFor([&] { return phone.link()->state() == PhoneLink::State::Up; }, 10000)) {
        std::fprintf(stderr, "no softphone answers at %s\n", qPrintable(address));
        status = 1;
    }
    QTcpSocket caller;
    if (status == 0) {
        caller.connectToHost(callerPort->host, callerPort->port);
        if (!caller.waitForConnected(3000)) {
            std::fprintf(stderr, "no caller softphone at %s\n", qPrintable(callerAddress));
            status = 1;
        }
    }
    for (int i = 0; status == 0 && i < calls; ++i) {
        const qsizetype had = samples.size();
        send(caller, "dial", dial);
        if (!waitFor([&] { return samples.size() > had; }, 10000)) {
            std::fprintf(stderr, "call %d did not reach the desk\n", i + 1);
            status = 1;
            break;
        }
        if (!shown) {
            std::fprintf(stderr, "call %d: the desk did not show %s\n", i + 1, qPrintable(code));
            status = 1;
            break;
        }
        send(caller, "hangup");
        waitFor([&] { return desk() && desk()->phoneCallId().isEmpty(); }, 10000);
        if (frmHotLine *d = desk())
            d->close();
        waitFor([&] { return !desk(); }, 2000);
        waitFor([] { return false; }, 300); // the caller's call is over
    }
    if (status == 0) {
        std::sort(samples.begin(), samples.end());
        std::printf("softphone-call: %d calls, median %.1f ms, slowest %.1f ms (event to customer "
                    "and balance shown)\n",
            calls, samples.at(samples.size() / 2), samples.last());
        report("softphone-call-slowest", samples.last());
    }
    if (server) {
        auto db = app.open();
        CustomerPhones::setNumbers(*db, code, before);
    }
    PhoneDesk::setLinkFactory({});
    return status;
}

CORVAN_BENCH_OP("softphone-call",
    "softphone-call FILE|URI [--address HOST:PORT] [--caller HOST:PORT] [--dial SIP-URI] "
    "[--number N] [--calls N]",
    softphoneCall);
