#pragma once
// One run of a printed list or statistics print, as the printing windows ask
// for it: which definition, the preview title, where it goes and which records.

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
};

// What a caller may add to a run.
struct ReportOptions {
    QString subtitle; // when not empty, printed instead of the definition's
                      // subtitle (e.g. the period of a statistic)
    qint64 openingBalance = 0; // a statement's balance before its period
};

// Runs the report against NomeDatabase. False, with a reason in *error, when
// the definition is missing or invalid, the formula cannot be parsed, or the
// printer fails; the caller then shows its own message.
// The definition is looked for in the current directory first, then in the
// program's own reports folder. Destination 0 opens the preview window
// (modal, non-blocking: the call returns once its first page is shown);
// destination 1 prints every page on ReportPrinter(ctx), with a progress
// window whose Cancel abandons the job (that counts as done: true).
bool runReport(
    AppContext &ctx, QWidget *parent, const ReportRequest &request, QString *error = nullptr);
bool runReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
    const ReportOptions &options, QString *error = nullptr);

// The printer of this run of the program: what "Imposta stampante" chose stays
// for every later run. Tests point it at a PDF file (setOutputFileName).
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

// Called with every page a print or export draws (tests read the rows with it).
void setReportPageObserver(AppContext &ctx, std::function<void(const ReportPage &)> observer);
