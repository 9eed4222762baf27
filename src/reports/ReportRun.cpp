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

class ReportSession : public QObject {
public:
    explicit ReportSession(QObject *parent) : QObject(parent), printer(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("corvanReportSession"));
    }
    QPrinter printer;
    ReportPageObserver observer;
};

ReportSession &session(AppContext &ctx)
{
    auto *s = ctx.findChild<ReportSession *>(
        QStringLiteral("corvanReportSession"), Qt::FindDirectChildrenOnly);
    return s ? *s : *new ReportSession(&ctx);
}

} // namespace

QPrinter &ReportPrinter(AppContext &ctx) { return session(ctx).printer; }

bool setUpPrinter(AppContext &ctx, QWidget *parent)
{
    return ctx.printDialogs().showPrintDialog(parent, ReportPrinter(ctx));
}

void setReportPageObserver(AppContext &ctx, std::function<void(const ReportPage &)> observer)
{
    session(ctx).observer = std::move(observer);
}

const ReportPageObserver &reportPageObserver(AppContext &ctx) { return session(ctx).observer; }

QString reportPath(const AppContext &ctx, const QString &reportFile)
{
    // A bare name only: a definition is never taken from elsewhere.
    if (reportFile.isEmpty() || reportFile.contains(QLatin1Char('/'))
        || reportFile.contains(QLatin1Char('\\')))
        return {};
    for (const QString &dir : { QDir::currentPath(), ctx.programReportsDir() }) {
        const QFileInfo f(QDir(dir), reportFile);
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return {};
}

std::unique_ptr<ReportDocument> prepareReport(AppContext &ctx, const ReportRequest &request,
    const ReportOptions &options, bool snapshot, QString *error)
{
    const QString path = reportPath(ctx, request.reportFile);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("report file not found: ") + request.reportFile;
        return nullptr;
    }
    ReportDefinition def;
    if (!ReportDefinition::load(path, &def, error))
        return nullptr;
    if (!options.subtitle.isEmpty())
        def.subtitle = options.subtitle;
    const ReportEnvironment env { ctx.regional(), ctx.clock().now(), options.openingBalance,
        ctx.Testo(572), ctx.Testo(573) };
    return ReportDocument::prepare(
        def, ctx.NomeDatabase(), request.selectionFormula, env, snapshot, error);
}

bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request, QString *error)
{
    return runReport(ctx, parent, request, ReportOptions(), error);
}

bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, QString *error)
{
    BusyGuard busy(ctx.busy());
    if (request.destination != 0 && request.destination != 1) {
        if (error)
            *error = QStringLiteral("unknown destination %1").arg(request.destination);
        return false;
    }
    std::unique_ptr<ReportDocument> doc
        = prepareReport(ctx, request, options, request.destination == 1, error);
    if (!doc)
        return false;
    if (request.destination == 1) {
        QString failedFile;
        ProgressGuard progress(ctx.progress(), parent, ctx.Testo(482), ctx.Testo(5));
        const bool printed = printReport(*doc, ReportPrinter(ctx), reportPageObserver(ctx), error,
            &failedFile, progress.callback());
        // A run the operator cancelled is no failure to report.
        if (progress.cancelled())
            return true;
        if (!printed && error && !failedFile.isEmpty())
            *error = QDir::toNativeSeparators(failedFile) + QStringLiteral(": ") + *error;
        return printed;
    }

    auto *preview = new ReportPreview(ctx, std::move(doc), request, options, parent);
    if (preview->pageImage().isNull()) {
        delete preview;
        if (error)
            *error = QStringLiteral("the first page cannot be drawn");
        return false;
    }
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
    BusyGuard busy(ctx.busy());
    ProgressGuard progress(ctx.progress(), nullptr, ctx.Testo(481), ctx.Testo(5));
    std::unique_ptr<ReportDocument> doc = prepareReport(ctx, request, options, true, error);
    if (!doc)
        return false;
    return writeReportPdf(*doc, pdfPath, ReportPrinter(ctx).pageLayout().pageSize(),
        reportPageObserver(ctx), error, failedFile, progress.callback());
}
