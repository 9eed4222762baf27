// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link to baresip's control port (module ctrl_tcp): a TCP connection to
// the address set for the desk, netstrings carrying JSON both ways (see
// Netstring.h, BaresipMessage.h). The link only connects; it listens to
// nothing. When the connection cannot be made or is lost, it tries again by
// itself after a pause that grows (1 s, 2 s, 4 s ... kMaxPauseMs) and starts
// again from the shortest once connected. When the framing is lost the
// connection is dropped and made anew: nothing read after such a fault can be
// trusted to be in step.
//
// baresip's control port takes one client at a time: another program that
// connects to it (to answer, say) takes it over, and the link, reconnecting,
// takes it back. What happened meanwhile is read back from baresip's list of
// calls ("listcalls"): a call followed that is now established gets the
// start baresip reports (its running length), one that is gone is closed at
// the moment the connection went (a softphone that stopped ended its calls then).

#include "phone/Netstring.h"
#include "phone/PhoneLink.h"

#include <QAbstractSocket>
#include <QTimer>

class QTcpSocket;

class BaresipLink : public PhoneLink {
    Q_OBJECT
public:
    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kMaxPauseMs = 30000;
    static constexpr int kConnectTimeoutMs = 5000;

    BaresipLink(Clock &clock, QString address, QString countryCode, QObject *parent = nullptr);
    ~BaresipLink() override;

    QString address() const override { return m_address; }
    void start() override;
    void stop() override;
    void answer(const QString &callId) override;
    void hangUp(const QString &callId) override;
    // Sends a command of baresip's (menu module): {"command":name,"params":...}.
    void sendCommand(
        const QString &name, const QString &params = QString(), const QString &token = QString());

    // The pause before the next attempt (for the tests).
    int nextPauseMs() const { return m_pauseMs; }
    // Takes bytes as if they came from the socket (the tests and the fuzzing).
    void receive(const QByteArray &bytes);
    static constexpr auto kResyncToken = "corvan-listcalls";

signals:
    // baresip's answer to a command.
    void response(const QString &token, bool ok, const QString &data);

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void scheduleRetry();
    void onReadyRead();
    void handle(const QByteArray &message);
    // Puts the calls followed right from baresip's "listcalls" text.
    void resync(const QString &list);

    QString m_address;
    QTcpSocket *m_socket = nullptr;
    QTimer m_retry;
    QTimer m_connectTimeout;
    NetstringDecoder m_decoder;
    int m_pauseMs = kFirstPauseMs;
    QDateTime m_lostAt; // when the connection last went
    bool m_running = false;
};

// One look at the control port of a softphone: connects, asks for its
// registrations and reports the answer, or why there was none, within
// `timeoutMs`. Deletes itself after reporting.
class BaresipProbe : public QObject {
    Q_OBJECT
public:
    static void run(const QString &address, int timeoutMs, QObject *context,
        std::function<void(bool ok, const QString &text)> done);

private:
    BaresipProbe(QObject *parent) : QObject(parent) { }
    void finish(bool ok, const QString &text);
    std::function<void(bool, const QString &)> m_done;
    QTcpSocket *m_socket = nullptr;
    NetstringDecoder m_decoder;
    bool m_finished = false;
};
