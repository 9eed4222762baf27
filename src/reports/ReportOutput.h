#pragma once
// Where a prepared report goes: a printer, a PDF file or the image of one page.
// Whole runs stream their rows (ReportDocument::forEachPage); a page image
// reads only its own rows.

#include "core/Seams.h"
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

// Where a run writes a file, the file is made beside its target under a
// temporary name and takes the target's place only once it is complete: a run
// that fails or is interrupted leaves an earlier file as it was. When the file
// itself is at fault (it cannot be created, written or put in its place)
// *failedFile receives its name and *error the system's reason; other failures
// leave *failedFile as it was. `progress` is told each page drawn; when it
// answers false the run stops as if it had failed (a printer's job is
// abandoned, a file's earlier version stays), without a reason of its own.

// Prints every page on `printer` in the definition's orientation; the printer's
// own orientation is left as it was. A printer that makes a PDF file writes it
// as above.
bool printReport(ReportDocument &document, QPrinter &printer, const ReportPageObserver &observe,
    QString *error = nullptr, QString *failedFile = nullptr, const ProgressStep &progress = {});

// Writes every page to a PDF file of paper `paper` (portrait size; the
// definition turns it).
bool writeReportPdf(ReportDocument &document, const QString &path, const QPageSize &paper,
    const ReportPageObserver &observe, QString *error = nullptr, QString *failedFile = nullptr,
    const ProgressStep &progress = {});

// One page as an image at `dpi`, paginated for `painter`'s paper.
QImage renderReportPage(ReportDocument &document, const ReportPainter &painter, int index,
    double dpi, ReportPage *content = nullptr, QString *error = nullptr);
