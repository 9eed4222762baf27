// SPDX-License-Identifier: GPL-3.0-or-later
// read-jet: every row of a Jet ledger's Customers and History read through the
// Jet reader, as the conversion of an Access ledger reads them.
// import-jet: the whole conversion of a Jet ledger into a new ledger, as the
// main window runs it (refused rows reported, not left out).
#include "BenchOps.h"

#include "import/JetConversion.h"
#include "import/JetReader.h"

#include <QElapsedTimer>
#include <cstdio>

static int readJet(const BenchArgs &a)
{
    if (a.database.isEmpty()) {
        std::fprintf(stderr, "usage: corvan-bench read-jet SOURCE.mdb\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    JetReader reader;
    if (!reader.openLedger(a.database)) {
        std::fprintf(stderr, "read-jet failed (%d): %s\n", int(reader.error()),
            qPrintable(reader.errorText()));
        return 1;
    }
    qint64 rows = 0;
    qint64 values = 0;
    for (const QString &table : { QStringLiteral("Customers"), QStringLiteral("History") }) {
        const bool ok = reader.readRows(table, [&](const JetRow &row) {
            ++rows;
            for (const QVariant &v : row.values())
                values += v.isNull() ? 0 : 1;
            return true;
        });
        if (!ok) {
            std::fprintf(stderr, "read-jet failed (%d): %s\n", int(reader.error()),
                qPrintable(reader.errorText()));
            return 1;
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("read-jet: %lld rows, %lld values\n", rows, values);
    report("read-jet", ms);
    return 0;
}

CORVAN_BENCH_OP("read-jet", "read-jet SOURCE.mdb", readJet);

static int importJet(const BenchArgs &a)
{
    if (a.database.isEmpty() || a.rest.isEmpty()) {
        std::fprintf(stderr, "usage: corvan-bench import-jet SOURCE.mdb TARGET.mdb\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const JetConversion::Result result
        = JetConversion::convertFile(a.database, a.rest.first(), JetConversion::Options());
    const double ms = t.nsecsElapsed() / 1e6;
    switch (result.outcome) {
    case JetConversion::Outcome::Done:
        std::printf(
            "import-jet: %lld customers, %lld movements\n", result.customers, result.movements);
        report("import-jet", ms);
        return 0;
    case JetConversion::Outcome::Refused:
        std::fprintf(
            stderr, "import-jet: %zu rows refused, nothing written\n", result.refused.size());
        return 1;
    case JetConversion::Outcome::Cancelled:
    case JetConversion::Outcome::SourceFailed:
    case JetConversion::Outcome::WriteFailed:
        break;
    }
    std::fprintf(stderr, "import-jet failed: %s\n", qPrintable(result.error));
    return 1;
}

CORVAN_BENCH_OP("import-jet", "import-jet SOURCE.mdb TARGET.mdb", importJet);
