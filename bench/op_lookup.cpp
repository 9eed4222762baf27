// SPDX-License-Identifier: GPL-3.0-or-later
// lookup: the code lookup window searching a root over all customers, the
// grid filled and the count shown, as the archive window opens it.
#include "BenchOps.h"

#include "TestFixture.h"
#include "data/Database.h"
#include "data/LookupSearch.h"
#include "lookup/frmHelp.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdio>

// Reads --root (default "ro"), opens the ledger and builds the lookup window over Customers,
// showing the Codice and RagioneSociale fields under two column titles. A pick lands in the local
// QLineEdit target. It returns 1 when the database cannot be opened or the window showed any
// message; otherwise it reports the time from the start click to the painted grid.
static int lookup(const BenchArgs &a)
{
    const QString root = a.option(QStringLiteral("--root"), QStringLiteral("ro"));
    TestApp app;
    QString error;
    std::unique_ptr<Database> db = Database::open(a.database, &error);
    if (!db) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(a.database), qPrintable(error));
        return 1;
    }
    QLineEdit target;
    LookupQuery query;
    query.table = QStringLiteral("Customers");
    query.fields = QStringList { QStringLiteral("Codice"), QStringLiteral("RagioneSociale") };
    frmHelp w(app.ctx(), nullptr, db.get(), db->path(), query,
        QStringList { QStringLiteral("Codice"), QStringLiteral("Ragione Sociale / Nome") },
        &target);
    w.show();
    // Pending events are handled here, before the timer starts, so the work of showing the window
    // is kept out of the measured time.
    QApplication::processEvents();
    // The widgets are found by their object names in frmHelp, so renaming one there breaks this
    // lookup.
    auto *txtRadice = w.findChild<QLineEdit *>(QStringLiteral("txtRadice"));
    auto *cmdAvvia = w.findChild<QPushButton *>(QStringLiteral("cmdAvvia"));
    auto *grid = w.findChild<QTableView *>(QStringLiteral("Griglia"));
    auto *count = w.findChild<QLabel *>(QStringLiteral("lblResoconto"));
    txtRadice->setText(root);

    // The measured span is the click on the start button, a forced repaint of the grid's viewport,
    // and one round of the events that follow.
    QElapsedTimer t;
    t.start();
    cmdAvvia->click();
    // Until the grid has painted its rows.
    grid->viewport()->repaint();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;

    // Any message the window raised fails the run, so a search that ended in an error or a notice
    // is never reported as a timing.
    if (!app.messages->shown.isEmpty()) {
        std::fprintf(stderr, "lookup showed: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    // The root and the count label's text go to stderr, which shows how many rows the root
    // matched.
    std::fprintf(stderr, "root \"%s\": %s\n", qPrintable(root), qPrintable(count->text()));
    report("lookup", ms);
    return 0;
}

CORVAN_BENCH_OP("lookup", "lookup FILE.mdb [--root TEXT]", lookup);
