// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desk's link to its telephone: what a softphone or a switchboard tells
// the program about the calls that reach this desk. An implementation (see
// BaresipLink) reads its own wire and hands each call's events to the
// protected deliver*() functions, which keep them in order and normalize the
// caller's number; what comes out as signals is always one call's sound
// sequence: incoming, then at most once established, then closed.
//
// Events out of order (a call established or closed that never came in,
// established twice, anything after closed) and numbers that are not numbers
// are dropped, each with one line in the log.

#include "phone/PhoneLog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Clock;

class PhoneLink : public QObject {
    Q_OBJECT
public:
    enum class State { Off, Down, Up };
    // The calls followed at once; the oldest is forgotten past this.
    static constexpr int kMaxCalls = 32;

    PhoneLink(Clock &clock, QString countryCode, QObject *parent = nullptr);
    ~PhoneLink() override;

    State state() const { return m_state; }
    PhoneLog &log() { return m_log; }
    // The text of the address or the switchboard the link talks to.
    virtual QString address() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Answers or ends the call `callId` (as a headset button would).
    virtual void answer(const QString &callId) = 0;
    virtual void hangUp(const QString &callId) = 0;

signals:
    void stateChanged(PhoneLink::State state);
    // A call rings: `number` is the caller's normalized number (PhoneNumber).
    void incomingCall(const QString &callId, const QString &number, const QDateTime &at);
    void callEstablished(const QString &callId, const QDateTime &at);
    // The call ended; `answered` says whether it was established before.
    void callClosed(const QString &callId, const QDateTime &at, bool answered);

protected:
    void setState(State state);
    void deliverIncoming(const QString &callId, const QString &peer);
    // `at`: when the telephone says it happened (invalid: now).
    void deliverEstablished(const QString &callId, const QDateTime &at = {});
    void deliverClosed(const QString &callId, const QDateTime &at = {});
    // The calls followed, oldest first (to put them right after the link was away).
    struct Tracked {
        QString id;
        QString peer;
        bool established = false;
    };
    QList<Tracked> tracked() const;
    // A new connection: calls of the old one are no longer followed.
    void forgetCalls();
    void note(const QString &line);
    QDateTime now() const;

private:
    enum class Stage { Ringing, Established };
    struct Call {
        Stage stage = Stage::Ringing;
        QString peer;
    };
    Clock &m_clock;
    QString m_countryCode;
    State m_state = State::Off;
    PhoneLog m_log;
    QHash<QString, Call> m_calls;
    QList<QString> m_order; // the calls followed, oldest first
};
