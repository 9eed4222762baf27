// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr qint64 kLongestLine = 64 * 1024;
} // namespace

QString ConfigFile::locate(const QString &dir, const QString &name)
{
    const QDir d(dir);
    const QStringList entries = d.entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(e);
    return d.filePath(name);
}

bool ConfigFile::readFirstLine(const QString &dir, const QString &name, QString *line)
{
    // Only a regular file is read: a pipe or a device might never answer.
    const QString path = locate(dir, name);
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.atEnd())
        return false;
    // One line: a path or an address, never more than a few kilobytes.
    QByteArray first = f.readLine(kLongestLine);
    if (first.isEmpty() && f.error() != QFileDevice::NoError)
        return false;
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    *line = QString::fromLocal8Bit(first);
    return true;
}

bool ConfigFile::writeOneLine(
    const QString &dir, const QString &name, const QString &line, QString *error)
{
    // Nothing but a regular file is replaced (a link is followed).
    const QString path = locate(dir, name);
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(line.toLocal8Bit());
    f.write("\r\n", 2);
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}
