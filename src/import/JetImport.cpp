// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/JetImport.h"

#include "core/AppContext.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "import/RefusedRowsWindow.h"
#include "ui/ReplaceQuestion.h"
#include "ui/WindowRegistry.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Picks the message by the reader's error kind: NotLedger and NoSuchTable share one text, None and
// Damaged share another; the reader's own detail, when there is one, follows after two CRs.
void sourceFailure(AppContext &ctx, QWidget *parent, const QString &jetPath, JetReader::Error error,
    const QString &detail)
{
    const QString shown = QDir::toNativeSeparators(jetPath);
    QString text;
    switch (error) {
    case JetReader::Error::FileUnavailable:
        text = ctx.Testo(529).arg(shown);
        break;
    case JetReader::Error::NotJet:
        text = ctx.Testo(511).arg(shown);
        break;
    case JetReader::Error::Unsupported:
        text = ctx.Testo(510).arg(shown);
        break;
    case JetReader::Error::Encrypted:
        text = ctx.Testo(508).arg(shown);
        break;
    case JetReader::Error::NotLedger:
    case JetReader::Error::NoSuchTable:
        text = ctx.Testo(509).arg(shown);
        break;
    case JetReader::Error::None:
    case JetReader::Error::Damaged:
        text = ctx.Testo(507).arg(shown);
        break;
    }
    if (!detail.isEmpty())
        text += QStringLiteral("\r\r") + detail;
    ctx.message(parent, text, ctx.Testo(31), MsgIcon::Stop);
}

// One run of the conversion under the busy pointer and the progress window.
JetConversion::Result runConversion(AppContext &ctx, QWidget *parent, const QString &jetPath,
    const QString &target, JetConversion::Options options)
{
    // Both guards end when convertFile returns, on every outcome. The busy pointer and the
    // progress window therefore never outlast the run. Options is taken by value, so setting the
    // progress callback leaves the caller's options as they were.
    BusyGuard busy(ctx.busy());
    ProgressGuard progress(ctx.progress(), parent, ctx.Testo(505), ctx.Testo(5));
    options.progress = progress.callback();
    return JetConversion::convertFile(jetPath, target, options);
}

// May the new ledger be written at `target`? Asks before replacing a file.
bool targetAccepted(AppContext &ctx, QWidget *parent, const QString &jetPath, const QString &target)
{
    // The exists() check comes first because canonicalFilePath() is empty for a file that does not
    // exist. Choosing the Jet file itself as the target is refused before any replace question is
    // asked.
    const QFileInfo file(target);
    if (file.exists() && file.canonicalFilePath() == QFileInfo(jetPath).canonicalFilePath()) {
        ctx.message(parent, ctx.Testo(513), ctx.Testo(31), MsgIcon::Exclamation);
        return false;
    }
    return mayReplaceFile(ctx, parent, target, 802);
}

} // namespace

// Example: "C:/data/Ledger.old.mdb" gives "C:/data/Ledger.old" + Testo(504) + ".mdb" in the same
// folder. completeBaseName drops only the last suffix.
QString JetImport::defaultTarget(const AppContext &ctx, const QString &jetPath)
{
    const QFileInfo jet(jetPath);
    return jet.absoluteDir().filePath(
        jet.completeBaseName() + ctx.Testo(504) + QStringLiteral(".mdb"));
}

// Example: a History row with Indice 12 and code C001 gives "History, Indice 12, C001: " followed
// by the reason. A null Indice shows as "-". An empty code is left out together with its comma.
QString JetImport::refusedRowText(const AppContext &ctx, const RefusedRow &row)
{
    using Reason = RefusedRow::Reason;
    QString reason;
    switch (row.reason) {
    case Reason::EmptyField:
        reason = ctx.Testo(521).arg(row.field);
        break;
    case Reason::TooLong:
        reason = ctx.Testo(522).arg(row.field).arg(row.limit);
        break;
    case Reason::BadValue:
        // The two-argument arg() fills both placeholders in one pass, so a '%' inside the value as
        // read is not taken for a placeholder.
        reason = ctx.Testo(523).arg(row.field, row.value);
        break;
    case Reason::DuplicateCode:
        reason = ctx.Testo(524).arg(row.other.toString());
        break;
    case Reason::MissingCustomer:
        reason = ctx.Testo(525);
        break;
    case Reason::CustomerNotConverted:
        reason = ctx.Testo(526);
        break;
    case Reason::RefusedByEngine:
        reason = ctx.Testo(527).arg(row.value);
        break;
    case Reason::CustomerNotMoved:
        reason = ctx.Testo(633);
        break;
    }
    QString text = row.table == LedgerSource::Table::Customers ? QStringLiteral("Customers")
                                                               : QStringLiteral("History");
    text += QStringLiteral(", Indice ")
        + (row.indice.isNull() ? QStringLiteral("-") : row.indice.toString());
    if (!row.code.isEmpty())
        text += QStringLiteral(", ") + row.code;
    return text + QStringLiteral(": ") + reason;
}

QString JetImport::convert(AppContext &ctx, QWidget *parent, const QString &jetPath, bool ask)
{
    // What the file is, before anything is offered.
    {
        JetReader reader;
        if (!reader.openLedger(jetPath)) {
            sourceFailure(ctx, parent, jetPath, reader.error(), reader.errorText());
            return {};
        }
    }
    if (ask
        && ctx.messages().show(parent, ctx.Testo(500).arg(QDir::toNativeSeparators(jetPath)),
               ctx.Testo(31), MsgIcon::Question, MsgButtons::YesNo)
            != MsgAnswer::Yes)
        return {};

    QString target = ctx.files().getSaveFileName(
        parent, ctx.Testo(503), ctx.Testo(19), defaultTarget(ctx, jetPath));
    if (target.isEmpty())
        return {};
    const QString chosen = QFileInfo(target).fileName();
    // A save dialog can hand back its filter text as the name; that is treated like an empty
    // choice.
    if (chosen == QLatin1String("*.mdb") || chosen == QLatin1String("*.*"))
        return {}; // a filter pattern, not a file name: nothing was chosen
    target = nameWithMdbExtension(target);
    if (!targetAccepted(ctx, parent, jetPath, target))
        return {};

    JetConversion::Options options;
    // The first run keeps every row. Only when it ends Refused does the person see the refused
    // rows and decide.
    JetConversion::Result result = runConversion(ctx, parent, jetPath, target, options);
    if (result.outcome == JetConversion::Outcome::Refused) {
        // decision starts as Cancel, so closing the window without the decided signal converts
        // nothing.
        auto decision = RefusedRowsWindow::Decision::Cancel;
        auto *window = new RefusedRowsWindow(ctx, jetPath, std::move(result.refused), parent);
        QObject::connect(window, &RefusedRowsWindow::decided, window,
            [&decision](RefusedRowsWindow::Decision d) { decision = d; });
        WindowRegistry::exec(window);
        if (decision != RefusedRowsWindow::Decision::LeaveOut)
            return {};
        options.leaveOutRefused = true;
        // The second run converts the whole file again from the start, leaving out the refused
        // rows, and its result replaces the first one.
        result = runConversion(ctx, parent, jetPath, target, options);
    }

    switch (result.outcome) {
    case JetConversion::Outcome::Done:
        ctx.message(parent,
            ctx.Testo(506).arg(QDir::toNativeSeparators(target), QString::number(result.customers),
                QString::number(result.movements)),
            ctx.Testo(31), MsgIcon::Information);
        return target;
    case JetConversion::Outcome::SourceFailed:
        sourceFailure(ctx, parent, jetPath, result.sourceError, result.error);
        break;
    case JetConversion::Outcome::WriteFailed:
        ctx.message(parent,
            ctx.Testo(512).arg(QDir::toNativeSeparators(target)) + QStringLiteral("\r\r")
                + result.error,
            ctx.Testo(31), MsgIcon::Stop);
        break;
    // Refused rows were already shown in the window, and Cancelled came from the person, so
    // neither gets another message.
    case JetConversion::Outcome::Refused:
    case JetConversion::Outcome::Cancelled:
        break;
    }
    return {};
}
