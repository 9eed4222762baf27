// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Netstrings ("12:hello world!,"), the framing of the softphone's control
// port. The decoder is strict: the length is 1 to 7 decimal digits, with no
// sign, space or leading zero (but "0:,"), and at most kMaxLength; the text is
// followed by ",". Anything else means the stream can no longer be trusted to
// be in step: the decoder stops and says why, and the link is reset.

#include <QByteArray>
#include <QList>
#include <QString>

class NetstringDecoder {
public:
    // The softphone's longest messages are a few hundred bytes.
    static constexpr qsizetype kMaxLength = 64 * 1024;

    enum class Error { None, BadLength, TooLong, MissingComma };

    // Takes the bytes received; returns the messages completed by them. After
    // an error nothing more is taken until reset().
    QList<QByteArray> feed(const QByteArray &bytes);
    Error error() const { return m_error; }
    void reset();
    // Bytes held of a message not yet complete.
    qsizetype pending() const { return m_buffer.size(); }

    static QByteArray encode(const QByteArray &message);
    static QString errorText(Error error);

private:
    QByteArray m_buffer;
    Error m_error = Error::None;
};
