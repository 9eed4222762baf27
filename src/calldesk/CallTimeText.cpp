// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/CallTimeText.h"

#include <QRegularExpression>

// Skips to the first h or H, then past the run of them, then up to the first lowercase 'm'; what
// lies between, with quotes removed, is the separator. "HH:mm" gives ":" and "H.mm" gives ".". A
// format with no 'm' after the hours, or nothing in between, gives ":".
QString CallTimeText::separator(const QLocale &regional)
{
    const QString f = regional.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < f.size() && f.at(i).toLower() != QLatin1Char('h'))
        ++i;
    while (i < f.size() && f.at(i).toLower() == QLatin1Char('h'))
        ++i;
    qsizetype end = i;
    while (end < f.size() && f.at(end) != QLatin1Char('m'))
        ++end;
    const QString between = f.mid(i, end - i).remove(QLatin1Char('\''));
    return between.isEmpty() || end == f.size() ? QStringLiteral(":") : between;
}

QString CallTimeText::hourMinute(const QTime &time, const QLocale &regional)
{
    // Zero-padded to two digits each: 9:05 with "." as the separator gives "09.05".
    return QStringLiteral("%1%2%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(separator(regional))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString CallTimeText::withSeconds(const QTime &time, const QLocale &regional)
{
    // The long format is the one with seconds; a clock label has no use for
    // the time zone it may also name.
    QString f = regional.timeFormat(QLocale::LongFormat);
    // Removes each whole-word run of 't' together with the blanks around it, leaving one space
    // that trimmed() then drops at the ends: "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    f.replace(zone, QStringLiteral(" "));
    f = f.trimmed();
    // A long format without seconds falls back to a fixed 24-hour pattern with seconds.
    if (!f.contains(QLatin1Char('s')))
        f = QStringLiteral("HH:mm:ss");
    return regional.toString(time, f);
}
