// SPDX-License-Identifier: GPL-3.0-or-later
// The telephone link's reading of its wire: numbers normalized, netstrings
// framed strictly, baresip's JSON events read, events out of order and hostile
// input dropped with one log line each, and thousands of random and mutated
// messages that never crash or stall the link.
#include "TestSeams.h"
#include "core/PhoneNumber.h"
#include "core/PhoneSettings.h"
#include "phone/BaresipLink.h"
#include "phone/BaresipMessage.h"
#include "phone/Netstring.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one baresip-style call event and wraps it in a netstring. The id and peer are spliced in
// without escaping, so they must hold no quotes or backslashes for the JSON to stay valid.
QByteArray frame(const char *type, const QByteArray &id, const QByteArray &peer = {},
    const char *direction = "incoming")
{
    // accountaor and class are fixed. The direction defaults to "incoming", so any other value
    // makes an event the link should ignore.
    QByteArray json = QByteArray("{\"event\":true,\"type\":\"") + type
        + "\",\"class\":\"call\",\"accountaor\":\"sip:desk@127.0.0.1:5060\",\"direction\":\""
        + direction + "\",\"id\":\"" + id + "\"";
    // With no peer the event carries neither peeruri nor param, like the ESTABLISHED and CLOSED
    // events built below.
    if (!peer.isEmpty())
        json += ",\"peeruri\":\"" + peer + "\",\"param\":\"" + peer + "\"";
    // The closing brace is added here, after the optional peer fields.
    return NetstringDecoder::encode(json + '}');
}

// A link with no socket: bytes go in through receive(), as if read.
struct Wire {
    // Tests that need a known "now" set this clock directly, so times derived from baresip's
    // reports can be checked exactly.
    MockClock clock;
    // The last argument is the desk's country code, so a national number such as 0212345678 is
    // read as 390212345678.
    BaresipLink link { clock, QStringLiteral("127.0.0.1:4444"), QStringLiteral("39") };
    QStringList events; // "in id number", "est id", "closed id answered"
    // Each connection turns one PhoneLink signal into a short string, so a test compares a whole
    // sequence with a single QCOMPARE. The link is the context object, so the lambdas go away with
    // it.
    Wire()
    {
        QObject::connect(&link, &PhoneLink::incomingCall, &link,
            [this](const QString &id, const QString &number, const QDateTime &) {
                events << QStringLiteral("in %1 %2").arg(id, number);
            });
        QObject::connect(&link, &PhoneLink::callEstablished, &link,
            [this](
                const QString &id, const QDateTime &) { events << QStringLiteral("est ") + id; });
        QObject::connect(&link, &PhoneLink::callClosed, &link,
            [this](const QString &id, const QDateTime &, bool answered) {
                events << QStringLiteral("closed %1 %2").arg(id).arg(answered);
            });
    }
    // log() is reached through a const_cast so that logged() itself can stay const; the result is
    // the number of lines the link has logged so far.
    qint64 logged() const { return const_cast<BaresipLink &>(link).log().count(); }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows that the slot of
// the same name then runs once per row.
class TestPhoneLink : public QObject {
    Q_OBJECT
private slots:
    void normalization_data();
    void normalization();
    void address_data();
    void address();
    void netstrings_data();
    void netstrings();
    void netstringsByteByByte();
    void messages_data();
    void messages();
    void aCallInOrder();
    void outOfOrder_data();
    void outOfOrder();
    void lostFramingResetsTheLink();
    void callsPutRightFromBaresipsList();
    void fuzz();
};

void TestPhoneLink::normalization_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString it = QStringLiteral("39");
    // An empty expected string means normalize() must refuse the text, since refusals are compared
    // as empty strings below.
    auto row = [](const char *name, const char *text, const QString &country, const char *exp) {
        QTest::newRow(name) << QString::fromUtf8(text) << country << QString::fromLatin1(exp);
    };
    // Separators are dropped and the national 0 is kept under code 39, so "02 1234 5678" becomes
    // 39 + 0212345678 = 390212345678.
    row("national, spaces", "02 1234 5678", it, "390212345678");
    row("national, mobile", "347-123.4567", it, "393471234567");
    row("plus", "+39 02 12345678", it, "390212345678");
    row("double zero", "0039 0212345678", it, "390212345678");
    row("brackets and slash", "(02) 1234/5678", it, "390212345678");
    row("abroad, plus", "+41 44 123 45 67", it, "41441234567");
    row("abroad, 00", "0041441234567", it, "41441234567");
    row("sip with plus", "sip:+390212345678@pbx", it, "390212345678");
    row("sip national, user=phone", "sip:0212345678@host;user=phone", it, "390212345678");
    row("sip with port", "sip:+390212345678@127.0.0.1:5080", it, "390212345678");
    row("sips, display name", "\"Rossi\" <sips:+390212345678@pbx.example;transport=tls>", it,
        "390212345678");
    row("tel with dashes", "tel:+39-02-1234-5678", it, "390212345678");
    row("tel with parameter", "tel:+390212345678;ext=12", it, "390212345678");
    row("scheme in capitals", "SIP:+390212345678@PBX", it, "390212345678");
    // Under 41 the leading trunk 0 is dropped: "044 123 45 67" gives 41 + 441234567 = 41441234567,
    // while under 378 the 0 stays, as the next row shows.
    row("swiss desk drops the trunk 0", "044 123 45 67", QStringLiteral("41"), "41441234567");
    row("san marino keeps its 0", "0549 123456", QStringLiteral("378"), "3780549123456");
    row("us desk", "(212) 555-0100", QStringLiteral("1"), "12125550100");
    // Fifteen digits are the most accepted; the sixteen-digit row below is refused.
    row("fifteen digits", "+123456789012345", it, "123456789012345");
    row("letters", "02 1234 ABCD", it, "");
    row("anonymous caller", "sip:anonymous@anonymous.invalid", it, "");
    row("star code", "*21#", it, "");
    row("plus in the middle", "02+1234567", it, "");
    row("two plus", "++390212345678", it, "");
    row("sixteen digits", "+1234567890123456", it, "");
    row("national too long", "0212345678901234", it, "");
    row("too short", "12", it, "");
    row("country code only", "+39", it, "");
    row("country code from 0", "+0212345678", it, "");
    row("empty", "", it, "");
    row("empty sip user", "sip:@pbx", it, "");
    row("bad desk country", "0212345678", QStringLiteral("039"), "");
    // A very long SIP user must be refused as a whole, not cut down to a valid length.
    QTest::newRow("five thousand digits")
        << QStringLiteral("sip:+") + QString(5000, QLatin1Char('7')) + QStringLiteral("@x") << it
        << QString();
    // Only ASCII digits count: other Unicode digit characters make the number refused.
    QTest::newRow("unicode digits")
        << QStringLiteral("\u0662\u0663\u0664\u0665\u0666") << it << QString();
}

void TestPhoneLink::normalization()
{
    QFETCH(QString, text);
    QFETCH(QString, country);
    QFETCH(QString, expected);
    const std::optional<QString> got = PhoneNumber::normalize(text, country);
    // value_or maps a refusal (nullopt) to an empty string, matching the empty expected value of
    // refused rows.
    QCOMPARE(got.value_or(QString()), expected);
}

void TestPhoneLink::address_data()
{
    QTest::addColumn<QString>("address");
    // When the host is empty, the port column is ignored and parseAddress must refuse the address.
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("default") << QStringLiteral("127.0.0.1:4444") << QStringLiteral("127.0.0.1")
                             << 4444;
    QTest::newRow("name") << QStringLiteral(" desk7.lan:5555 ") << QStringLiteral("desk7.lan")
                          << 5555;
    // An IPv6 host needs brackets; without them, as in "bare v6", the address is refused.
    QTest::newRow("v6") << QStringLiteral("[::1]:4444") << QStringLiteral("::1") << 4444;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << QString() << 0;
    // The accepted port range is 1 to 65535: 0 and 65536 are both refused.
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1:0") << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << QString() << 0;
    QTest::newRow("bare v6") << QStringLiteral("::1:4444") << QString() << 0;
    QTest::newRow("letters in port") << QStringLiteral("h:44a") << QString() << 0;
}

void TestPhoneLink::address()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto hp = PhoneSettings::parseAddress(address);
    // The row's host column alone decides whether a parse was expected.
    QCOMPARE(hp.has_value(), !host.isEmpty());
    if (hp) {
        QCOMPARE(hp->host, host);
        QCOMPARE(int(hp->port), port);
    }
}

void TestPhoneLink::netstrings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<int>("error");
    using E = NetstringDecoder::Error;
    // The error is stored as int so the column type needs no metatype for the enum.
    auto row = [](const char *name, const QByteArray &bytes, QList<QByteArray> messages, E e) {
        QTest::newRow(name) << bytes << messages << int(e);
    };
    row("one", "5:hello,", { "hello" }, E::None);
    row("two", "5:hello,3:abc,", { "hello", "abc" }, E::None);
    row("empty message", "0:,", { "" }, E::None);
    row("half", "5:hel", {}, E::None);
    row("length only", "12", {}, E::None);
    row("colon inside", "3:a:b,", { "a:b" }, E::None);
    row("comma missing", "5:hello;", {}, E::MissingComma);
    // Messages decoded before the error are still returned: "1:a," yields "a", then "2:bc" is
    // followed by 'd' where the comma should be.
    row("after a good one", "1:a,2:bcd,", { "a" }, E::MissingComma);
    row("letter in length", "1a:x,", {}, E::BadLength);
    row("sign", "-1:,", {}, E::BadLength);
    row("space", " 1:a,", {}, E::BadLength);
    row("leading zero", "01:a,", {}, E::BadLength);
    row("no length", ":a,", {}, E::BadLength);
    // Eight length digits are refused at once, with or without the colon, so the decoder never
    // waits on an absurd length.
    row("eight digits", "12345678:", {}, E::BadLength);
    row("eight digits, still coming", "12345678", {}, E::BadLength);
    // 65537 is over the decoder's maximum, which is reported as TooLong rather than BadLength.
    row("too long", "65537:", {}, E::TooLong);
    row("json", "11:{\"event\":1},", { "{\"event\":1}" }, E::None);
    // {"event":1} is 11 bytes, so with length 10 the 11th byte '}' lands where the comma must be.
    row("length one short", "10:{\"event\":1},", {}, E::MissingComma);
    // Length 12 needs 12 bytes plus a comma, but only 12 bytes follow in all, so the decoder holds
    // them and reports no error.
    row("length one long, waits", "12:{\"event\":1},", {}, E::None);
}

void TestPhoneLink::netstrings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, error);
    NetstringDecoder d;
    // One feed() returns every message completed by these bytes, in order.
    QCOMPARE(d.feed(bytes), messages);
    QCOMPARE(int(d.error()), error);
    // After an error it takes nothing until reset.
    if (error != 0) {
        QVERIFY(d.feed("1:a,").isEmpty());
        d.reset();
        QCOMPARE(d.feed("1:a,"), QList<QByteArray> { "a" });
    }
}

void TestPhoneLink::netstringsByteByByte()
{
    // The empty message checks that "0:," is handled between two others, and the 1000-byte one
    // spans many single-byte feeds.
    const QByteArray stream = NetstringDecoder::encode("first") + NetstringDecoder::encode("")
        + NetstringDecoder::encode(QByteArray(1000, 'x'));
    NetstringDecoder d;
    QList<QByteArray> got;
    for (char c : stream)
        got += d.feed(QByteArray(1, c));
    QCOMPARE(got, (QList<QByteArray> { "first", "", QByteArray(1000, 'x') }));
    // Nothing may stay buffered once the last comma has been read.
    QCOMPARE(d.pending(), 0);
}

void TestPhoneLink::messages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("peer");
    using K = BaresipMessage::Kind;
    // Id and peer default to empty, which is what the parser must report when a message has none.
    auto row = [](const char *name, const QByteArray &json, K kind, const char *id = "",
                   const char *peer = "") {
        QTest::newRow(name) << json << int(kind) << QString::fromLatin1(id)
                            << QString::fromLatin1(peer);
    };
    row("incoming",
        R"({"event":true,"type":"CALL_INCOMING","class":"call","direction":"incoming","peeruri":"sip:+390212345678@127.0.0.1:5080","id":"ad28"})",
        K::Incoming, "ad28", "sip:+390212345678@127.0.0.1:5080");
    row("established",
        R"({"event":true,"type":"CALL_ESTABLISHED","direction":"incoming","id":"ad28"})",
        K::Established, "ad28");
    row("closed", R"({"event":true,"type":"CALL_CLOSED","direction":"incoming","id":"ad28"})",
        K::Closed, "ad28");
    // Outgoing calls are Ignored, yet their id is still read.
    row("outgoing call", R"({"event":true,"type":"CALL_CLOSED","direction":"outgoing","id":"x"})",
        K::Ignored, "x");
    row("rtcp", R"({"event":true,"type":"CALL_RTCP","id":"x","rtcp_stats":{}})", K::Ignored, "x");
    // A response has no call id or peer, so both must come back empty.
    row("response", R"({"response":true,"ok":true,"data":"answering","token":"t"})", K::Response);
    row("unknown type", R"({"event":true,"type":"CALL_TELEPORTED","id":"x"})", K::Unknown, "x");
    row("neither", R"({"hello":1})", K::Unknown);
    row("not json", "{\"event\":tru", K::Invalid);
    row("array", "[1,2]", K::Invalid);
    row("empty", "", K::Invalid);
    // A field of the wrong JSON type makes the whole message Invalid, not Unknown.
    row("type a number", R"({"event":true,"type":7})", K::Invalid);
    row("id a number", R"({"event":true,"type":"CALL_INCOMING","id":7})", K::Invalid);
    // An incoming call without an id is Invalid, since later events could not be matched to it.
    row("no id", R"({"event":true,"type":"CALL_INCOMING","peeruri":"sip:1@x"})", K::Invalid);
    row("data an object", R"({"response":true,"data":{}})", K::Invalid);
    // An overlong peer URI is refused at parse time.
    QTest::newRow("peer too long")
        << QByteArray(R"({"event":true,"type":"CALL_INCOMING","id":"x","peeruri":")")
            + QByteArray(5000, '7') + "\"}"
        << int(K::Invalid) << QString() << QString();
}

void TestPhoneLink::messages()
{
    QFETCH(QByteArray, json);
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, peer);
    const BaresipMessage m = BaresipMessage::parse(json);
    QCOMPARE(int(m.kind), kind);
    // For Invalid messages the id and peer are not checked.
    if (kind != int(BaresipMessage::Kind::Invalid)) {
        QCOMPARE(m.callId, id);
        QCOMPARE(m.peerUri, peer);
    }
}

void TestPhoneLink::aCallInOrder()
{
    Wire w;
    // Framed as baresip frames several messages in one read.
    w.link.receive(frame("CALL_INCOMING", "c1", "sip:+390212345678@127.0.0.1:5080")
        + frame("CALL_REMOTE_SDP", "c1") + frame("CALL_ESTABLISHED", "c1")
        + frame("CALL_RTCP", "c1"));
    // The CALL_CLOSED frame is split after 10 bytes across two reads, so the link must keep the
    // partial frame between receive() calls.
    w.link.receive(frame("CALL_CLOSED", "c1").left(10));
    w.link.receive(frame("CALL_CLOSED", "c1").mid(10));
    // REMOTE_SDP and RTCP give no event and no log line. The close reports answered as 1 because
    // the call was established first.
    QCOMPARE(w.events,
        (QStringList { QStringLiteral("in c1 390212345678"), QStringLiteral("est c1"),
            QStringLiteral("closed c1 1") }));
    QCOMPARE(w.logged(), 0);
}

void TestPhoneLink::outOfOrder_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("logged");
    // A national user=phone URI is normalized with the desk's code 39, giving the same number as a
    // +39 URI.
    const QByteArray in = frame("CALL_INCOMING", "c1", "sip:0212345678@pbx;user=phone");
    const QByteArray est = frame("CALL_ESTABLISHED", "c1");
    const QByteArray closed = frame("CALL_CLOSED", "c1");
    const QString inText = QStringLiteral("in c1 390212345678");
    QTest::newRow("closed before established: a missed call")
        << in + closed << QStringList { inText, QStringLiteral("closed c1 0") } << 0;
    // An event for a call the link never saw gives no signal and one log line.
    QTest::newRow("closed, never came in") << closed << QStringList {} << 1;
    QTest::newRow("established, never came in") << est << QStringList {} << 1;
    // Only the repeated event is dropped and logged; the call's earlier events stand.
    QTest::newRow("established twice")
        << in + est + est << QStringList { inText, QStringLiteral("est c1") } << 1;
    QTest::newRow("in twice") << in + in << QStringList { inText } << 1;
    QTest::newRow("established after closed")
        << in + closed + est << QStringList { inText, QStringLiteral("closed c1 0") } << 1;
    // The refused number and the then-unknown call's ESTABLISHED each log one line, hence 2.
    QTest::newRow("letters in the number")
        << frame("CALL_INCOMING", "c2", "sip:CALLME@pbx") + frame("CALL_ESTABLISHED", "c2")
        << QStringList {} << 2;
    QTest::newRow("5000 digits") << frame(
        "CALL_INCOMING", "c3", "sip:+" + QByteArray(5000, '3') + "@pbx")
                                 << QStringList {} << 1;
    QTest::newRow("broken json") << NetstringDecoder::encode("{\"event\":true,") << QStringList {}
                                 << 1;
    QTest::newRow("unknown event") << frame("CALL_SOMETHING_NEW", "c1") << QStringList {} << 1;
    // Outgoing calls are dropped silently: no event and no log line.
    QTest::newRow("outgoing calls are not customers")
        << frame("CALL_INCOMING", "c9", "sip:+390212345678@x", "outgoing") << QStringList {} << 0;
}

void TestPhoneLink::outOfOrder()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, events);
    QFETCH(int, logged);
    Wire w;
    w.link.receive(stream);
    QCOMPARE(w.events, events);
    QCOMPARE(w.logged(), logged);
    // Each logged line may be at most three characters longer than kMaxLineLength, even when
    // caused by 5000-digit input.
    for (const QString &line : w.link.log().lines())
        QVERIFY2(line.size() <= PhoneLog::kMaxLineLength + 3, qPrintable(line));
}

void TestPhoneLink::lostFramingResetsTheLink()
{
    Wire w;
    w.link.receive(frame("CALL_INCOMING", "c1", "sip:+390212345678@x"));
    // Eight length digits are a framing error; the link logs one "link reset" line and discards
    // the stream state.
    w.link.receive("99999999:");
    QCOMPARE(w.logged(), 1);
    QVERIFY(w.link.log().lines().last().contains(QLatin1String("link reset")));
    // The calls are still followed (baresip's list puts them right on the
    // next connection); the stream is read afresh.
    w.link.receive(frame("CALL_ESTABLISHED", "c1"));
    // Call c1, seen before the reset, is still known, so its ESTABLISHED after the reset is
    // accepted.
    QCOMPARE(
        w.events, (QStringList { QStringLiteral("in c1 390212345678"), QStringLiteral("est c1") }));
    // The new frame is read from a clean decoder, and a tel: URI with dashes normalizes like a SIP
    // one.
    w.link.receive(frame("CALL_INCOMING", "c2", "tel:+39-02-1234-5678"));
    QCOMPARE(w.events.last(), QStringLiteral("in c2 390212345678"));
}

void TestPhoneLink::callsPutRightFromBaresipsList()
{
    // While another client held the control port, one call was answered
    // (67 s ago, baresip says) and one ended.
    Wire w;
    // A fixed "now", so the established time derived from baresip's list can be compared exactly.
    w.clock.current = QDateTime(QDate(2026, 12, 13), QTime(10, 5, 0));
    w.link.receive(frame("CALL_INCOMING", "c1", "sip:+390212345678@127.0.0.1:5080")
        + frame("CALL_INCOMING", "c2", "sip:+41441234567@127.0.0.1:5080"));
    QDateTime established;
    QObject::connect(&w.link, &PhoneLink::callEstablished, &w.link,
        [&](const QString &, const QDateTime &at) { established = at; });
    // baresip's call list shows only c1's peer as ESTABLISHED for 0:01:07; c2 is missing, so it
    // must have ended.
    const QByteArray list
        = R"({"response":true,"ok":true,"data":"\n--- Active calls (1) ---\n> [line 1]  0:01:07  ESTABLISHED             sip:+390212345678@127.0.0.1:5080\n\n","token":"corvan-listcalls"})";
    w.link.receive(NetstringDecoder::encode(list));
    // The first two events are the "in" lines. Then c1 is established and c2 closed as unanswered,
    // since it never reached ESTABLISHED.
    QCOMPARE(
        w.events.mid(2), (QStringList { QStringLiteral("est c1"), QStringLiteral("closed c2 0") }));
    // The established time is the clock's time minus the listed 0:01:07, that is 67 seconds
    // earlier than the set time.
    QCOMPARE(established, QDateTime(QDate(2026, 12, 13), QTime(10, 3, 53)));
}

void TestPhoneLink::fuzz()
{
    // Good messages, the same cut, mutated and spliced, and plain noise, fed
    // in pieces of random size: the link must read on, keep every call's
    // events in order and keep its log and its calls bounded.
    QRandomGenerator rng(20260213);
    // Every mutation starts from one of these frames, so some rounds deliver well-formed events
    // that drive call state forward.
    const QList<QByteArray> good = {
        frame("CALL_INCOMING", "a", "sip:+390212345678@127.0.0.1:5080"),
        frame("CALL_ESTABLISHED", "a"),
        frame("CALL_CLOSED", "a"),
        frame("CALL_INCOMING", "b", "sip:0212345678@host;user=phone"),
        frame("CALL_RTCP", "b"),
        frame("CALL_CLOSED", "b"),
        NetstringDecoder::encode(R"({"response":true,"ok":true,"data":"x","token":"t"})"),
    };
    Wire w;
    QHash<QString, int> stage; // 1 rang, 2 established
    // The next three lambdas check each call's order on the fly: rang, then maybe established,
    // then closed with answered true only if established.
    QObject::connect(&w.link, &PhoneLink::incomingCall, &w.link,
        [&](const QString &id, const QString &number, const QDateTime &) {
            // (an id seen before may come again once the link forgot it)
            QVERIFY(number.size() <= PhoneNumber::kMaxDigits);
            stage[id] = 1;
        });
    QObject::connect(
        &w.link, &PhoneLink::callEstablished, &w.link, [&](const QString &id, const QDateTime &) {
            // Establishing is only valid for a call in stage 1; a call never seen gives 0 and
            // fails.
            QCOMPARE(stage.value(id), 1);
            stage[id] = 2;
        });
    QObject::connect(&w.link, &PhoneLink::callClosed, &w.link,
        [&](const QString &id, const QDateTime &, bool answered) {
            QVERIFY(stage.contains(id));
            // A closed call must have rung, and answered must match whether it reached stage 2.
            QCOMPARE(answered, stage.value(id) == 2);
            stage.remove(id);
        });
    // Noise of n bytes, each drawn from the same seeded generator, so every run feeds the same
    // input.
    auto randomBytes = [&](int n) {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = static_cast<char>(rng.bounded(256));
        return b;
    };
    int fed = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray m = good.at(rng.bounded(good.size()));
        // Cases 0 to 4 mutate; values 5 to 7 leave the good frame as it is, so about three rounds
        // in eight feed it unchanged.
        switch (rng.bounded(8)) {
        case 0: // a byte changed
            m[rng.bounded(m.size())] = static_cast<char>(rng.bounded(256));
            break;
        case 1: // cut short
            // The size is always at least one byte shorter, so the frame is left unfinished and
            // the next one must break or complete it.
            m.truncate(rng.bounded(m.size()));
            break;
        case 2: // noise
            m = randomBytes(rng.bounded(64));
            break;
        case 3: { // a JSON body mutated inside a correct frame
            // The body runs from the first colon to before the trailing comma. The character set
            // has 10 entries, matching bounded(10).
            QByteArray body = m.mid(m.indexOf(':') + 1);
            body.chop(1);
            body[rng.bounded(body.size())] = "{}[]\":,0a\\"[rng.bounded(10)];
            m = NetstringDecoder::encode(body);
            break;
        }
        case 4: // a new call id, or a hostile number
            // Ids from 0 to 99 repeat across rounds, so the link meets duplicates and closes for
            // calls it has forgotten. Numbers run from 1 to 5999 nines after +39, or are letters
            // only.
            m = frame(rng.bounded(2) ? "CALL_INCOMING" : "CALL_CLOSED",
                QByteArray::number(rng.bounded(100)),
                rng.bounded(2)
                    ? QByteArray("sip:+39" + QByteArray(rng.bounded(1, 6000), '9') + "@x")
                    : QByteArray("sip:ABC@x"));
            break;
        default:
            break;
        }
        for (qsizetype at = 0; at < m.size();) {
            // Piece sizes run from 1 to the bytes left; for 5 bytes left, bounded(5) gives 0 to 4,
            // so a piece is 1 to 5 bytes.
            const qsizetype piece = 1 + rng.bounded(qMax<qsizetype>(1, m.size() - at));
            w.link.receive(m.mid(at, piece));
            at += piece;
        }
        ++fed;
        // A failed QVERIFY inside a lambda only leaves the lambda, so the loop stops here to avoid
        // thousands of further failures.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(fed, 20000);
    // Over 1000 logged lines show the hostile input was noticed, while the next check shows the
    // log stayed within kMaxLines.
    QVERIFY(w.logged() > 1000);
    QVERIFY(w.link.log().lines().size() <= PhoneLog::kMaxLines);
    // Still reading: a clean call after all that goes through.
    // Whatever frame the stream was in, this ends it or breaks it (and so resets).
    w.link.receive(QByteArray(NetstringDecoder::kMaxLength + 10, 'x'));
    // Only events from the clean frame are wanted, not those the reset may have produced.
    w.events.clear();
    w.link.receive(frame("CALL_INCOMING", "final", "tel:+41441234567"));
    // Exactly one event shows the link reads normally again, after all the mutated input and the
    // forced reset.
    QCOMPARE(w.events, QStringList { QStringLiteral("in final 41441234567") });
}

QTEST_GUILESS_MAIN(TestPhoneLink)
#include "tst_phonelink.moc"
