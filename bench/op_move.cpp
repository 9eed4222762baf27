// SPDX-License-Identifier: GPL-3.0-or-later
// move: a file ledger moved into an empty server database, as the main
// window's "Move the ledger to a server" does it (refused rows reported, not
// left out); the time includes the checks of counts and balances.
#include "BenchOps.h"

#include "data/LedgerMove.h"

#include <QElapsedTimer>
#include <cstdio>

static int moveLedger(const BenchArgs &a)
{
    if (a.database.isEmpty() || a.rest.isEmpty()) {
        std::fprintf(stderr, "usage: corvan-bench move FILE.mdb URI\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const LedgerMove::Result result
        = LedgerMove::move(a.ledger(), a.rest.first(), LedgerMove::Options());
    const double ms = t.nsecsElapsed() / 1e6;
    switch (result.outcome) {
    case LedgerMove::Outcome::Done:
        std::printf("move: %lld customers, %lld movements\n",
            static_cast<long long>(result.customers), static_cast<long long>(result.movements));
        report("move", ms);
        return 0;
    case LedgerMove::Outcome::Refused:
        std::fprintf(stderr, "move: %zu rows refused, nothing written\n", result.refused.size());
        return 1;
    case LedgerMove::Outcome::NotEmpty:
        std::fprintf(stderr, "move: the server database is not empty: %s\n",
            qPrintable(result.holds.join(QStringLiteral(", "))));
        return 1;
    case LedgerMove::Outcome::Cancelled:
    case LedgerMove::Outcome::SourceFailed:
    case LedgerMove::Outcome::TargetFailed:
    case LedgerMove::Outcome::Mismatch:
        break;
    }
    std::fprintf(stderr, "move failed: %s\n", qPrintable(result.error));
    return 1;
}

CORVAN_BENCH_OP("move", "move FILE.mdb URI  (into an empty server database)", moveLedger);
