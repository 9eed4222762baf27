// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/ArchiveRules.h"

#include "data/ReportNumbers.h"

namespace ArchiveRules {

// The match is case-sensitive: "t" is not "T" and gets 118, so a caller upper-cases with
// upperTypeLetter first.
int typeWordEntry(const QString &type)
{
    if (type.isEmpty())
        return 0;
    if (type == QLatin1String("T"))
        return 115;
    if (type == QLatin1String("R"))
        return 116;
    if (type == QLatin1String("A"))
        return 117;
    return 118;
}

QString upperTypeLetter(const QString &type)
{
    // Only the three single lower-case letters change; "tr" or "x" come back as typed.
    if (type == QLatin1String("t") || type == QLatin1String("r") || type == QLatin1String("a"))
        return type.toUpper();
    return type;
}

bool isValidType(const QString &type) { return type.isEmpty() || typeWordEntry(type) != 118; }

QString callLength(const QTime &from, const QTime &to)
{
    if (!from.isValid() || !to.isValid())
        return {};
    // Example: 23:50 to 00:10 gives -84000 seconds, plus a day that is 1200, or 20 minutes, shown
    // as "00:20". Leftover seconds are dropped, so 59 seconds gives "00:00".
    int seconds = from.secsTo(to);
    if (seconds < 0)
        seconds += 24 * 3600;
    const int minutes = seconds / 60;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString sixDigitDate(const QString &text)
{
    // Nothing checks that the six characters are digits: "ab1234" becomes "ab/12/34".
    if (text.size() != 6)
        return text;
    return text.mid(0, 2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4, 2);
}

std::optional<qint64> nextReportNumber(const QString &databasePath)
{
    const std::optional<qint64> highest = ReportNumbers::highest(databasePath);
    if (!highest)
        return std::nullopt;
    return *highest + 1;
}

} // namespace ArchiveRules
