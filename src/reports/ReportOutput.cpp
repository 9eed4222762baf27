#include "reports/ReportOutput.h"

#include "app/InputRoutines.h"
#include "reports/ReportDocument.h"
#include "reports/ReportPdfWriter.h"
#include "reports/ReportQtCanvas.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <cmath>

ReportPageTexts reportPageTexts(const ReportDocument &document)
{
    ReportPageTexts t;
    t.subtitle = document.subtitle();
    const ReportEnvironment &env = document.environment();
    const QString when = FormatoDataBreve(env.printedAt.date(), env.regional) + QLatin1Char(' ')
        + env.printedAt.time().toString(QStringLiteral("HH:mm"));
    const QString label = document.definition().printedOn;
    t.printedOn = label.isEmpty() ? when : label + QLatin1Char(' ') + when;
    t.footerLeft = QFileInfo(document.databasePath()).fileName();
    return t;
}

bool printReport(
    ReportDocument &document, QPrinter &printer, const ReportPageObserver &observe, QString *error)
{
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
    const double dpi = printer.resolution();
    // The painter starts at the printable area unless the printer draws the full page.
    QPointF origin;
    if (!printer.fullPage())
        origin = -QPointF(layout.paintRectPixels(printer.resolution()).topLeft());

    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("the printer cannot start: ") + printer.printerName()
                + printer.outputFileName();
        return false;
    }
    ReportQtCanvas canvas(painter, origin, dpi);
    const ReportPageTexts texts = reportPageTexts(document);
    bool first = true;
    const bool ok = document.forEachPage(
        [&](const ReportPage &page) {
            if (!first && !printer.newPage()) {
                if (error)
                    *error = QStringLiteral("the printer refused a new page");
                return false;
            }
            first = false;
            rp.paint(canvas, page, texts);
            if (observe)
                observe(page);
            return true;
        },
        error);
    if (!ok)
        printer.abort();
    painter.end();
    if (ok && printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("the printer reported an error");
        return false;
    }
    return ok;
}

bool writeReportPdf(ReportDocument &document, const QString &path, const QPageSize &paper,
    const ReportPageObserver &observe, QString *error)
{
    const QSizeF mm = reportPaper(document.definition(), paper.size(QPageSize::Millimeter));
    const ReportPainter rp(document.definition(), mm);
    document.setLinesPerPage(rp.linesPerPage());
    ReportPdfWriter pdf(path);
    if (!pdf.open(mm, document.definition().title, error))
        return false;
    const ReportPageTexts texts = reportPageTexts(document);
    const bool ok = document.forEachPage(
        [&](const ReportPage &page) {
            rp.paint(pdf, page, texts);
            if (observe)
                observe(page);
            return true;
        },
        error);
    return pdf.close(ok ? error : nullptr) && ok;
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
