// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone/BaresipMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// The event types baresip 1.x sends that the desk passes over.
const QSet<QString> &ignoredTypes()
{
    // Built once, on the first call, and shared by every parse after it; the language runs a local
    // static's initialization on one thread only.
    static const QSet<QString> types = [] {
        QSet<QString> s;
        for (const char *t : { "REGISTERING", "REGISTER_OK", "REGISTER_FAIL", "UNREGISTERING",
                 "FALLBACK_OK", "FALLBACK_FAIL", "MWI_NOTIFY", "CREATE", "SHUTDOWN", "EXIT",
                 "CALL_OUTGOING", "CALL_RINGING", "CALL_PROGRESS", "CALL_ANSWERED",
                 "CALL_LOCAL_SDP", "CALL_REMOTE_SDP", "CALL_RTPESTAB", "CALL_RTCP", "CALL_MENC",
                 "CALL_TRANSFER", "CALL_TRANSFER_FAILED", "CALL_DTMF_START", "CALL_DTMF_END",
                 "CALL_HOLD", "CALL_RESUME", "VU_TX", "VU_RX", "AUDIO_ERROR", "MODULE",
                 "END_OF_FILE", "CUSTOM", "SIPSESS_CONN", "CALL_REDIRECT" })
            s.insert(QLatin1String(t));
        return s;
    }();
    return types;
}

// Every failed check in parse ends here: the message is Invalid, problem holds a short reason, and
// every other field keeps its default.
BaresipMessage invalid(const QString &problem)
{
    BaresipMessage m;
    m.kind = BaresipMessage::Kind::Invalid;
    m.problem = problem;
    return m;
}

// A text field: absent is empty; a field of another kind, or too long, is not taken.
bool text(const QJsonObject &o, const char *name, QString *out)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) {
        out->clear();
        return true;
    }
    if (!v.isString())
        return false;
    *out = v.toString();
    // The text is stored even when it is too long, but the false return makes parse refuse the
    // whole message, so the caller never sees it.
    return out->size() <= BaresipMessage::kMaxFieldLength;
}

} // namespace

BaresipMessage BaresipMessage::parse(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return invalid(QStringLiteral("not JSON: ") + error.errorString());
    if (!doc.isObject())
        return invalid(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    BaresipMessage m;
    // A message whose "response" is true is read as a response even when it also says "event"; a
    // missing or non-boolean "response" counts as false.
    if (o.value(QLatin1String("response")).toBool(false)) {
        const QJsonValue data = o.value(QLatin1String("data"));
        if (!data.isUndefined() && !data.isNull() && !data.isString())
            return invalid(QStringLiteral("a response whose data is not a text"));
        // An absent or null data becomes empty; a longer one is cut to 4096 characters rather than
        // refused, unlike the token.
        m.data = data.toString().left(4096);
        if (!text(o, "token", &m.token))
            return invalid(QStringLiteral("a response with a bad token"));
        // ok is false unless the field is the boolean true.
        m.ok = o.value(QLatin1String("ok")).toBool(false);
        m.kind = Kind::Response;
        return m;
    }
    if (!o.value(QLatin1String("event")).toBool(false)) {
        m.kind = Kind::Unknown;
        m.problem = QStringLiteral("neither an event nor a response");
        return m;
    }
    const QJsonValue type = o.value(QLatin1String("type"));
    // A type longer than 64 characters counts as missing, so no longer text reaches the problem
    // texts built below.
    if (!type.isString() || type.toString().size() > 64)
        return invalid(QStringLiteral("an event without a type"));
    m.type = type.toString();
    QString direction;
    if (!text(o, "id", &m.callId) || !text(o, "peeruri", &m.peerUri)
        || !text(o, "direction", &direction))
        return invalid(
            QStringLiteral("an event %1 with a bad id, peeruri or direction").arg(m.type));
    if (m.type == QLatin1String("CALL_INCOMING"))
        m.kind = Kind::Incoming;
    else if (m.type == QLatin1String("CALL_ESTABLISHED"))
        m.kind = Kind::Established;
    else if (m.type == QLatin1String("CALL_CLOSED"))
        m.kind = Kind::Closed;
    else if (ignoredTypes().contains(m.type))
        m.kind = Kind::Ignored;
    else {
        // An unrecognized type returns before the direction and id checks, so an outgoing event of
        // unknown type still comes out Unknown, with its type and fields filled.
        m.kind = Kind::Unknown;
        m.problem = QStringLiteral("an unknown event");
        return m;
    }
    // The calls the desk places itself are not customers calling.
    if (m.kind != Kind::Ignored && direction == QLatin1String("outgoing"))
        m.kind = Kind::Ignored;
    // This check comes after the outgoing downgrade: an outgoing CALL_INCOMING without an id is
    // Ignored, while an incoming one without an id is Invalid.
    if (m.kind != Kind::Ignored && m.callId.isEmpty())
        return invalid(QStringLiteral("an event %1 without a call id").arg(m.type));
    return m;
}

QByteArray BaresipMessage::command(const QString &name, const QString &params, const QString &token)
{
    QJsonObject o;
    o.insert(QLatin1String("command"), name);
    // Empty params or token are left out: command("accept", "", "t1") gives
    // {"command":"accept","token":"t1"}. The compact form has no line break and is ready for the
    // caller to frame.
    if (!params.isEmpty())
        o.insert(QLatin1String("params"), params);
    if (!token.isEmpty())
        o.insert(QLatin1String("token"), token);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
