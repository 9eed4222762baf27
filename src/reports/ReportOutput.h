// SPDX-License-Identifier: GPL-3.0-or-later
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

// Why a run did not end as asked, so that each window says what happened.
struct ReportFailure {
    enum class Kind {
        None,
        NoPrinter, // no printer is chosen or installed, nor a PDF file to print to
        PrinterFailed, // the printer did not take the job, or stopped it
        ReportMissing, // the definition is missing, unreadable or does not fit the ledger,
                       // or the selection cannot be run
        DataError, // the ledger could not be opened or read
        FileError, // a PDF file could not be made
        Cancelled, // the operator stopped the run
    };
    Kind kind = Kind::None;
    QString reason; // the system's words, when it gave any
    QString file; // FileError: the file at fault; PrinterFailed: the printer's name

    void set(Kind k, const QString &why, const QString &what = {})
    {
        kind = k;
        reason = why;
        file = what;
    }
};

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

// Whether `printer` can take a job at all: a PDF printer with its file, or a
// printer the system knows.
bool printerAvailable(const QPrinter &printer);

// Prints every page on `printer` in the definition's orientation; the printer's
// own orientation is left as it was. A printer that makes a PDF file writes it
// as above. Nothing is begun on a printer that is not available. A printer's
// job that fails or is cancelled is abandoned and its painter ended.
bool printReport(ReportDocument &document, QPrinter &printer, const ReportPageObserver &observe,
    ReportFailure *failure, const ProgressStep &progress = {});

// Writes every page to a PDF file of paper `paper` (portrait size; the
// definition turns it).
bool writeReportPdf(ReportDocument &document, const QString &path, const QPageSize &paper,
    const ReportPageObserver &observe, QString *error = nullptr, QString *failedFile = nullptr,
    const ProgressStep &progress = {});

// One page as an image at `dpi`, paginated for `painter`'s paper.
QImage renderReportPage(ReportDocument &document, const ReportPainter &painter, int index,
    double dpi, ReportPage *content = nullptr, QString *error = nullptr);
