// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchOps.h"
#include "data/Database.h"
#include <QFileInfo>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

QList<BenchOp> &benchOps()
{
    // The list is a function-local static, built on first use, so the registrars in the other
    // files can append to it during static initialisation whatever order their files are
    // initialised in.
    static QList<BenchOp> ops;
    return ops;
}

QString BenchArgs::option(const QString &name, const QString &fallback) const
{
    // Only the first exact match of name counts, and the value is the element after it: rest
    // {"--calls", "50"} gives "50". A name that is absent, or is the last element, gives fallback.
    const qsizetype i = rest.indexOf(name);
    return i >= 0 && i + 1 < rest.size() ? rest.at(i + 1) : fallback;
}

QString BenchArgs::ledger() const
{
    return Database::isServerName(database) ? database : QFileInfo(database).absoluteFilePath();
}

bool BenchArgs::ledgerExists() const
{
    return Database::isServerName(database) || QFileInfo::exists(database);
}

double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   20480 kB" becomes "20480", and 20480 / 1024 gives 20.0 MB. The
    // result is 0 when the file cannot be opened or has no such line.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void report(const char *name, double ms)
{
    std::printf("%s: %.1f ms, peak RSS %.1f MB\n", name, ms, peakRssMb());
    // Flushed at once so that a program reading this output through a pipe sees each line as soon
    // as it is printed.
    std::fflush(stdout);
}

double medianMs(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // The samples are sorted in this copy, so the caller's order is left alone. With an even count
    // the upper middle value is taken: {1, 2, 3, 4} gives index 2, which is 3.
    return samples.at(samples.size() / 2);
}

QString workingLedger(const QString &database, const QString &folder)
{
    if (Database::isServerName(database))
        return database;
    const QString copy = QDir(folder).filePath(QStringLiteral("ledger.mdb"));
    // QFile::copy does not overwrite, so a second call into the same folder fails and returns
    // empty.
    if (!QFile::copy(database, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(database));
        return {};
    }
    return copy;
}

QString reportsDir(const BenchArgs &a, const QString &probe)
{
    const QString given = a.option(QStringLiteral("--reports"));
    if (!given.isEmpty())
        return given;
    const QDir bin(QCoreApplication::applicationDirPath());
    // The paths are relative to the executable's folder. The first one that holds probe wins; when
    // none does, the result is empty.
    for (const QString &candidate : { QStringLiteral("../src/reports"),
             QStringLiteral("../reports"), QStringLiteral("../../resources/reports") })
        if (bin.exists(candidate + QLatin1Char('/') + probe))
            return bin.filePath(candidate);
    return {};
}
