// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The times the call window writes, under the regional settings.

#include <QLocale>
#include <QString>
#include <QTime>

namespace CallTimeText {

// The separator between hours and minutes of the regional time format (":" when
// the format names none).
QString separator(const QLocale &regional);

// Hour 00-23 and minutes, two digits each, joined by the regional separator:
// what the start and end boxes hold.
QString hourMinute(const QTime &time, const QLocale &regional);

// The time of day with seconds in the regional time format (the clock label).
QString withSeconds(const QTime &time, const QLocale &regional);

} // namespace CallTimeText
