// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telephone calls that reached this desk and are not yet dealt with, in
// the order they came in. The call desk takes one at a time (the oldest); the
// others wait, with their times kept as the telephone reported them, until the
// desk is free again. A call that ends without being answered while it waits
// is forgotten; one that was answered (on the headset, while the desk was busy
// with another) waits with its start and end for the operator to record.
// Nothing here writes to the ledger.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct PhoneCall {
    QString id;
    QString number; // normalized (core/PhoneNumber.h)
    QDateTime rang;
    std::optional<QDateTime> established;
    std::optional<QDateTime> closed;
    bool atDesk = false;
};

class PhoneCallQueue : public QObject {
    Q_OBJECT
public:
    // Waiting calls kept at most; the oldest unanswered one goes first past this.
    static constexpr int kMaxCalls = 20;

    using QObject::QObject;

    void incoming(const QString &id, const QString &number, const QDateTime &at);
    void established(const QString &id, const QDateTime &at);
    void closed(const QString &id, const QDateTime &at, bool answered);

    // The oldest waiting call, now the desk's; nullopt when none waits.
    std::optional<PhoneCall> takeNext();
    // The desk is done with the call `id` (saved, abandoned or missed).
    void release(const QString &id);
    std::optional<PhoneCall> call(const QString &id) const;
    // The calls not at the desk, oldest first.
    QList<PhoneCall> waiting() const;
    bool hasWaiting() const;
    // The operator answers the call `id` from the desk.
    void answer(const QString &id) { emit answerRequested(id); }

signals:
    void arrived();
    // A call's times changed (established or closed), or a waiting call went.
    void changed(const QString &id);
    void answerRequested(const QString &id);

private:
    QList<PhoneCall> m_calls;
};
