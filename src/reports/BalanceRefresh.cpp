// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/BalanceRefresh.h"

#include "core/AppContext.h"
#include "data/CustomerTotals.h"
#include "data/Database.h"
#include "ui/ServerRefusal.h"

BalanceRefresh::Outcome BalanceRefresh::run(
    const QString &databasePath, QString *detail, const ProgressStep &progress, DbErrorKind *kind)
{
    QString why;
    DbErrorKind openKind = DbErrorKind::None;
    std::unique_ptr<Database> db = Database::open(databasePath, &why, nullptr, &openKind);
    if (kind)
        *kind = openKind;
    if (!db) {
        if (detail)
            *detail = why;
        return Outcome::CannotOpen;
    }
    const CustomerTotals::Outcome outcome
        = CustomerTotals::write(*db, CustomerTotals::What::Balance, std::nullopt, detail, progress);
    if (kind && outcome != CustomerTotals::Outcome::Written)
        *kind = db->lastErrorKind();
    switch (outcome) {
    case CustomerTotals::Outcome::Written:
        return Outcome::Done;
    case CustomerTotals::Outcome::CannotRead:
        return Outcome::CannotRead;
    case CustomerTotals::Outcome::NoCustomers:
        return Outcome::NoCustomers;
    case CustomerTotals::Outcome::Cancelled:
        return Outcome::Cancelled;
    case CustomerTotals::Outcome::Failed:
        break;
    }
    return Outcome::UpdateFailed;
}

QString BalanceRefresh::refusalMessage(const AppContext &ctx, Outcome outcome, DbErrorKind kind)
{
    if (outcome != Outcome::CannotOpen && outcome != Outcome::CannotRead
        && outcome != Outcome::UpdateFailed)
        return {};
    // The customers can be read, the stored balances not written: the lists
    // print the balances they store, so they cannot be printed.
    if (outcome == Outcome::UpdateFailed && kind == DbErrorKind::NoRights)
        return ctx.Testo(605);
    // A file that cannot be opened is worded by the list as it always was.
    if (outcome == Outcome::CannotOpen && kind == DbErrorKind::Other)
        return {};
    return ServerRefusal::message(ctx, kind);
}
