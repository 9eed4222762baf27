// SPDX-License-Identifier: GPL-3.0-or-later
// The record windows on a big ledger:
//   archive-open    the archive window opened and its first record shown
//   archive-last    move to the last record and read the exact count
//   archive-search  a search by customer code (about 100 matches) confirmed and shown
//   balance         SaldoCliente for one customer (median of many calls)
#include "BenchOps.h"

#include "TestFixture.h"
#include "data/Database.h"
#include "data/SaldoCliente.h"
#include "records/NavigationBar.h"
#include "records/frmArchivio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>

namespace {

// Returns true when the test app recorded no message. Otherwise it prints the last message to
// stderr and returns false. Each window operation uses it to fail a run that raised a message.
bool quiet(TestApp &app)
{
    if (app.messages->shown.isEmpty())
        return true;
    std::fprintf(stderr, "the window showed: %s\n", qPrintable(app.messages->last().text));
    return false;
}

// A customer code with the number of movements closest to `wanted`.
QString codeWithAbout(const QString &path, int wanted)
{
    // This opens a connection of its own, which is released when db goes out of scope. A ledger
    // that cannot be opened yields an empty code.
    auto db = Database::open(path);
    if (!db)
        return {};
    // Customers are grouped by their movement count and ordered by its distance from wanted. For
    // example, with wanted 100 and customers holding 97 and 104 movements, the distances are 3 and
    // 4, so the first customer wins. An empty History table yields an empty code.
    Statement q = db->select(QStringLiteral("SELECT RifCliente FROM History GROUP BY RifCliente "
                                            "ORDER BY abs(count(*) - ?) LIMIT 1"),
        { wanted });
    return q.next() ? q.value(0).toString() : QString();
}

// --code, else a code with about 100 movements (found by reading the whole
// table: only when no code is given).
QString chosenCode(const BenchArgs &a)
{
    const QString given = a.option(QStringLiteral("--code"));
    return given.isEmpty() ? codeWithAbout(a.database, 100) : given;
}

// The timer starts before the window is constructed, so construction, show and the first round of
// events are all counted. Success also requires the navigation caption to read exactly "Record:
// 1".
int archiveOpen(const BenchArgs &a)
{
    TestApp app;
    app.ctx().setNomeDatabase(a.database);
    QElapsedTimer t;
    t.start();
    frmArchivio w(app.ctx());
    w.show();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!quiet(app) || w.navigationBar()->caption() != QLatin1String("Record: 1")) {
        std::fprintf(stderr, "first record not shown\n");
        return 1;
    }
    report("archive-open", ms);
    return 0;
}

// The window is opened before the timer starts, so only the Last click, the count read and the
// following events are timed.
int archiveLast(const BenchArgs &a)
{
    TestApp app;
    app.ctx().setNomeDatabase(a.database);
    frmArchivio w(app.ctx());
    w.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w.navigationBar()->button(NavigationBar::Move::Last)->click();
    const qint64 count = w.Data1().recordCount();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    // Positions are zero-based. With 5000 records, the last one is at position 4999.
    if (!quiet(app) || w.Data1().absolutePosition() != count - 1) {
        std::fprintf(stderr, "not on the last record\n");
        return 1;
    }
    std::fprintf(stderr, "%lld records\n", static_cast<long long>(count));
    report("archive-last", ms);
    return 0;
}

int archiveSearch(const BenchArgs &a)
{
    TestApp app;
    app.ctx().setNomeDatabase(a.database);
    // The code is chosen before the window and timer, so any full-table scan in codeWithAbout
    // stays out of the measurement.
    const QString code = chosenCode(a);
    frmArchivio w(app.ctx());
    w.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    // Search mode is entered, the code is typed into the RifCliente box and the search is
    // confirmed, all inside the timed span. Success is the form ending in selection mode.
    w.findChild<QPushButton *>(QStringLiteral("cmdRicerca"))->click();
    // The static cast relies on the RifCliente box being a QLineEdit.
    static_cast<QLineEdit *>(w.box(frmArchivio::RifCliente))->setText(code);
    w.findChild<QPushButton *>(QStringLiteral("cmdConferma"))->click();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!quiet(app) || w.Modo() != RecordForm::kSelection) {
        std::fprintf(stderr, "search for %s found nothing\n", qPrintable(code));
        return 1;
    }
    std::fprintf(stderr, "%s: %lld movements\n", qPrintable(code),
        static_cast<long long>(w.Data1().recordCount()));
    report("archive-search", ms);
    return 0;
}

// Defaults to 200 calls. The customer code is chosen once, each call is timed on its own and the
// median is reported. The balance printed is the one from the last call.
int balance(const BenchArgs &a)
{
    const int calls = a.option(QStringLiteral("--calls"), QStringLiteral("200")).toInt();
    const QString code = chosenCode(a);
    QList<double> samples;
    qint64 balance = 0;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        const auto s = SaldoCliente(a.database, code);
        samples << t.nsecsElapsed() / 1e6;
        // The failed call's time has already been appended, but the function returns before any
        // report.
        if (!s) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(a.database));
            return 1;
        }
        balance = *s;
    }
    std::fprintf(stderr, "%s: balance %lld\n", qPrintable(code), static_cast<long long>(balance));
    report("balance", medianMs(samples));
    return 0;
}

} // namespace

// Each operation is registered under its name with the usage line shown for it.
CORVAN_BENCH_OP("archive-open", "archive-open FILE.mdb", archiveOpen);
CORVAN_BENCH_OP("archive-last", "archive-last FILE.mdb", archiveLast);
CORVAN_BENCH_OP("archive-search", "archive-search FILE.mdb [--code CODE]", archiveSearch);
CORVAN_BENCH_OP("balance", "balance FILE.mdb [--code CODE] [--calls N]", balance);
