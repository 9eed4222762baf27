#pragma once
// Where a prepared report goes: a printer, a PDF file or the image of one page.
// Whole runs stream their rows (ReportDocument::forEachPage); a page image
// reads only its own rows.

#include "reports/ReportPainter.h"

#include <QImage>
#include <QPageSize>
#include <QString>
#include <functional>

class QPrinter;
class ReportDocument;
struct ReportPage;

// Called with every page a run draws (tests read the printed rows with it).
using ReportPageObserver = std::function<void(const ReportPage &)>;

// The texts of a run's page frame: subtitle, print date, database file.
ReportPageTexts reportPageTexts(const ReportDocument &document);

// Prints every page on `printer` in the definition's orientation; the printer's
// own orientation is left as it was.
bool printReport(ReportDocument &document, QPrinter &printer, const ReportPageObserver &observe,
    QString *error = nullptr);

// Writes every page to a PDF file of paper `paper` (portrait size; the
// definition turns it).
bool writeReportPdf(ReportDocument &document, const QString &path, const QPageSize &paper,
    const ReportPageObserver &observe, QString *error = nullptr);

// One page as an image at `dpi`, paginated for `painter`'s paper.
QImage renderReportPage(ReportDocument &document, const ReportPainter &painter, int index,
    double dpi, ReportPage *content = nullptr, QString *error = nullptr);
