#pragma once
// One run of a printed list or statistics print, as the printing windows ask
// for it: which definition, the preview title, where it goes and which records.

#include <QString>

class AppContext;
class QWidget;

struct ReportRequest {
    QString reportFile;        // bare file name, e.g. "Cli1.rpt"
    QString windowTitle;       // caption of the preview window
    int destination = 0;       // 0 preview window, 1 printer
    QString selectionFormula;  // empty: every record
};

// Runs the report against NomeDatabase. False, with a reason in *error, when
// the definition is missing or invalid, the formula cannot be parsed, or the
// printer fails; the caller then shows its own message.
bool EseguiReport(AppContext &ctx, QWidget *parent, const ReportRequest &request,
                  QString *error = nullptr);
