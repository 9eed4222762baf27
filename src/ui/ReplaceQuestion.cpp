// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReplaceQuestion.h"

#include "core/AppContext.h"
#include "data/Database.h"
#include "data/LedgerFiles.h"

#include <QDir>

bool mayReplaceFile(AppContext &ctx, QWidget *parent, const QString &name, int ledgerRefusal)
{
    // The current database is passed as the ledger that must not be replaced.
    const LedgerFiles::TargetCheck where = LedgerFiles::checkTarget(name, { ctx.NomeDatabase() });
    // A ledger target, or a file some window has open, gets the caller's own refusal text.
    if (where.problem == LedgerFiles::TargetProblem::Ledger || Database::isInUse(where.path)) {
        ctx.message(parent, ctx.Testo(ledgerRefusal), ctx.Testo(31), MsgIcon::Exclamation);
        return false;
    }
    if (where.problem == LedgerFiles::TargetProblem::NotRegularFile) {
        ctx.message(parent, ctx.Testo(573).arg(QDir::toNativeSeparators(name)), ctx.Testo(31),
            MsgIcon::Exclamation);
        return false;
    }
    // Nothing there means nothing is replaced, so no question is asked.
    if (!where.exists)
        return true;
    // The second button is the default, so only an explicit Yes lets the file be overwritten.
    return ctx.messages().show(parent,
               ctx.Testo(800) + QLatin1Char(' ') + name + QLatin1Char(' ') + ctx.Testo(801),
               ctx.Testo(31), MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second)
        == MsgAnswer::Yes;
}
