// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CheckOutcome.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "data/DatabaseCheck.h"

CheckOutcome CheckOutcome::of(
    const AppContext &ctx, const DatabaseCheck &check, const QString &ledger, CheckMoment moment)
{
    const bool atStart = moment == CheckMoment::StartUp;
    const QString cannotOpen = ctx.Testo(820) + LedgerName::shown(ledger) + ctx.Testo(821);
    CheckOutcome o;
    o.title = ctx.Testo(31);
    o.icon = MsgIcon::Stop;
    switch (check.result) {
    case DatabaseCheck::Result::Ready:
    case DatabaseCheck::Result::Upgraded:
        o.ready = true;
        if (moment == CheckMoment::ServerChoice)
            o.buttons = Buttons::Enable;
        if (check.readOnly) {
            o.text = ctx.Testo(400);
            o.icon = MsgIcon::Exclamation;
        } else {
            o.icon = MsgIcon::None;
        }
        break;
    case DatabaseCheck::Result::OpenFailed:
        // A server says why it could not be reached; a file is named.
        if (LedgerName::isServer(ledger)) {
            o.text = ctx.Testo(493).arg(LedgerName::shown(ledger)) + QStringLiteral("\r\r")
                + check.error;
        } else {
            o.text = cannotOpen;
            if (!atStart)
                o.title.clear();
        }
        if (atStart)
            o.buttons = Buttons::Disable;
        break;
    case DatabaseCheck::Result::UpgradeFailed:
        // The file opened but refused the upgrade: it stays as it was and is
        // used as it is.
        o.text = cannotOpen;
        if (!atStart)
            o.title.clear();
        break;
    case DatabaseCheck::Result::NoCustomers:
        if (atStart) {
            o.text = ctx.Testo(20) + QStringLiteral(" Customers");
            o.title.clear();
        } else {
            o.text = ctx.Testo(822);
        }
        break;
    case DatabaseCheck::Result::WrongLayout:
    case DatabaseCheck::Result::EmptyServer:
        // Tables of another program: nothing in them can be worked on.
        o.text = ctx.Testo(822);
        if (moment != CheckMoment::ServerChoice)
            o.buttons = Buttons::Disable;
        break;
    }
    return o;
}
