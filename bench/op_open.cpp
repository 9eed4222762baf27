// SPDX-License-Identifier: GPL-3.0-or-later
// open-connection: what one operation pays to open its connection to a ledger
// (the engine's checks, the journal, the schema read) and to close it again,
// while the program keeps the file open between operations as it does at a
// desk; with --cold, with every kept connection let go of first, as the first
// operation after a pause pays.
#include "BenchOps.h"

#include "data/Database.h"

#include <QElapsedTimer>
#include <cstdio>

static int openConnection(const BenchArgs &a)
{
    const int runs = a.option(QStringLiteral("--runs"), QStringLiteral("200")).toInt();
    const bool cold = a.rest.contains(QStringLiteral("--cold"));
    if (runs < 1) {
        std::fprintf(stderr, "--runs must be positive\n");
        return 2;
    }
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        if (cold)
            Database::letGoOfAll();
        QElapsedTimer t;
        t.start();
        QString error;
        std::unique_ptr<Database> db = Database::open(a.database, &error);
        if (!db) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        db.reset();
        samples << t.nsecsElapsed() / 1e6;
    }
    report("open-connection", medianMs(samples));
    std::printf("open-connection-median: %.1f us\n", medianMs(samples) * 1000);
    return 0;
}

CORVAN_BENCH_OP("open-connection", "open-connection FILE.mdb [--runs N] [--cold]", openConnection);
