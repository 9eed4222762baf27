// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportOutput.h"

#include "core/InputRoutines.h"
#include "core/LedgerName.h"
#include "data/AtomicFile.h"
#include "reports/ReportDocument.h"
#include "reports/ReportPdfWriter.h"
#include "reports/ReportQtCanvas.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

ReportPageTexts reportPageTexts(const ReportDocument &document)
{
    ReportPageTexts t;
    t.subtitle = document.subtitle();
    const ReportEnvironment &env = document.environment();
    const QString when = shortDateText(env.printedAt.date(), env.regional) + QLatin1Char(' ')
        + env.printedAt.time().toString(QStringLiteral("HH:mm"));
    const QString label = document.definition().printedOn;
    t.printedOn = label.isEmpty() ? when : label + QLatin1Char(' ') + when;
    t.footerLeft = LedgerName::shortShown(document.databasePath());
    return t;
}

namespace {

// Draws every page of a run on a paint device that is already set up; a
// printer's job is abandoned when the run fails. The painter is ended on every
// path, so the device is never left busy.
bool paintPages(ReportDocument &document, const ReportPainter &rp, QPagedPaintDevice &device,
    bool fullPage, const QPageLayout &layout, int dpi, QPrinter *job,
    const ReportPageObserver &observe, ReportFailure *failure, const ProgressStep &progress)
{
    // The painter starts at the printable area unless the device draws the full page.
    QPointF origin;
    if (!fullPage)
        origin = -QPointF(layout.paintRectPixels(dpi).topLeft());
    QPainter painter;
    if (!painter.begin(&device)) {
        failure->set(ReportFailure::Kind::PrinterFailed, QStringLiteral("the printer cannot start"),
            job ? job->printerName() : QString());
        return false;
    }
    ReportQtCanvas canvas(painter, origin, dpi);
    const ReportPageTexts texts = reportPageTexts(document);
    bool first = true;
    enum class Stop { Data, Page, Cancel } stop = Stop::Data;
    QString why;
    const bool ok = document.forEachPage(
        [&](const ReportPage &page) {
            if (!first && !device.newPage()) {
                stop = Stop::Page;
                return false;
            }
            first = false;
            rp.paint(canvas, page, texts);
            if (observe)
                observe(page);
            if (progress && !progress(page.number, page.count)) {
                stop = Stop::Cancel;
                return false;
            }
            return true;
        },
        &why);
    if (!ok && job)
        job->abort();
    painter.end();
    if (ok)
        return true;
    switch (stop) {
    case Stop::Page:
        failure->set(ReportFailure::Kind::PrinterFailed,
            QStringLiteral("the printer refused a new page"), job ? job->printerName() : QString());
        break;
    case Stop::Cancel:
        failure->set(ReportFailure::Kind::Cancelled, {});
        break;
    case Stop::Data:
        failure->set(ReportFailure::Kind::DataError, why);
        break;
    }
    return false;
}

void fileFailure(const QString &path, const QString &why, QString *error, QString *failedFile)
{
    if (error)
        *error = why;
    if (failedFile)
        *failedFile = path;
}

void fileFailure(const QString &path, const QString &why, ReportFailure *failure)
{
    failure->set(ReportFailure::Kind::FileError, why, path);
}

// Why a PDF file was not written, in the report's own words where it has
// them: a PDF never takes the place of the ledger or of its files, nor of
// anything but a regular file (AtomicFile refuses them); otherwise the
// system's reason.
void pdfFailure(const ReportDocument &document, const QString &path, const WriteResult &result,
    QString *error, QString *failedFile)
{
    const ReportEnvironment &env = document.environment();
    QString why = result.reason();
    switch (result.problem()) {
    case WriteResult::Problem::Ledger:
        why = env.ledgerTargetText.isEmpty()
            ? QStringLiteral("the file is the ledger or one of its files")
            : env.ledgerTargetText;
        break;
    case WriteResult::Problem::NotRegularFile:
        why = env.irregularTargetText.isEmpty()
            ? QStringLiteral("not a regular file")
            : env.irregularTargetText.arg(QDir::toNativeSeparators(path));
        break;
    case WriteResult::Problem::None:
    case WriteResult::Problem::CannotCreate:
    case WriteResult::Problem::CannotWrite:
    case WriteResult::Problem::CannotReplace:
        break;
    }
    fileFailure(path, why, error, failedFile);
}

// A printer that makes a PDF file: the same engine, with the printer's paper,
// margins, resolution and title, writes into a temporary file beside the
// target, which takes the target's place once the last page is written.
bool printPdfFile(ReportDocument &document, const ReportPainter &rp, const QPrinter &printer,
    const QString &path, const ReportPageObserver &observe, ReportFailure *failure,
    const ProgressStep &progress)
{
    AtomicFile file(path, { document.databasePath() });
    if (const WriteResult opened = file.open(); !opened) {
        QString why, failedFile;
        pdfFailure(document, path, opened, &why, &failedFile);
        fileFailure(failedFile, why, failure);
        return false;
    }
    bool ok = false;
    {
        QPageLayout layout = printer.pageLayout();
        layout.setMode(printer.fullPage() ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
        QPdfWriter pdf(file.device());
        pdf.setPdfVersion(printer.pdfVersion());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(layout);
        pdf.setTitle(printer.docName());
        pdf.setCreator(printer.creator());
        ok = paintPages(document, rp, pdf, printer.fullPage(), layout, printer.resolution(),
            nullptr, observe, failure, progress);
    }
    // A failed write is remembered by the file, and seen first: the writer's
    // failure is then the file's.
    QFileDevice *out = file.device();
    const bool flushed = out->flush() || out->flush();
    if (!flushed || out->error() != QFileDevice::NoError) {
        fileFailure(path, out->errorString(), failure);
        return false;
    }
    if (!ok) {
        // The writer's own device is the file: a writer that cannot start is the file's fault.
        if (failure->kind == ReportFailure::Kind::PrinterFailed)
            fileFailure(path, failure->reason, failure);
        return false; // the temporary file goes; an earlier file stays
    }
    if (const WriteResult written = file.commit(); !written) {
        fileFailure(path, written.reason(), failure);
        return false;
    }
    return true;
}

} // namespace

bool printerAvailable(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    if (!printer.outputFileName().isEmpty())
        return true; // the system's printing to a file
    const QString name = printer.printerName();
    return !name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull();
}

bool printReport(ReportDocument &document, QPrinter &printer, const ReportPageObserver &observe,
    ReportFailure *failure, const ProgressStep &progress)
{
    ReportFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = {};
    if (!printerAvailable(printer)) {
        failure->set(ReportFailure::Kind::NoPrinter, QStringLiteral("no printer is available"));
        return false;
    }
    const QPageLayout::Orientation before = printer.pageLayout().orientation();
    const bool landscape
        = document.definition().orientation == ReportDefinition::Orientation::Landscape;
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(document.definition().title);
    struct Restore {
        QPrinter &p;
        QPageLayout::Orientation o;
        ~Restore() { p.setPageOrientation(o); }
    } restore { printer, before };

    const QPageLayout layout = printer.pageLayout();
    const ReportPainter rp(document.definition(), layout.fullRect(QPageLayout::Millimeter).size());
    document.setLinesPerPage(rp.linesPerPage());

    const QString pdfFile
        = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!pdfFile.isEmpty())
        return printPdfFile(document, rp, printer, pdfFile, observe, failure, progress);

    const bool ok = paintPages(document, rp, printer, printer.fullPage(), layout,
        printer.resolution(), &printer, observe, failure, progress);
    if (ok && printer.printerState() == QPrinter::Error) {
        failure->set(ReportFailure::Kind::PrinterFailed,
            QStringLiteral("the printer reported an error"), printer.printerName());
        return false;
    }
    return ok;
}

bool writeReportPdf(ReportDocument &document, const QString &path, const QPageSize &paper,
    const ReportPageObserver &observe, QString *error, QString *failedFile,
    const ProgressStep &progress)
{
    const QSizeF mm = reportPaper(document.definition(), paper.size(QPageSize::Millimeter));
    const ReportPainter rp(document.definition(), mm);
    document.setLinesPerPage(rp.linesPerPage());
    ReportPdfWriter pdf(path, { document.databasePath() });
    if (const WriteResult opened = pdf.open(mm, document.definition().title); !opened) {
        pdfFailure(document, path, opened, error, failedFile);
        return false;
    }
    const ReportPageTexts texts = reportPageTexts(document);
    const bool ok = document.forEachPage(
        [&](const ReportPage &page) {
            rp.paint(pdf, page, texts);
            if (observe)
                observe(page);
            return pdf.isWriting() && (!progress || progress(page.number, page.count));
        },
        error);
    // A failed write ends the run early; the reason is then the file's.
    if (!ok && pdf.isWriting())
        return false; // the temporary file goes with the writer; an earlier file stays
    if (const WriteResult written = pdf.close(); !written) {
        pdfFailure(document, path, written, error, failedFile);
        return false;
    }
    return true;
}

QImage renderReportPage(ReportDocument &document, const ReportPainter &rp, int index, double dpi,
    ReportPage *content, QString *error)
{
    if (document.linesPerPage() != rp.linesPerPage())
        document.setLinesPerPage(rp.linesPerPage());
    ReportPage page;
    if (!document.page(index, &page, error))
        return {};
    const QSizeF mm = rp.paperMm();
    QImage image(qMax(1, int(std::lround(mm.width() / 25.4 * dpi))),
        qMax(1, int(std::lround(mm.height() / 25.4 * dpi))), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ReportQtCanvas canvas(painter, QPointF(0, 0), dpi);
    rp.paint(canvas, page, reportPageTexts(document));
    painter.end();
    if (content)
        *content = page;
    return image;
}
