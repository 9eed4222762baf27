// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One message of baresip's control port (module ctrl_tcp), read from its JSON.
//
// Events: {"event":true, "type":"CALL_INCOMING", "class":"call",
//          "direction":"incoming", "peeruri":"sip:+39...@host", "id":"...", ...}
// The desk uses the types CALL_INCOMING, CALL_ESTABLISHED and CALL_CLOSED of
// calls whose "direction" is "incoming", with their "id" and "peeruri"; the
// other types baresip sends are known and passed over.
// Responses to a command: {"response":true, "ok":true, "data":"...", "token":"..."}.

#include <QByteArray>
#include <QString>

struct BaresipMessage {
    enum class Kind {
        Invalid, // not JSON, not an object, fields of the wrong kind
        Unknown, // an object that is neither an event nor a response, or an event of an unknown
                 // type
        Ignored, // a known event the desk has no use for
        Incoming,
        Established,
        Closed,
        Response,
    };
    Kind kind = Kind::Invalid;
    QString type; // the event's type
    QString callId; // "id"
    QString peerUri; // "peeruri"
    bool ok = false; // a response's "ok"
    QString data; // a response's "data"
    QString token; // a response's "token"
    QString problem; // why Invalid or Unknown

    // The longest id and peer URI taken; a longer one makes the message Invalid.
    static constexpr int kMaxFieldLength = 256;

    static BaresipMessage parse(const QByteArray &json);
    // A command as a netstring's text: {"command":"accept","token":"..."}.
    static QByteArray command(const QString &name, const QString &params, const QString &token);
};
