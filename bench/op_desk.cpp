// SPDX-License-Identifier: GPL-3.0-or-later
// A customer's statement (first page of the preview, or a PDF file) and the
// backup copy of a ledger with its check, as the windows run them.
#include "BenchOps.h"

#include "data/Database.h"

#include "TestFixture.h"
#include "data/Backup.h"
#include "reports/ReportPreview.h"
#include "reports/StatementWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

namespace {

// The statement window of --code for --from .. --to (dd/mm/yyyy): the time
// until the preview shows its first page, or with --out the PDF file written.
int statement(const BenchArgs &a)
{
    // The statement needs a ledger code and an existing ledger; without them the usage line goes
    // to stderr and 2 is returned, the same status backup gives for bad arguments.
    const QString code = a.option(QStringLiteral("--code"));
    if (a.database.isEmpty() || !a.ledgerExists() || code.isEmpty()) {
        std::fprintf(stderr,
            "usage: corvan-bench statement FILE.mdb --code C [--from dd/mm/yyyy --to "
            "dd/mm/yyyy] [--out X.pdf]\n");
        return 2;
    }
    // The ledger path and the starting folder are read before TestApp moves into its own folder,
    // so that a relative --out can later be resolved against the folder the bench was started in.
    const QString database = a.ledger();
    const QString startDir = QDir::currentPath();
    TestApp app; // works in a folder of its own; Italian dates dd/mm/yyyy
    app.ctx().setProgramReportsDir(reportsDir(a, QStringLiteral("Statement.rpt")));
    app.ctx().setNomeDatabase(database);
    StatementWindow w(app.ctx(), code);
    w.show();
    QApplication::processEvents();
    // When --from or --to is not given, the range runs from 01/01/1900 to 31/12/2100.
    w.txtFrom->setText(a.option(QStringLiteral("--from"), QStringLiteral("01/01/1900")));
    w.txtTo->setText(a.option(QStringLiteral("--to"), QStringLiteral("31/12/2100")));
    const QString given = a.option(QStringLiteral("--out"));
    qint64 rows = 0;
    int pages = 0;
    // The observer counts the pages and the detail lines of each page produced. Only the PDF path
    // prints these counts; the preview path prints preview->pageCount() instead.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) {
        ++pages;
        for (const ReportLine &l : p.lines)
            rows += l.kind == ReportLine::Kind::Detail ? 1 : 0;
    });
    QElapsedTimer t;
    if (!given.isEmpty()) {
        const QString out = QFileInfo(QDir(startDir), given).absoluteFilePath();
        // The absolute PDF name is queued before the click, so the window's request for a file
        // name is answered from the queue.
        app.files->names.enqueue(out);
        t.start();
        // The timer runs from just before the click to just after it returns, so the measured time
        // includes whatever the click handler does before returning.
        w.cmdPdf->click();
        const double ms = t.nsecsElapsed() / 1e6;
        // Any message shown by the window counts as a failure, even when the file was written.
        if (!app.messages->shown.isEmpty() || !QFileInfo::exists(out)) {
            std::fprintf(stderr, "no PDF: %s\n", qPrintable(app.messages->last().text));
            return 1;
        }
        std::fprintf(stderr, "(%lld movements, %d pages)\n", static_cast<long long>(rows), pages);
        report("statement-pdf", ms);
        return 0;
    }
    t.start();
    w.cmdPreview->click();
    const double ms = t.nsecsElapsed() / 1e6;
    // The preview is looked up as a child of the statement window. The run succeeds only if the
    // preview exists, has a first-page image and no message was shown.
    auto *preview = w.findChild<ReportPreview *>();
    if (!preview || preview->pageImage().isNull() || !app.messages->shown.isEmpty()) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    std::fprintf(stderr, "(%d pages)\n", preview->pageCount());
    report("statement-first-page", ms);
    preview->close();
    return 0;
}

// The File menu's backup: the copy, then the check of the copy.
int backup(const BenchArgs &a)
{
    const QString out = a.rest.value(0);
    if (a.database.isEmpty() || !QFileInfo::exists(a.database) || out.isEmpty()) {
        std::fprintf(stderr, "usage: corvan-bench backup FILE.mdb OUT.mdb\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    // The timer starts before the copy. `copied` holds the time for the copy alone and `ms` the
    // time for copy plus quick check, so the printed check time is their difference.
    if (const WriteResult copied = Backup::copyLedger(a.database, out); !copied) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(copied.text()));
        return 1;
    }
    const double copied = t.nsecsElapsed() / 1e6;
    const Backup::CheckResult check = Backup::checkLedger(out, Backup::CheckDepth::Quick);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!check.sound()) {
        std::fprintf(stderr, "check failed: %s %s\n", qPrintable(check.problems.join(u';')),
            qPrintable(check.error));
        return 1;
    }
    std::fprintf(stderr, "(%lld customers, %lld movements; copy %.1f ms, check %.1f ms)\n",
        static_cast<long long>(check.customers), static_cast<long long>(check.movements), copied,
        ms - copied);
    report("backup", ms);
    // The full check uses checkLedger's default depth and is timed on its own clock. Its result
    // changes only the reported label; the exit status stays 0.
    if (a.rest.contains(QStringLiteral("--full-check"))) {
        QElapsedTimer full;
        full.start();
        const bool sound = Backup::checkLedger(out).sound();
        report(sound ? "full-check" : "full-check (problems found)", full.nsecsElapsed() / 1e6);
    }
    return 0;
}

} // namespace

// Each registration pairs an operation name and its usage line with the function that runs it.
CORVAN_BENCH_OP("statement",
    "statement FILE.mdb --code C [--from dd/mm/yyyy --to dd/mm/yyyy] [--out X.pdf]", statement);
CORVAN_BENCH_OP("backup", "backup FILE.mdb OUT.mdb [--full-check]", backup);
