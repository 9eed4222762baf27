// SPDX-License-Identifier: GPL-3.0-or-later
// startup: the main window built, its start-up run and the window shown.
#include "BenchOps.h"

#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "shell/frmCorvan.h"

#include <QApplication>
#include <QElapsedTimer>

// Times the main window from just before it is built until one round of pending events has run
// after show(). It returns 1 without a report when start-up put up any message, so a failed start
// never counts as a time.
static int startup(const BenchArgs &a)
{
    TestApp app;
    // The setting and database.ini are written before the timer starts, so writing them is not
    // part of the measured time.
    app.ctx().settings().write(QStringLiteral("LinguaCorrente"), QStringLiteral("0"));
    ConfigFile::writeOneLine(app.dir(), QStringLiteral("database.ini"), a.database);
    QElapsedTimer t;
    t.start();
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    // Runs the events that building, starting and showing the window left pending, so they fall
    // inside the measured time.
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!app.messages->shown.isEmpty()) {
        std::fprintf(stderr, "start-up showed: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    report("startup", ms);
    return 0;
}

CORVAN_BENCH_OP("startup", "startup FILE.mdb", startup);
