// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportRun.h"

#include "core/AppContext.h"
#include "reports/ReportDocument.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "reports/ReportSession.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

namespace {

// A fresh printer with the choices of `from`: where it prints, the paper and
// the job's settings.
void carryChoices(const QPrinter &from, QPrinter &to)
{
    // The destination is carried first. PDF output keeps its format and any file name. Otherwise
    // the printer name and any print-to-file name are carried. An empty name is skipped, so the
    // fresh printer keeps its own.
    if (from.outputFormat() == QPrinter::PdfFormat) {
        to.setOutputFormat(QPrinter::PdfFormat);
        if (!from.outputFileName().isEmpty())
            to.setOutputFileName(from.outputFileName());
    } else {
        if (!from.printerName().isEmpty())
            to.setPrinterName(from.printerName());
        if (!from.outputFileName().isEmpty())
            to.setOutputFileName(from.outputFileName());
    }
    // The page layout carries paper size, orientation and margins as one value. The job settings
    // follow one by one.
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setDuplex(from.duplex());
    to.setColorMode(from.colorMode());
    to.setPageOrder(from.pageOrder());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
    to.setPdfVersion(from.pdfVersion());
}

// The state shared by every run of one AppContext. It is a child QObject of the context, so it is
// deleted with it, and it is found again by object name.
class ReportSession : public QObject {
public:
    explicit ReportSession(QObject *parent) :
          QObject(parent), printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    {
        // session() looks this object up by this exact name; the two strings must stay equal, or
        // every call would create another session.
        setObjectName(QStringLiteral("corvanReportSession"));
    }
    // A printer whose job failed may stay "active" for good and then refuses
    // every change and every later job: a fresh one takes its place.
    void renewIfBusy()
    {
        // The printer is left alone while a run draws on it (printing > 0), and when it is Idle.
        // Only a printer left in some other state outside a run is replaced.
        if (printing > 0 || printer->printerState() == QPrinter::Idle)
            return;
        auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
        carryChoices(*printer, *fresh);
        // The previous printer is destroyed here, so a reference from an earlier ReportPrinter()
        // call no longer names a live printer.
        printer = std::move(fresh);
    }
    std::unique_ptr<QPrinter> printer;
    // A counter, so nested or overlapping runs keep the printer until the last one has finished.
    int printing = 0; // runs drawing on the printer now
    ReportPageObserver observer;
};

// The session is created on first use and owned by ctx through QObject parenting.
// FindDirectChildrenOnly keeps a session of some nested object from being picked up.
ReportSession &session(AppContext &ctx)
{
    auto *s = ctx.findChild<ReportSession *>(
        QStringLiteral("corvanReportSession"), Qt::FindDirectChildrenOnly);
    return s ? *s : *new ReportSession(&ctx);
}

} // namespace

QPrinter &ReportPrinter(AppContext &ctx)
{
    ReportSession &s = session(ctx);
    // The printer is renewed before it is handed out, so the print dialog and availability checks
    // always see one that accepts changes.
    s.renewIfBusy();
    return *s.printer;
}

bool setUpPrinter(AppContext &ctx, QWidget *parent)
{
    // The dialog edits the session's printer in place, so an accepted choice stays for every later
    // run.
    return ctx.printDialogs().showPrintDialog(parent, ReportPrinter(ctx));
}

void setReportPageObserver(AppContext &ctx, std::function<void(const ReportPage &)> observer)
{
    session(ctx).observer = std::move(observer);
}

const ReportPageObserver &reportPageObserver(AppContext &ctx) { return session(ctx).observer; }

// With fileName empty and reportFile "Cli1.rpt", completeBaseName gives "Cli1", so the result is
// "Cli1.pdf". A fileName of "A/B: x " becomes "A_B_ x " and then "A_B_ x.pdf".
QString proposedPdfName(const ReportRequest &request)
{
    QString base = request.fileName;
    if (base.isEmpty())
        base = QFileInfo(request.reportFile).completeBaseName();
    // Nothing that a file name cannot hold.
    for (const QChar c :
        { QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?'),
            QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|') })
        base.replace(c, QLatin1Char('_'));
    return base.trimmed() + QStringLiteral(".pdf");
}

QString reportPath(const AppContext &ctx, const QString &reportFile)
{
    // A bare name only: a definition is never taken from elsewhere.
    if (reportFile.isEmpty() || reportFile.contains(QLatin1Char('/'))
        || reportFile.contains(QLatin1Char('\\')))
        return {};
    // The current directory is searched before the program's reports folder, and the first regular
    // file found wins. A directory carrying the report's name is passed over by isFile().
    for (const QString &dir : { ctx.DirectoryIniziale(), ctx.programReportsDir() }) {
        const QFileInfo f(QDir(dir), reportFile);
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return {};
}

std::unique_ptr<ReportDocument> prepareReport(AppContext &ctx, const ReportRequest &request,
    const ReportOptions &options, bool snapshot, ReportFailure *failure, bool firstPagesFirst)
{
    const QString path = reportPath(ctx, request.reportFile);
    if (path.isEmpty()) {
        failure->set(ReportFailure::Kind::ReportMissing,
            QStringLiteral("report file not found: ") + request.reportFile);
        return nullptr;
    }
    ReportDefinition def;
    QString why;
    // A definition that cannot be loaded gets the same kind as a missing one, so the window shows
    // the same hint, with the loader's own reason.
    if (!ReportDefinition::load(path, &def, &why)) {
        failure->set(ReportFailure::Kind::ReportMissing, why);
        return nullptr;
    }
    if (!options.subtitle.isEmpty())
        def.subtitle = options.subtitle;
    // The environment takes the regional settings, the time from the context's clock, the caller's
    // opening balance and two texts of the program.
    const ReportEnvironment env { ctx.regional(), ctx.clock().now(), options.openingBalance,
        ctx.Testo(572), ctx.Testo(573) };
    bool unreadable = false;
    // A preview asks for Index::Later, so its first page can be drawn before the whole run is
    // indexed; a print or export indexes at once.
    std::unique_ptr<ReportDocument> doc = ReportDocument::prepare(def, ctx.NomeDatabase(),
        request.selectionFormula, env, snapshot, &why, &unreadable,
        firstPagesFirst ? ReportDocument::Index::Later : ReportDocument::Index::Now);
    // `unreadable` tells a ledger that cannot be read (DataError) apart from a faulty definition
    // or formula (ReportMissing).
    if (!doc)
        failure->set(
            unreadable ? ReportFailure::Kind::DataError : ReportFailure::Kind::ReportMissing, why);
    return doc;
}

bool printOnReportPrinter(
    AppContext &ctx, ReportDocument &document, ReportFailure *failure, const ProgressStep &progress)
{
    ReportSession &s = session(ctx);
    s.renewIfBusy();
    // The counter brackets the print, so a renewIfBusy() reached during the job leaves the printer
    // alone. The call after it replaces a printer that the job left in a non-Idle state.
    ++s.printing;
    const bool ok = printReport(document, *s.printer, s.observer, failure, progress);
    --s.printing;
    s.renewIfBusy();
    return ok;
}

QString reportFailureText(AppContext &ctx, const ReportFailure &failure, const QString &missingHint)
{
    using Kind = ReportFailure::Kind;
    // Cancelled and None give empty text, so the caller shows nothing.
    switch (failure.kind) {
    case Kind::None:
    case Kind::Cancelled:
        return {};
    case Kind::NoPrinter:
        return ctx.Testo(665);
    case Kind::PrinterFailed:
        return failure.file.isEmpty() ? ctx.Testo(666)
                                      : ctx.Testo(666) + QLatin1Char('\n') + failure.file;
    case Kind::DataError:
        return ctx.Testo(846) + QLatin1Char('\n') + failure.reason;
    case Kind::FileError: {
        // The earlier file of that name, if any, is still there.
        QString text = ctx.Testo(421) + QLatin1Char('\n') + QDir::toNativeSeparators(failure.file);
        if (!failure.reason.isEmpty())
            text += QLatin1Char('\n') + failure.reason;
        return text;
    }
    case Kind::ReportMissing:
        break;
    }
    // ReportMissing falls out of the switch to here, and so would any kind not listed: the generic
    // text joined with the window's hint.
    return ctx.Testo(848) + missingHint;
}

bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request, QString *error)
{
    return runReport(ctx, parent, request, ReportOptions(), error);
}

bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, QString *error)
{
    ReportFailure failure;
    const bool ok = runReport(ctx, parent, request, options, &failure);
    // Only a FileError puts the file in front of its reason, e.g. "/tmp/a.pdf: <reason>" in native
    // separators. Other kinds give the bare reason.
    if (!ok && error)
        *error = failure.kind == ReportFailure::Kind::FileError
            ? QDir::toNativeSeparators(failure.file) + QStringLiteral(": ") + failure.reason
            : failure.reason;
    return ok;
}

bool runReport(
    AppContext &ctx, QWidget *parent, const ReportRequest &request, ReportFailure *failure)
{
    return runReport(ctx, parent, request, ReportOptions(), failure);
}

bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, ReportFailure *failure)
{
    // A null failure is allowed here. The result is cleared first, so the reason left by an
    // earlier run never carries over.
    ReportFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = {};
    BusyGuard busy(ctx.busy());
    if (request.destination != 0 && request.destination != 1) {
        failure->set(ReportFailure::Kind::ReportMissing,
            QStringLiteral("unknown destination %1").arg(request.destination));
        return false;
    }
    // Each check before the progress window returns without reading the ledger. The order decides
    // which single reason is reported when several apply.
    if (request.destination == 1) {
        // A missing report is said first (the operator can do nothing about
        // it at the printer); then no printer, before the ledger is read for
        // nothing.
        if (reportPath(ctx, request.reportFile).isEmpty()) {
            failure->set(ReportFailure::Kind::ReportMissing,
                QStringLiteral("report file not found: ") + request.reportFile);
            return false;
        }
        if (!printerAvailable(ReportPrinter(ctx))) {
            failure->set(ReportFailure::Kind::NoPrinter, QStringLiteral("no printer is available"));
            return false;
        }
        // The progress window is up before the run's data are gathered.
        ProgressGuard progress(ctx.progress(), parent, ctx.Testo(482), ctx.Testo(5));
        progress.showNow();
        // Printing asks for a snapshot of the data; the preview below does not.
        std::unique_ptr<ReportDocument> doc = prepareReport(ctx, request, options, true, failure);
        if (!doc)
            return false;
        const bool printed = printOnReportPrinter(ctx, *doc, failure, progress.callback());
        // A run the operator cancelled is no failure to report.
        if (progress.cancelled() || failure->kind == ReportFailure::Kind::Cancelled) {
            *failure = {};
            return true;
        }
        return printed;
    }

    // The preview shows its first page at once and counts the rest meanwhile.
    std::unique_ptr<ReportDocument> doc
        = prepareReport(ctx, request, options, false, failure, true);
    if (!doc)
        return false;
    auto *preview = new ReportPreview(ctx, std::move(doc), request, options, parent);
    // A preview whose first page cannot be drawn is never shown. It is deleted here because
    // WA_DeleteOnClose is not yet set.
    if (preview->pageImage().isNull()) {
        delete preview;
        failure->set(
            ReportFailure::Kind::DataError, QStringLiteral("the first page cannot be drawn"));
        return false;
    }
    // From here the preview deletes itself when closed. show() does not block, so the call returns
    // while the modal window stays open.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::ApplicationModal);
    preview->show();
    return true;
}

bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const QString &pdfPath,
    QString *error, QString *failedFile)
{
    return exportReportPdf(ctx, request, ReportOptions(), pdfPath, error, failedFile);
}

bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const ReportOptions &options,
    const QString &pdfPath, QString *error, QString *failedFile)
{
    ReportFailure failure;
    const bool ok = exportReportPdf(ctx, request, options, pdfPath, &failure);
    if (!ok) {
        if (error)
            *error = failure.reason;
        // The file name is passed on only for a FileError; other kinds leave *failedFile
        // untouched.
        if (failedFile && failure.kind == ReportFailure::Kind::FileError)
            *failedFile = failure.file;
    }
    return ok;
}

bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const ReportOptions &options,
    const QString &pdfPath, ReportFailure *failure)
{
    ReportFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = {};
    BusyGuard busy(ctx.busy());
    // The progress window has no parent window, unlike the print run's.
    ProgressGuard progress(ctx.progress(), nullptr, ctx.Testo(481), ctx.Testo(5));
    // The file dialog's place is drawn again, and the progress shown, before
    // the run's data are gathered.
    progress.showNow();
    std::unique_ptr<ReportDocument> doc = prepareReport(ctx, request, options, true, failure);
    if (!doc)
        return false;
    QString why, failedFile;
    // The paper comes from the session printer's page layout, so an export uses the paper chosen
    // in the print dialog.
    if (writeReportPdf(*doc, pdfPath, ReportPrinter(ctx).pageLayout().pageSize(),
            reportPageObserver(ctx), &why, &failedFile, progress.callback()))
        return true;
    // A cancel is checked first, so a cancelled export is never reported as a file error, even
    // when a file name came back.
    if (progress.cancelled())
        failure->set(ReportFailure::Kind::Cancelled, {});
    else if (!failedFile.isEmpty())
        failure->set(ReportFailure::Kind::FileError, why, failedFile);
    else
        failure->set(ReportFailure::Kind::DataError, why);
    return false;
}
