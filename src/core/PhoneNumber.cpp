// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PhoneNumber.h"

namespace {

// Only ASCII '0'-'9'; digits of other scripts make the text unusable.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// An empty string gives true, so callers that need a digit check the length themselves.
bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Country codes whose national numbers keep their leading 0 when dialled from
// abroad: Italy, San Marino, the Vatican.
bool keepsTrunkZero(const QString &countryCode)
{
    return countryCode == QLatin1String("39") || countryCode == QLatin1String("378")
        || countryCode == QLatin1String("379");
}

} // namespace

bool PhoneNumber::isCountryCode(const QString &code)
{
    // "39" and "378" pass; "", "039" and "1234" fail.
    return !code.isEmpty() && code.size() <= 3 && allDigits(code)
        && code.front() != QLatin1Char('0');
}

QString PhoneNumber::addressNumber(const QString &text)
{
    QString s = text.trimmed();
    // A display name and angle brackets: "Name" <sip:...>
    const qsizetype open = s.indexOf(QLatin1Char('<'));
    // Only the first '<' counts. Without a closing '>', the rest of the text is taken.
    if (open >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char('>'), open + 1);
        s = s.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    }
    for (const char *scheme : { "sips:", "sip:", "tel:" }) {
        const QLatin1String prefix(scheme);
        // Only one scheme is stripped; the host after '@' goes first, then parameters after ';'.
        // "tel:+39-02;phone-context=x" gives "+39-02".
        if (s.startsWith(prefix, Qt::CaseInsensitive)) {
            s = s.mid(prefix.size());
            const qsizetype at = s.indexOf(QLatin1Char('@'));
            if (at >= 0)
                s.truncate(at);
            const qsizetype param = s.indexOf(QLatin1Char(';'));
            if (param >= 0)
                s.truncate(param);
            break;
        }
    }
    return s;
}

std::optional<QString> PhoneNumber::normalize(const QString &text, const QString &countryCode)
{
    // The length and the desk's country code are checked before any character is read.
    if (text.size() > kMaxTextLength || !isCountryCode(countryCode))
        return std::nullopt;
    const QString number = addressNumber(text);
    QString digits;
    bool international = false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        // A '+' is accepted only once and only before the first digit: "+39 02" passes, "39+02" is
        // refused.
        if (isDigit(c))
            digits.append(c);
        else if (c == QLatin1Char('+') && digits.isEmpty() && !international)
            international = true;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.')
            || c == QLatin1Char('/') || c == QLatin1Char('(') || c == QLatin1Char(')'))
            continue;
        else
            return std::nullopt;
        // This stops the scan early on long digit runs; the two extra digits leave room for a "00"
        // prefix.
        if (digits.size() > kMaxDigits + 2)
            return std::nullopt; // "00" and more than any number has
    }
    // "0039021234 5678" loses its "00" and continues as "+39021234 5678" would.
    if (!international && digits.startsWith(QLatin1String("00"))) {
        international = true;
        digits.remove(0, 2);
    }
    QString result;
    if (international) {
        // A country code never starts with 0, and a number follows it.
        if (digits.isEmpty() || digits.front() == QLatin1Char('0')
            || digits.size() < 1 + kMinNationalDigits)
            return std::nullopt;
        result = digits;
    } else {
        // With desk code "44", "020 7946 0000" gives "442079460000"; with "39", "02 1234 5678"
        // keeps its zero and gives "390212345678".
        if (digits.startsWith(QLatin1Char('0')) && !keepsTrunkZero(countryCode))
            digits.remove(0, 1);
        if (digits.size() < kMinNationalDigits)
            return std::nullopt;
        result = countryCode + digits;
    }
    // The national branch can pass the scan and still exceed 15 digits once the country code is
    // added.
    if (result.size() > kMaxDigits)
        return std::nullopt;
    return result;
}

QString PhoneNumber::shown(const QString &normalized)
{
    return normalized.isEmpty() ? QString() : QLatin1Char('+') + normalized;
}
