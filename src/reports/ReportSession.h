// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the report runs of one application share: the chosen printer and the
// page observer. Kept on the application object, so two contexts (two tests)
// never share a printer.

#include "reports/ReportOutput.h"

#include <memory>

class AppContext;
class ReportDocument;
struct ReportRequest;
struct ReportOptions;

const ReportPageObserver &reportPageObserver(AppContext &ctx);

// Finds, reads and prepares the request's definition against NomeDatabase;
// with `firstPagesFirst` the index is left to be read later (a preview).
std::unique_ptr<ReportDocument> prepareReport(AppContext &ctx, const ReportRequest &request,
    const ReportOptions &options, bool snapshot, ReportFailure *failure,
    bool firstPagesFirst = false);

// Prints a prepared run on ReportPrinter(ctx) (printReport); the printer is
// not replaced meanwhile, and is replaced afterwards when the run left it busy.
bool printOnReportPrinter(AppContext &ctx, ReportDocument &document, ReportFailure *failure,
    const ProgressStep &progress);
