#include "core/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    QFile f(locate(dir, name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.atEnd())
        return false;
    QByteArray first = f.readLine();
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
    QSaveFile f(locate(dir, name));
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
