// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ServerMove.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "data/LedgerMove.h"
#include "import/RefusedRowsWindow.h"
#include "ui/WindowRegistry.h"

#include <QDir>

namespace {

// The customer flag picks the table. Only DuplicateCode copies `other`, the row the code clashes
// with.
RefusedRow refusedRow(const LedgerMove::Refusal &r)
{
    using From = LedgerMove::Refusal::Reason;
    using To = RefusedRow::Reason;
    RefusedRow row;
    row.table = r.customer ? LedgerSource::Table::Customers : LedgerSource::Table::History;
    row.row = r.row;
    row.indice = r.indice;
    row.code = r.code;
    row.field = r.field;
    row.limit = r.limit;
    row.value = r.value;
    switch (r.reason) {
    case From::EmptyField:
        row.reason = To::EmptyField;
        break;
    case From::TooLong:
        row.reason = To::TooLong;
        break;
    case From::BadValue:
        row.reason = To::BadValue;
        break;
    case From::DuplicateCode:
        row.reason = To::DuplicateCode;
        row.other = r.other;
        break;
    case From::MissingCustomer:
        row.reason = To::MissingCustomer;
        break;
    case From::CustomerNotMoved:
        row.reason = To::CustomerNotMoved;
        break;
    }
    return row;
}

// One run of the move under the busy pointer and the progress window.
LedgerMove::Result runMove(AppContext &ctx, QWidget *parent, const QString &file,
    const QString &uri, LedgerMove::Options options)
{
    // Both guards last only for this call. The busy pointer and the progress window go away when
    // the move returns, on the first run and on the second alike.
    BusyGuard busy(ctx.busy());
    ProgressGuard progress(ctx.progress(), parent, ctx.Testo(621), ctx.Testo(5));
    // `options` is a copy, so the progress callback is set only for this run. The caller's options
    // never hold it.
    options.progress = progress.callback();
    return LedgerMove::move(file, uri, options);
}

// Whether the person goes on without the refused rows.
bool leaveOut(AppContext &ctx, QWidget *parent, const QString &file,
    const std::vector<LedgerMove::Refusal> &refused)
{
    std::vector<RefusedRow> rows;
    rows.reserve(refused.size());
    for (const LedgerMove::Refusal &r : refused)
        rows.push_back(refusedRow(r));
    // These string numbers replace the window's Jet-conversion defaults with the server move's own
    // texts.
    RefusedRowsWindow::Texts texts;
    texts.title = 628;
    texts.count = 629;
    texts.leaveOut = 630;
    texts.saveTitle = 631;
    texts.listHeading = 632;
    // Starts as Cancel, so closing the window without either button counts as going no further.
    // The lambda writes into this local, which relies on WindowRegistry::exec returning only after
    // the window is done with.
    auto decision = RefusedRowsWindow::Decision::Cancel;
    auto *window = new RefusedRowsWindow(ctx, file, std::move(rows), parent, texts);
    QObject::connect(window, &RefusedRowsWindow::decided, window,
        [&decision](RefusedRowsWindow::Decision d) { decision = d; });
    WindowRegistry::exec(window);
    return decision == RefusedRowsWindow::Decision::LeaveOut;
}

} // namespace

bool ServerMove::move(AppContext &ctx, QWidget *parent, const QString &file, const QString &uri)
{
    // The server's name as shown in every message below.
    const QString server = LedgerName::shown(uri);
    LedgerMove::Options options;
    // The first run refuses rather than skipping bad rows. If rows are refused and the person
    // cancels, nothing more is done. Otherwise the whole move runs again from the start with
    // leaveOutRefused set.
    LedgerMove::Result result = runMove(ctx, parent, file, uri, options);
    if (result.outcome == LedgerMove::Outcome::Refused) {
        if (!leaveOut(ctx, parent, file, result.refused))
            return false;
        options.leaveOutRefused = true;
        result = runMove(ctx, parent, file, uri, options);
    }
    // Only Done can return true, and only when the person answers Yes to the closing question.
    // Every other outcome shows its message and returns false.
    switch (result.outcome) {
    case LedgerMove::Outcome::Done:
        return ctx.messages().show(parent,
                   ctx.Testo(624).arg(server, QString::number(result.customers),
                       QString::number(result.movements), QDir::toNativeSeparators(file)),
                   ctx.Testo(31), MsgIcon::Question, MsgButtons::YesNo, MsgDefault::First)
            == MsgAnswer::Yes;
    case LedgerMove::Outcome::NotEmpty:
        // The names are joined with a comma and space, so holds of Customers and History read
        // "Customers, History".
        ctx.message(parent, ctx.Testo(623).arg(server, result.holds.join(QStringLiteral(", "))),
            ctx.Testo(31), MsgIcon::Exclamation);
        break;
    case LedgerMove::Outcome::Cancelled:
        ctx.message(parent, ctx.Testo(627), ctx.Testo(31), MsgIcon::Information);
        break;
    case LedgerMove::Outcome::SourceFailed:
        ctx.message(parent,
            ctx.Testo(529).arg(QDir::toNativeSeparators(file)) + QStringLiteral("\r\r")
                + result.error,
            ctx.Testo(31), MsgIcon::Stop);
        break;
    case LedgerMove::Outcome::Mismatch:
        ctx.message(parent, ctx.Testo(626) + QStringLiteral("\r\r") + result.error, ctx.Testo(31),
            MsgIcon::Stop);
        break;
    case LedgerMove::Outcome::TargetFailed:
    // Refused can still arrive here from the second run and is reported as a failure of the
    // server.
    case LedgerMove::Outcome::Refused:
        ctx.message(parent, ctx.Testo(625).arg(server) + QStringLiteral("\r\r") + result.error,
            ctx.Testo(31), MsgIcon::Stop);
        break;
    }
    return false;
}
