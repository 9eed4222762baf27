// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone/BaresipLink.h"

#include "core/PhoneSettings.h"
#include "phone/BaresipMessage.h"

#include <QRegularExpression>
#include <QTcpSocket>

// The retry timer only makes a new attempt; the connect timeout gives up on an attempt still not
// connected after 5 s and schedules the next one.
BaresipLink::BaresipLink(Clock &clock, QString address, QString countryCode, QObject *parent) :
      PhoneLink(clock, std::move(countryCode), parent), m_address(std::move(address))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BaresipLink::connectNow);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(kConnectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
            m_socket->abort();
        scheduleRetry();
    });
}

// Signals are cut before the abort so no slot of this half-destroyed object runs; the socket is a
// child and goes with it.
BaresipLink::~BaresipLink()
{
    m_running = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// A second start while running does nothing; the first attempt follows at once, with the pause
// back at 1 s.
void BaresipLink::start()
{
    if (m_running)
        return;
    m_running = true;
    m_pauseMs = kFirstPauseMs;
    setState(State::Down);
    connectNow();
}

void BaresipLink::stop()
{
    // m_running goes false first so no handler still to come starts a new attempt; the socket is
    // cut off before the abort, so the abort does not come back into onDisconnected, and is
    // deleted later rather than at once.
    m_running = false;
    m_retry.stop();
    m_connectTimeout.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    forgetCalls();
    setState(State::Off);
}

void BaresipLink::connectNow()
{
    if (!m_running)
        return;
    // An address that does not parse leaves the link Down with nothing scheduled: no further
    // attempt comes until a stop and a new start.
    const std::optional<PhoneSettings::HostPort> hp = PhoneSettings::parseAddress(m_address);
    if (!hp) {
        note(QStringLiteral("not connecting: %1 is not an address").arg(m_address.left(80)));
        setState(State::Down);
        return;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    // A half-read netstring of the old connection must not run into the new stream.
    m_decoder.reset();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &BaresipLink::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &BaresipLink::onDisconnected);
    // An error on an established connection is left to the disconnected signal; one while
    // connecting counts as a failed attempt.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
            onDisconnected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &BaresipLink::onReadyRead);
    m_connectTimeout.start();
    m_socket->connectToHost(hp->host, hp->port);
}

void BaresipLink::onConnected()
{
    // A success puts the pause back to 1 s; listcalls goes out only when calls are followed,
    // tagged so that handle() passes its answer to resync().
    m_connectTimeout.stop();
    m_pauseMs = kFirstPauseMs;
    note(QStringLiteral("connected to %1").arg(m_address));
    setState(State::Up);
    if (!tracked().isEmpty())
        sendCommand(QStringLiteral("listcalls"), QString(), QLatin1String(kResyncToken));
}

void BaresipLink::onDisconnected()
{
    // A retry already waiting means this loss was counted, e.g. an error and then disconnected
    // from the same socket.
    if (!m_running || m_retry.isActive())
        return;
    m_connectTimeout.stop();
    // m_lostAt moves only when a working connection went, not when an attempt failed.
    if (state() == State::Up) {
        note(QStringLiteral("connection to %1 lost").arg(m_address));
        m_lostAt = now();
    }
    setState(State::Down);
    scheduleRetry();
}

// The pause doubles after each use, capped: 1, 2, 4, 8, 16, then 30 s, as twice 16 s passes
// kMaxPauseMs.
void BaresipLink::scheduleRetry()
{
    if (!m_running || m_retry.isActive())
        return;
    m_retry.start(m_pauseMs);
    m_pauseMs = qMin(m_pauseMs * 2, kMaxPauseMs);
}

void BaresipLink::onReadyRead()
{
    if (!m_socket)
        return;
    // At most what a few messages take per turn of the event loop; the rest
    // waits for the next turn, so a flood never freezes the windows.
    receive(m_socket->read(NetstringDecoder::kMaxLength));
    if (m_socket && m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &BaresipLink::onReadyRead);
}

void BaresipLink::receive(const QByteArray &bytes)
{
    // Messages complete before a framing fault are still handled; only then does the fault drop
    // the link.
    const QList<QByteArray> messages = m_decoder.feed(bytes);
    for (const QByteArray &m : messages)
        handle(m);
    if (m_decoder.error() != NetstringDecoder::Error::None) {
        note(NetstringDecoder::errorText(m_decoder.error()) + QStringLiteral(": link reset"));
        m_decoder.reset();
        // Calls found gone once the link is back are closed at this moment.
        m_lostAt = now();
        // Without a socket, as when the tests feed bytes, only the decoder is reset.
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
            m_socket = nullptr;
            setState(State::Down);
            // Made again at once: the fault was the stream's, not the address's.
            m_pauseMs = kFirstPauseMs;
            scheduleRetry();
        }
    }
}

void BaresipLink::handle(const QByteArray &message)
{
    const BaresipMessage m = BaresipMessage::parse(message);
    switch (m.kind) {
    case BaresipMessage::Kind::Invalid:
    case BaresipMessage::Kind::Unknown:
        note(QStringLiteral("dropped: %1: %2")
                 .arg(m.problem, QString::fromUtf8(message.left(80)).simplified()));
        break;
    case BaresipMessage::Kind::Ignored:
        break;
    case BaresipMessage::Kind::Incoming:
        deliverIncoming(m.callId, m.peerUri);
        break;
    case BaresipMessage::Kind::Established:
        deliverEstablished(m.callId);
        break;
    case BaresipMessage::Kind::Closed:
        deliverClosed(m.callId);
        break;
    case BaresipMessage::Kind::Response:
        // The resync answer is applied here and still emitted like any other response.
        if (m.token == QLatin1String(kResyncToken))
            resync(m.data);
        emit response(m.token, m.ok, m.data);
        break;
    }
}

void BaresipLink::sendCommand(const QString &name, const QString &params, const QString &token)
{
    // A command given while not connected is dropped without notice.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(NetstringDecoder::encode(BaresipMessage::command(name, params, token)));
}

// Each line with h:mm:ss, a state and a peer becomes an entry, e.g. 0:01:07 gives 67 seconds;
// other lines are skipped. Each tracked call takes the first unused entry with its peer, so two
// calls to one peer need two lines.
void BaresipLink::resync(const QString &list)
{
    // "> [line 1]  0:01:07  ESTABLISHED   sip:+390212345678@127.0.0.1:5080"
    static const QRegularExpression line(
        QStringLiteral(R"((\d{1,4}):(\d\d):(\d\d)\s+([A-Z_]+)\s+(\S{1,256})\s*$)"));
    struct Listed {
        QString peer;
        bool established;
        qint64 seconds;
        bool used = false;
    };
    QList<Listed> listed;
    for (const QString &text : list.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            listed.append({ m.captured(5), m.captured(4) == QLatin1String("ESTABLISHED"),
                m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60
                    + m.captured(3).toLongLong() });
    }
    for (const Tracked &call : tracked()) {
        Listed *found = nullptr;
        for (Listed &l : listed)
            if (!l.used && l.peer == call.peer) {
                found = &l;
                break;
            }
        if (!found) {
            note(QStringLiteral("call %1 ended while the link was away").arg(call.id.left(80)));
            // Not listed: closed at the moment the connection went.
            deliverClosed(call.id, m_lostAt);
        } else {
            found->used = true;
            // A call already established, or one listed but not established, is left as it is.
            if (found->established && !call.established) {
                note(QStringLiteral("call %1 answered while the link was away")
                         .arg(call.id.left(80)));
                // The start is now minus the running length: 67 s listed puts it 67 s ago.
                deliverEstablished(call.id, now().addSecs(-found->seconds));
            }
        }
    }
}

// baresip 1.0's "accept" and "hangup" act on its current call.
void BaresipLink::answer(const QString &) { sendCommand(QStringLiteral("accept")); }

void BaresipLink::hangUp(const QString &) { sendCommand(QStringLiteral("hangup")); }

// The probe is a child of context and goes with it. A bad address reports on the next turn of the
// event loop, so done never runs inside run itself.
void BaresipProbe::run(const QString &address, int timeoutMs, QObject *context,
    std::function<void(bool, const QString &)> done)
{
    auto *probe = new BaresipProbe(context);
    probe->m_done = std::move(done);
    const std::optional<PhoneSettings::HostPort> hp = PhoneSettings::parseAddress(address);
    if (!hp) {
        QTimer::singleShot(0, probe, [probe] { probe->finish(false, QString()); });
        return;
    }
    probe->m_socket = new QTcpSocket(probe);
    QTcpSocket *s = probe->m_socket;
    connect(s, &QTcpSocket::connected, probe, [probe, s] {
        s->write(NetstringDecoder::encode(BaresipMessage::command(
            QStringLiteral("reginfo"), QString(), QStringLiteral("probe"))));
    });
    connect(s, &QTcpSocket::readyRead, probe, [probe, s] {
        for (const QByteArray &m : probe->m_decoder.feed(s->read(NetstringDecoder::kMaxLength))) {
            const BaresipMessage r = BaresipMessage::parse(m);
            // The first response of any token ends the probe with its trimmed text.
            if (r.kind == BaresipMessage::Kind::Response) {
                probe->finish(true, r.data.trimmed());
                return;
            }
        }
        if (probe->m_decoder.error() != NetstringDecoder::Error::None)
            probe->finish(false, NetstringDecoder::errorText(probe->m_decoder.error()));
    });
    connect(s, &QTcpSocket::errorOccurred, probe,
        [probe, s](QAbstractSocket::SocketError) { probe->finish(false, s->errorString()); });
    // The time limit always runs; whichever of answer, error or time limit comes first reports,
    // since finish acts once.
    QTimer::singleShot(timeoutMs, probe, [probe] { probe->finish(false, QString()); });
    s->connectToHost(hp->host, hp->port);
}

void BaresipProbe::finish(bool ok, const QString &text)
{
    // Later answers, errors or the timer find m_finished set and do nothing; the probe is deleted
    // later because finish runs from inside its socket's or timer's signals.
    if (m_finished)
        return;
    m_finished = true;
    if (m_socket)
        m_socket->abort();
    if (m_done)
        m_done(ok, text);
    deleteLater();
}
