// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of a printed list or statistics print, as the printing windows ask
// for it: which definition, the preview title, where it goes and which records.

#include "reports/ReportOutput.h"

#include <QString>
#include <functional>

class AppContext;
class QPrinter;
class QWidget;
struct ReportPage;

struct ReportRequest {
    QString reportFile; // bare file name, e.g. "Cli1.rpt"
    QString windowTitle; // caption of the preview window
    int destination = 0; // 0 preview window, 1 printer
    QString selectionFormula; // empty: every record
    QString fileName {}; // the name a file of this run is proposed under, without
                         // extension, in the window's language; empty: the
                         // definition's file name
};

// The name a PDF file of the run is proposed under ("Cli1.pdf").
QString proposedPdfName(const ReportRequest &request);

// What a caller may add to a run.
struct ReportOptions {
    QString subtitle; // when not empty, printed instead of the definition's
                      // subtitle (e.g. the period of a statistic)
    qint64 openingBalance = 0; // a statement's balance before its period
};

// Runs the report against NomeDatabase. False, with the reason in *failure,
// when the definition is missing or invalid, the formula cannot be parsed, the
// ledger cannot be read, no printer is available or the printer fails; the
// caller then shows reportFailureText(). The versions with a QString take
// only the reason's words.
// The definition is looked for in the current directory first, then in the
// program's own reports folder. Destination 0 opens the preview window
// (modal, non-blocking: the call returns once its first page is shown);
// destination 1 prints every page on ReportPrinter(ctx), with a progress
// window, shown at once, whose Cancel abandons the job (that counts as done:
// true). Nothing is prepared for a printer that is not available.
bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, ReportFailure *failure);
bool runReport(
    AppContext &ctx, QWidget *parent, const ReportRequest &request, ReportFailure *failure);
bool runReport(
    AppContext &ctx, QWidget *parent, const ReportRequest &request, QString *error = nullptr);
bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, QString *error = nullptr);

// What a window says about a failed run: Testo(848) and `missingHint` (the
// window's file hint, " 'cli*.rpt'.") for a definition or selection at fault,
// its own text for no printer, a printer that failed, an unreadable ledger or
// a file that could not be made. Empty for a cancelled run.
QString reportFailureText(
    AppContext &ctx, const ReportFailure &failure, const QString &missingHint);

// The printer of this run of the program: what "Imposta stampante" chose stays
// for every later run. Tests point it at a PDF file (setOutputFileName). A
// printer that a failed job left busy is replaced, outside a run, by a fresh
// one with the same choices, so a failure never stops later runs.
QPrinter &ReportPrinter(AppContext &ctx);

// The menu item "Imposta stampante": the print dialog on ReportPrinter(ctx);
// false when cancelled (nothing changes then).
bool setUpPrinter(AppContext &ctx, QWidget *parent);

// Full path of a report definition as a run finds it; empty when missing.
QString reportPath(const AppContext &ctx, const QString &reportFile);

// Writes the whole report to a PDF file on the printer's paper, as the preview
// window's export does. The file takes its place only once it is complete;
// when the file itself is at fault, *failedFile receives its name and *error
// the system's reason. Its progress goes to ctx.progress(); a cancel there
// ends it with false, no file and no reason.
bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const QString &pdfPath,
    QString *error = nullptr, QString *failedFile = nullptr);
bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const ReportOptions &options,
    const QString &pdfPath, QString *error = nullptr, QString *failedFile = nullptr);
bool exportReportPdf(AppContext &ctx, const ReportRequest &request, const ReportOptions &options,
    const QString &pdfPath, ReportFailure *failure);

// Called with every page a print or export draws (tests read the rows with it).
void setReportPageObserver(AppContext &ctx, std::function<void(const ReportPage &)> observer);
