// SPDX-License-Identifier: GPL-3.0-or-later
// calldesk: the call window on a big ledger. Typing a customer code reads the
// name and the balance at every keystroke; the save inserts one movement.
// Works on a copy of a file, so the ledger given is left as it was; on a
// server ledger the movement saved is deleted again.
#include "BenchOps.h"

#include "TestFixture.h"
#include "calldesk/frmHotLine.h"
#include "data/Database.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

static int calldesk(const BenchArgs &a)
{
    TestApp app;
    const bool server = Database::isServerName(a.database);
    const QString copy = workingLedger(a.database, app.dir());
    if (copy.isEmpty())
        return 1;
    app.ctx().setNomeDatabase(copy);
    QString code;
    {
        auto db = app.open();
        db->setLongWork(true); // a count over every movement, before the timing
        // The customer with the most movements is the slowest to sum.
        Statement q = db->select(QStringLiteral(
            "SELECT RifCliente FROM History GROUP BY RifCliente ORDER BY count(*) DESC LIMIT 1"));
        if (!q.next()) {
            std::fprintf(stderr, "the ledger has no movements\n");
            return 1;
        }
        code = q.value(0).toString();
    }

    frmHotLine w(app.ctx());
    w.show();
    QApplication::processEvents();
    auto *txtCliente = w.findChild<QLineEdit *>(QStringLiteral("txtCliente"));
    QList<double> perKey;
    for (QChar c : code) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(txtCliente, c.toLatin1());
        perKey << t.nsecsElapsed() / 1e6;
    }
    report("calldesk-keystroke", medianMs(perKey));

    w.findChild<QPlainTextEdit *>(QStringLiteral("txtDescrizione"))
        ->setPlainText(QStringLiteral("bench"));
    w.findChild<QLineEdit *>(QStringLiteral("txtGettoni"))->setText(QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    w.findChild<QPushButton *>(QStringLiteral("cmdFine"))->click();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!app.messages->shown.isEmpty() || w.isVisible()) {
        std::fprintf(
            stderr, "the call was not written: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    report("calldesk-save", ms);
    if (server) {
        auto db = app.open();
        db->exec(QStringLiteral("DELETE FROM History WHERE Descrizione = 'bench' AND Indice = "
                                "(SELECT max(Indice) FROM History)"));
    }
    return 0;
}

CORVAN_BENCH_OP("calldesk", "calldesk FILE.mdb", calldesk);
