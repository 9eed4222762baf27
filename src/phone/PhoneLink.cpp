// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone/PhoneLink.h"

#include "core/PhoneNumber.h"
#include "core/Seams.h"

namespace {
// A caller's text in the log: never more than a line's worth.
QString clipped(const QString &text) { return text.left(80); }
} // namespace

PhoneLink::PhoneLink(Clock &clock, QString countryCode, QObject *parent) :
      QObject(parent), m_clock(clock), m_countryCode(std::move(countryCode))
{ }

PhoneLink::~PhoneLink() = default;

QDateTime PhoneLink::now() const { return m_clock.now(); }

void PhoneLink::note(const QString &line) { m_log.add(now(), line); }

void PhoneLink::setState(State state)
{
    // A repeated state emits nothing, so listeners see only real transitions.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void PhoneLink::forgetCalls()
{
    // Both containers are cleared together, since each id in m_order has an entry in m_calls and
    // each entry has its id there.
    m_calls.clear();
    m_order.clear();
}

void PhoneLink::deliverIncoming(const QString &callId, const QString &peer)
{
    if (m_calls.contains(callId)) {
        note(QStringLiteral("dropped: call %1 came in twice").arg(clipped(callId)));
        return;
    }
    // The call is followed only when normalize yields a number; the raw peer text is kept for
    // tracked(), and the normalized number goes out with the signal.
    const std::optional<QString> number = PhoneNumber::normalize(peer, m_countryCode);
    if (!number) {
        // The peer shown is clipped to 80 characters, so its full length is added when it was
        // longer.
        note(QStringLiteral("dropped: call %1 from %2%3, not a telephone number")
                 .arg(clipped(callId), clipped(peer),
                     peer.size() > 80 ? QStringLiteral("... (%1 characters)").arg(peer.size())
                                      : QString()));
        return;
    }
    m_calls.insert(callId, Call { Stage::Ringing, peer });
    m_order.append(callId);
    // Past kMaxCalls the oldest is forgotten: the 33rd ringing call drops the first, and later
    // established or closed events for that first call are logged as never having come in.
    while (m_order.size() > kMaxCalls)
        m_calls.remove(m_order.takeFirst());
    // incomingCall carries the link's own time; only established and closed can take a time from
    // the telephone.
    emit incomingCall(callId, *number, now());
}

void PhoneLink::deliverEstablished(const QString &callId, const QDateTime &at)
{
    const auto it = m_calls.find(callId);
    if (it == m_calls.end()) {
        note(QStringLiteral("dropped: call %1 established but never came in").arg(clipped(callId)));
        return;
    }
    if (it.value().stage == Stage::Established) {
        note(QStringLiteral("dropped: call %1 established twice").arg(clipped(callId)));
        return;
    }
    it.value().stage = Stage::Established;
    emit callEstablished(callId, at.isValid() ? at : now());
}

void PhoneLink::deliverClosed(const QString &callId, const QDateTime &at)
{
    const auto it = m_calls.find(callId);
    if (it == m_calls.end()) {
        note(QStringLiteral("dropped: call %1 closed but not open").arg(clipped(callId)));
        return;
    }
    // answered is read before the entry is erased; a call closed while still ringing reports
    // false.
    const bool answered = it.value().stage == Stage::Established;
    m_calls.erase(it);
    m_order.removeOne(callId);
    emit callClosed(callId, at.isValid() ? at : now(), answered);
}

QList<PhoneLink::Tracked> PhoneLink::tracked() const
{
    QList<Tracked> calls;
    // m_order supplies the oldest-first order, which the QHash cannot give.
    for (const QString &id : m_order) {
        const Call c = m_calls.value(id);
        calls.append({ id, c.peer, c.stage == Stage::Established });
    }
    return calls;
}
