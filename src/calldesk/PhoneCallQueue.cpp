// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/PhoneCallQueue.h"

void PhoneCallQueue::incoming(const QString &id, const QString &number, const QDateTime &at)
{
    // A repeated report of a call already held is ignored, so `arrived` is not emitted twice.
    for (const PhoneCall &c : std::as_const(m_calls))
        if (c.id == id)
            return;
    // Only a call neither at the desk nor established can be dropped to make room. If all 20 are
    // at the desk or established, the new call is not kept at all.
    if (m_calls.size() >= kMaxCalls) {
        // A flood of calls: the oldest waiting one not answered makes room.
        for (qsizetype i = 0; i < m_calls.size(); ++i)
            if (!m_calls.at(i).atDesk && !m_calls.at(i).established) {
                m_calls.removeAt(i);
                break;
            }
        if (m_calls.size() >= kMaxCalls)
            return;
    }
    PhoneCall c;
    c.id = id;
    c.number = number;
    c.rang = at;
    m_calls.append(c);
    emit arrived();
}

void PhoneCallQueue::established(const QString &id, const QDateTime &at)
{
    for (PhoneCall &c : m_calls)
        if (c.id == id && !c.established && !c.closed) {
            c.established = at;
            emit changed(id);
            return;
        }
}

void PhoneCallQueue::closed(const QString &id, const QDateTime &at, bool answered)
{
    // Whether the call was answered is read from the queue's own state, not from this flag.
    Q_UNUSED(answered);
    for (qsizetype i = 0; i < m_calls.size(); ++i) {
        PhoneCall &c = m_calls[i];
        if (c.id != id || c.closed)
            continue;
        // A call that never reached the desk and was never established is removed. Any other keeps
        // its end time until release().
        if (!c.atDesk && !c.established)
            m_calls.removeAt(i); // rang and went while the desk was busy
        else
            c.closed = at;
        emit changed(id);
        return;
    }
}

std::optional<PhoneCall> PhoneCallQueue::takeNext()
{
    // Marks the first call not yet at the desk and returns a copy, which already has atDesk set.
    // The call stays in the queue until release().
    for (PhoneCall &c : m_calls)
        if (!c.atDesk) {
            c.atDesk = true;
            return c;
        }
    return std::nullopt;
}

void PhoneCallQueue::release(const QString &id)
{
    for (qsizetype i = 0; i < m_calls.size(); ++i)
        if (m_calls.at(i).id == id) {
            m_calls.removeAt(i);
            return;
        }
}

std::optional<PhoneCall> PhoneCallQueue::call(const QString &id) const
{
    for (const PhoneCall &c : m_calls)
        if (c.id == id)
            return c;
    return std::nullopt;
}

QList<PhoneCall> PhoneCallQueue::waiting() const
{
    QList<PhoneCall> w;
    // Includes waiting calls that were established or closed on the headset, so the operator can
    // still record them.
    for (const PhoneCall &c : m_calls)
        if (!c.atDesk)
            w.append(c);
    return w;
}

bool PhoneCallQueue::hasWaiting() const
{
    for (const PhoneCall &c : m_calls)
        if (!c.atDesk)
            return true;
    return false;
}
