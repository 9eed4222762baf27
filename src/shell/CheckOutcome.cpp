// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CheckOutcome.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "data/DatabaseCheck.h"

CheckOutcome CheckOutcome::of(
    const AppContext &ctx, const DatabaseCheck &check, const QString &ledger)
{
    CheckOutcome o;
    o.title = ctx.Testo(31);
    o.icon = MsgIcon::Stop;
    switch (check.result) {
    case DatabaseCheck::Result::Ready:
    case DatabaseCheck::Result::Upgraded:
        o.usable = true;
        o.ready = true;
        if (check.readOnly) {
            o.text = ctx.Testo(400);
            o.icon = MsgIcon::Exclamation;
        } else {
            o.icon = MsgIcon::None;
        }
        break;
    case DatabaseCheck::Result::OpenFailed:
        // A server says why it could not be reached; a file is named.
        o.text = LedgerName::isServer(ledger)
            ? ctx.Testo(493).arg(LedgerName::shown(ledger)) + QStringLiteral("\r\r") + check.error
            : ctx.Testo(820) + LedgerName::shown(ledger) + ctx.Testo(821);
        break;
    case DatabaseCheck::Result::UpgradeFailed:
        // The file opened but refused the upgrade: it stays as it was and is
        // used as it is.
        o.text = ctx.Testo(820) + LedgerName::shown(ledger) + ctx.Testo(821);
        o.usable = true;
        break;
    case DatabaseCheck::Result::NoCustomers:
    case DatabaseCheck::Result::WrongLayout:
    case DatabaseCheck::Result::EmptyServer:
        // Not a ledger of ours: nothing in it can be worked on.
        o.text = ctx.Testo(822);
        break;
    }
    return o;
}
