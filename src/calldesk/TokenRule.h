// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a support call is charged: one token for every started six minutes, and
// never less than one. The times are read back from the texts of the two time
// boxes, at minute resolution, so an edit of the start time during a call
// changes the count at the next tick.

#include <QString>

namespace TokenRule {

constexpr int kMinutesPerToken = 6;

struct HourMinute {
    qint64 hour = 0;
    qint64 minute = 0;
};

// The hour is the number before the separator, the minutes the two digits
// after it; a missing or non-numeric part counts as 0.
HourMinute read(const QString &text);

// Minutes from `from` to `to`. An end earlier than the start is a call that
// ran past midnight, so a day is added.
qint64 elapsedMinutes(const QString &from, const QString &to);

// Tokens for a call of `minutes` minutes: 0 to 6 give 1, 7 to 12 give 2, ...
qint64 tokens(qint64 minutes);

inline qint64 tokensBetween(const QString &from, const QString &to)
{
    return tokens(elapsedMinutes(from, to));
}

} // namespace TokenRule
