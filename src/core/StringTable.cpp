// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StringTable.h"

#include "core/Resources.h"

#include <QFile>
#include <QSysInfo>
#include <algorithm>

namespace {

QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // "\n", "\r" and "\t" become control characters; any other escaped character stands for
        // itself ("\\" gives "\", "\q" gives "q"). A backslash at the very end is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s.at(++i);
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// The platform line of the About box names the build that is really running.
QString platformLine()
{
    // Kernel types other than these three are shown as QSysInfo names them. A 64-bit Linux build
    // reads "(64 bit - Linux)".
    QString os = QSysInfo::kernelType();
    if (os == QLatin1String("linux"))
        os = QStringLiteral("Linux");
    else if (os == QLatin1String("winnt"))
        os = QStringLiteral("Windows");
    else if (os == QLatin1String("darwin"))
        os = QStringLiteral("macOS");
    return QStringLiteral("(%1 bit - %2)").arg(QSysInfo::WordSize).arg(os);
}

} // namespace

StringTable StringTable::parse(const QByteArray &utf8)
{
    StringTable table;
    const QString all = QString::fromUtf8(utf8);
    for (QStringView line : QStringView(all).split(QLatin1Char('\n'))) {
        // The CR is chopped so that CR LF files read like LF ones.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A line with no tab, or with the tab first, has no number and is skipped, as is one whose
        // number does not parse. A later line with the same number replaces the earlier one.
        if (tab <= 0)
            continue;
        bool ok = false;
        const int n = line.left(tab).toInt(&ok);
        if (ok)
            table.m_entries.insert(n, unescape(line.mid(tab + 1)));
    }
    return table;
}

StringTable StringTable::builtIn()
{
    // The resources must be registered before the file is opened. If it cannot be opened, the
    // table holds only the two platform lines.
    ensureCorvanResources();
    QFile file(QStringLiteral(":/corvan/strings.tsv"));
    StringTable table;
    if (file.open(QIODevice::ReadOnly))
        table = parse(file.readAll());
    // These entries replace whatever the file held under these two numbers.
    table.m_entries.insert(869, platformLine());
    table.m_entries.insert(1869, platformLine());
    return table;
}

QList<int> StringTable::numbers() const
{
    QList<int> keys = m_entries.keys();
    // Sorted so callers get the numbers in ascending order, whatever order the container keeps
    // them in.
    std::sort(keys.begin(), keys.end());
    return keys;
}
