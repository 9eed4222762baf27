// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/LowBalanceList.h"

#include "core/AppContext.h"
#include "data/LedgerSettings.h"
#include "reports/BalanceRefresh.h"
#include "reports/ReportRun.h"

QString LowBalanceList::reportFile(qint16 language)
{
    return language == 1000 ? QStringLiteral("LowBalance_en.rpt")
                            : QStringLiteral("LowBalance.rpt");
}

QString LowBalanceList::formula(const BalanceLevels &levels)
{
    // A warning level of 10 gives "{Customers.RiepilogoGettoni} <= 10".
    return QStringLiteral("{Customers.RiepilogoGettoni} <= %1").arg(levels.warning);
}

bool LowBalanceList::run(AppContext &ctx, QWidget *parent, int destination, QString *error)
{
    // The levels are read once here, before the refresh, and the selection is built from them.
    const BalanceLevels levels = LedgerSettings::balanceLevels(ctx.NomeDatabase());
    {
        // The inner block ends the busy state and the progress before the report runs.
        BusyGuard busy(ctx.busy());
        ProgressGuard progress(ctx.progress(), parent, ctx.Testo(483), ctx.Testo(5));
        DbErrorKind kind = DbErrorKind::None;
        const BalanceRefresh::Outcome outcome
            = BalanceRefresh::run(ctx.NomeDatabase(), error, progress.callback(), &kind);
        // Returning true keeps the caller from adding a failure message after a stop the operator
        // chose.
        if (outcome == BalanceRefresh::Outcome::Cancelled)
            return true; // the operator stopped it: nothing to say
        const QString refusal = BalanceRefresh::refusalMessage(ctx, outcome, kind);
        if (!refusal.isEmpty()) {
            // Busy state and progress are let go before the modal message is shown.
            progress.release();
            busy.release();
            ctx.message(parent, refusal, ctx.Testo(31), MsgIcon::Stop);
            return true; // said here
        }
        // An empty ledger still prints its (empty) list.
        if (outcome != BalanceRefresh::Outcome::Done
            && outcome != BalanceRefresh::Outcome::NoCustomers)
            return false;
    }
    ReportRequest request;
    request.reportFile = reportFile(ctx.LinguaCorrente());
    request.windowTitle = ctx.Testo(549);
    request.destination = destination;
    request.selectionFormula = formula(levels);
    // The result of the report run becomes the result of the whole list.
    return runReport(ctx, parent, request, error);
}
