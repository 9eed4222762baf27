// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/TokenRule.h"

namespace {

constexpr qint64 kMinutesPerDay = 24 * 60;

// Value of the leading digits of `text`; 0 when there are none or they do not
// fit (a box can hold anything the operator typed).
qint64 leadingNumber(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    bool ok = false;
    const qint64 value = text.left(n).toLongLong(&ok);
    // Keeps the minute arithmetic far from overflow whatever was typed.
    return ok && value < 1'000'000'000 ? value : 0;
}

} // namespace

TokenRule::HourMinute TokenRule::read(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    // The separator is whatever stands between the two parts, ":" or ".".
    qsizetype separator = 0;
    while (separator < t.size() && t.at(separator).isLetterOrNumber())
        ++separator;
    HourMinute result;
    result.hour = leadingNumber(t.left(separator));
    if (separator < t.size())
        result.minute = leadingNumber(t.mid(separator + 1, 2));
    return result;
}

qint64 TokenRule::elapsedMinutes(const QString &from, const QString &to)
{
    const HourMinute start = read(from);
    const HourMinute end = read(to);
    qint64 minutes = (end.hour - start.hour) * 60 + (end.minute - start.minute);
    if (minutes < 0)
        minutes += kMinutesPerDay;
    return minutes;
}

qint64 TokenRule::tokens(qint64 minutes)
{
    // Only start hours typed beyond 23 can still leave a negative length here.
    if (minutes <= 0)
        return 1;
    qint64 count = minutes / kMinutesPerToken;
    if (minutes % kMinutesPerToken != 0)
        ++count;
    return count;
}
