// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone/PhoneLog.h"

void PhoneLog::add(const QDateTime &at, const QString &text)
{
    QString line = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ');
    for (QChar c : text) {
        if (line.size() >= kMaxLineLength) {
            line += QStringLiteral("...");
            break;
        }
        // One line each: controls from the wire are not passed on.
        line += c.isPrint() ? c : QChar(u'?');
    }
    m_lines.append(line);
    if (m_lines.size() > kMaxLines)
        m_lines.removeFirst();
    ++m_count;
    emit lineAdded(line);
}
