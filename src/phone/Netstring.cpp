// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone/Netstring.h"

namespace {
constexpr int kMaxLengthDigits = 7;
}

void NetstringDecoder::reset()
{
    m_buffer.clear();
    m_error = Error::None;
}

QByteArray NetstringDecoder::encode(const QByteArray &message)
{
    return QByteArray::number(message.size()) + ':' + message + ',';
}

QList<QByteArray> NetstringDecoder::feed(const QByteArray &bytes)
{
    QList<QByteArray> messages;
    // After an error, new bytes are thrown away rather than buffered, until reset() clears the
    // error.
    if (m_error != Error::None)
        return messages;
    m_buffer.append(bytes);
    qsizetype at = 0;
    while (at < m_buffer.size()) {
        // The length: digits up to ':'.
        qsizetype i = at;
        qint64 length = 0;
        // At most eight characters are examined. A ':' within the first seven ends the length, and
        // an eighth digit pushes digits past the limit checked below.
        while (i < m_buffer.size() && i - at <= kMaxLengthDigits) {
            const char c = m_buffer.at(i);
            if (c == ':')
                break;
            if (c < '0' || c > '9') {
                m_error = Error::BadLength;
                break;
            }
            length = length * 10 + (c - '0');
            ++i;
        }
        if (m_error != Error::None)
            break;
        const qsizetype digits = i - at;
        if (digits > kMaxLengthDigits) {
            m_error = Error::BadLength;
            break;
        }
        if (i >= m_buffer.size())
            break; // the length is not complete yet
        // No digits at all (a ':' at once) or a leading zero such as "05:" loses the framing; a
        // lone "0" is the empty message.
        if (digits == 0 || (digits > 1 && m_buffer.at(at) == '0')) {
            m_error = Error::BadLength;
            break;
        }
        if (length > kMaxLength) {
            m_error = Error::TooLong;
            break;
        }
        const qsizetype body = i + 1;
        // Example: the buffer "5:hello,3:ab" yields "hello", then stops here on the second
        // message, whose body and comma need 14 bytes while only 12 are held; "3:ab" stays for the
        // next feed.
        if (m_buffer.size() < body + length + 1)
            break; // the text and its comma are still coming
        if (m_buffer.at(body + length) != ',') {
            m_error = Error::MissingComma;
            break;
        }
        messages.append(m_buffer.mid(body, length));
        at = body + length + 1;
    }
    // Messages completed before an error in the same call are still returned; only the rest of the
    // buffer is dropped.
    if (m_error != Error::None)
        m_buffer.clear();
    else
        m_buffer.remove(0, at);
    return messages;
}

QString NetstringDecoder::errorText(Error error)
{
    switch (error) {
    case Error::BadLength:
        return QStringLiteral("framing lost: a length that is not a netstring's");
    case Error::TooLong:
        return QStringLiteral("framing lost: a message longer than %1 bytes").arg(kMaxLength);
    case Error::MissingComma:
        return QStringLiteral("framing lost: a message not closed by ','");
    case Error::None:
        break;
    }
    // None has no text, so the result is an empty string.
    return {};
}
