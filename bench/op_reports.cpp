// SPDX-License-Identifier: GPL-3.0-or-later
// Printed lists: the balance refresh of the customer list, the first page of
// the movement list preview, and a movement list written to PDF.
#include "BenchOps.h"

#include "TestFixture.h"
#include "data/Database.h"
#include "reports/BalanceRefresh.h"
#include "reports/ListRequests.h"
#include "reports/ReportPreview.h"
#include "reports/ReportRun.h"
#include "reports/StmElencoMovimenti.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// Processor time used by the process, in milliseconds. For example, a clock of 250000 ticks at
// 1000000 ticks per second gives 250 ms. Differences between two readings give CPU time to print
// beside the wall time.
double cpuMs() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// Every report operation calls this first and returns 2 when the database name is empty or no
// ledger exists for it.
bool usable(const BenchArgs &a)
{
    if (a.database.isEmpty() || !a.ledgerExists()) {
        std::fprintf(stderr, "no such database: %s\n", qPrintable(a.database));
        return false;
    }
    return true;
}

int refreshBalances(const BenchArgs &a)
{
    if (!usable(a))
        return 2;
    // qMax keeps at least one run, so "--runs 0" or a non-numeric value still gives one run.
    const int runs = qMax(1, a.option(QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    QList<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        QString why;
        const BalanceRefresh::Outcome o = BalanceRefresh::run(a.database, &why);
        wall << t.nsecsElapsed() / 1e6;
        cpu << cpuMs() - c0;
        // Any outcome other than Done stops every remaining run and returns 1, with the reason the
        // refresh wrote into why.
        if (o != BalanceRefresh::Outcome::Done) {
            std::fprintf(stderr, "refresh failed: %s\n", qPrintable(why));
            return 1;
        }
    }
    // Only the wall-clock median is reported. The CPU median is printed beside it for comparison.
    std::fprintf(stderr, "(median of %d runs; cpu %.1f ms)\n", runs, medianMs(cpu));
    report("refresh-balances", medianMs(wall));
    return 0;
}

// The movement list window, all customers, all dates, "Anteprima": done when
// the preview shows its first page (movement-list-first-page); then until the
// preview has counted the whole list (movement-list-count).
int movementListFirstPage(const BenchArgs &a)
{
    if (!usable(a))
        return 2;
    const QString database = a.ledger();
    TestApp app; // works in a folder of its own
    app.ctx().setProgramReportsDir(reportsDir(a, QStringLiteral("mov.rpt")));
    app.ctx().setNomeDatabase(database);
    StmElencoMovimenti w(app.ctx());
    w.show();
    QApplication::processEvents();
    // The range from 01/01/1900 to 31/12/2100 covers every movement dated between those days, so
    // the list holds all of them.
    w.findChild<QLineEdit *>(QStringLiteral("txtDaData"))->setText(QStringLiteral("01/01/1900"));
    w.findChild<QLineEdit *>(QStringLiteral("txtAData"))->setText(QStringLiteral("31/12/2100"));
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    // The first-page time is measured right after the click returns, so it covers whatever the
    // click does before returning. The check that follows confirms a page image exists.
    w.findChild<QPushButton *>(QStringLiteral("cmdAnteprima"))->click();
    const double ms = t.nsecsElapsed() / 1e6;
    const double cpu = cpuMs() - c0;
    auto *preview = w.findChild<ReportPreview *>();
    if (!preview || preview->pageImage().isNull() || !app.messages->shown.isEmpty()) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    std::fprintf(stderr, "(first page lines %lld; cpu %.1f ms)\n",
        static_cast<long long>(preview->pageContent().lines.size()), cpu);
    report("movement-list-first-page", ms);
    // Then the rest is counted while the first page is shown: page count,
    // totals and last page.
    while (!preview->isComplete() && app.messages->shown.isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The same timer that measured the first page is read again, so the count time includes the
    // first-page time.
    const double all = t.nsecsElapsed() / 1e6;
    // The wait above also ends as soon as a message appears, and an incomplete preview then fails
    // the run.
    if (!preview->isComplete()) {
        std::fprintf(stderr, "count failed: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    std::fprintf(stderr, "(%d pages)\n", preview->pageCount());
    report("movement-list-count", all);
    preview->close();
    return 0;
}

// About 100,000 movements (the period --from .. --to, dd/mm/yyyy) of all
// customers to PDF, as the preview's export writes it.
int movementListPdf(const BenchArgs &a)
{
    if (!usable(a))
        return 2;
    const QString database = a.ledger();
    // The starting folder is saved before TestApp is created, so a relative --out is resolved
    // against the folder the bench was started in. For example, "--out x.pdf" run from /home/u
    // gives /home/u/x.pdf.
    const QString startDir = QDir::currentPath();
    TestApp app; // works in a folder of its own
    app.ctx().setProgramReportsDir(reportsDir(a, QStringLiteral("mov.rpt")));
    app.ctx().setNomeDatabase(database);
    const QDate from
        = QDate::fromString(a.option(QStringLiteral("--from"), QStringLiteral("01/01/2010")),
            QStringLiteral("dd/MM/yyyy"));
    const QDate to
        = QDate::fromString(a.option(QStringLiteral("--to"), QStringLiteral("31/12/2011")),
            QStringLiteral("dd/MM/yyyy"));
    const QString given = a.option(QStringLiteral("--out"));
    // Without --out, the PDF is written as mov.pdf in the test app's folder.
    const QString out = given.isEmpty() ? app.path(QStringLiteral("mov.pdf"))
                                        : QFileInfo(QDir(startDir), given).absoluteFilePath();
    ReportRequest request;
    // The request is built the way the list window builds it: the movement report file, window
    // title text 327, and a selection formula for the from..to period.
    request.reportFile = ListRequests::movementFile(false, 0);
    request.windowTitle = app.ctx().Testo(327);
    request.selectionFormula = ListRequests::movementFormula(from, to, false, {});
    qint64 rows = 0;
    int pages = 0;
    // The observer is called once per page. It counts the page and the page's Detail lines. For
    // example, a page with two headers, 50 details and one total adds one page and 50 rows.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) {
        ++pages;
        for (const ReportLine &l : p.lines)
            rows += l.kind == ReportLine::Kind::Detail ? 1 : 0;
    });
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    QString why;
    if (!exportReportPdf(app.ctx(), request, out, &why)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(why));
        return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    // Dividing the file size by 1048576 gives megabytes. For example, 5242880 bytes prints as 5.0
    // MB.
    std::fprintf(stderr, "(%lld movements, %d pages, %.1f MB of PDF; cpu %.1f ms)\n",
        static_cast<long long>(rows), pages, QFileInfo(out).size() / 1048576.0, cpuMs() - c0);
    report("movement-list-pdf-100k", ms);
    return 0;
}

} // namespace

// Each operation is registered with its usage line. The PDF operation's name reflects its default
// period, which is expected to hold about 100,000 movements.
CORVAN_BENCH_OP("refresh-balances", "refresh-balances FILE.mdb [--runs N]", refreshBalances);
CORVAN_BENCH_OP("movement-list-first-page", "movement-list-first-page FILE.mdb [--reports DIR]",
    movementListFirstPage);
CORVAN_BENCH_OP("movement-list-pdf-100k",
    "movement-list-pdf-100k FILE.mdb [--from dd/mm/yyyy --to dd/mm/yyyy --out FILE.pdf]",
    movementListPdf);
