// SPDX-License-Identifier: GPL-3.0-or-later
// export: the whole movement archive written to a file, as the export window does it
// (--memory: the megabytes of movements it may hold in memory at once).
#include "BenchOps.h"

#include "core/StringTable.h"
#include "export/ArchiveExport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cstdio>

static int exportArchive(const BenchArgs &a)
{
    QString output;
    QString cutoffText;
    std::size_t budget = ArchiveExport::kMemoryBudget;
    for (qsizetype i = 0; i < a.rest.size(); ++i) {
        if (a.rest.at(i) == QLatin1String("--cutoff") && i + 1 < a.rest.size())
            cutoffText = a.rest.at(++i);
        else if (a.rest.at(i) == QLatin1String("--memory") && i + 1 < a.rest.size())
            budget = std::size_t(a.rest.at(++i).toULongLong()) << 20;
        else if (output.isEmpty())
            output = a.rest.at(i);
    }
    if (a.database.isEmpty() || output.isEmpty()) {
        std::fprintf(
            stderr, "usage: corvan-bench export FILE.mdb OUT.txt [--cutoff DATE] [--memory MB]\n");
        return 2;
    }
    // The system's regional settings, as the export window takes them.
    const QLocale regional = QLocale::system();
    ArchiveExport::Settings s;
    s.databasePath = a.database;
    s.outputPath = output;
    s.today = QDate::currentDate();
    s.regional = regional;
    s.carriedForward = StringTable::builtIn().entry(169);
    // The movements held in memory at once (see ArchiveExport::Settings).
    s.memoryBudget = std::max<std::size_t>(1, budget);
    // The cut-off as ISO yyyy-mm-dd or as typed into the window under the
    // same settings.
    s.cutoff = QDate::fromString(cutoffText, Qt::ISODate);
    if (!cutoffText.isEmpty() && !s.cutoff.isValid()
        && (!ArchiveExport::cutoffFromText(cutoffText, regional, &s.cutoff)
            || !s.cutoff.isValid())) {
        std::fprintf(stderr, "not a date: %s\n", qPrintable(cutoffText));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const ArchiveExport::Result r = ArchiveExport::run(s);
    const double ms = t.nsecsElapsed() / 1e6;
    if (r.status == ArchiveExport::Status::TargetIsDatabase) {
        std::fprintf(stderr, "export refused: %s\n%s\n",
            qPrintable(StringTable::builtIn().entry(1420)), qPrintable(output));
        return 1;
    }
    if (r.status != ArchiveExport::Status::Done) {
        std::fprintf(stderr, "export failed (%d): %s\n", int(r.status), qPrintable(r.error));
        return 1;
    }
    std::fprintf(stderr, "%lld batch(es) put in order\n", static_cast<long long>(r.batches));
    report("export", ms);
    return 0;
}

CORVAN_BENCH_OP("export", "export FILE.mdb OUT.txt [--cutoff DATE] [--memory MB]", exportArchive);
