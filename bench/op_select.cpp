// SPDX-License-Identifier: GPL-3.0-or-later
// select: one selection formula applied as the list windows apply it (the
// customer list's or the movement list's definition, its selection compiled
// and the selected rows counted in one scan), with the number of rows or the
// error of the run.
#include "BenchOps.h"

#include "data/Database.h"

#include "reports/ListRequests.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportDocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace {

int selectRows(const BenchArgs &a)
{
    if (a.database.isEmpty() || !a.ledgerExists()) {
        std::fprintf(stderr, "no such database: %s\n", qPrintable(a.database));
        return 2;
    }
    const QString table = a.option(QStringLiteral("--table"), QStringLiteral("Customers"));
    QString file;
    if (table.compare(QLatin1String("Customers"), Qt::CaseInsensitive) == 0)
        file = ListRequests::customerFile(1, 0);
    else if (table.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        file = ListRequests::movementFile(false, 0);
    else {
        std::fprintf(stderr, "--table is Customers or History\n");
        return 2;
    }
    // A formula too long for one argument of the command line comes from a file.
    QString formula = a.option(QStringLiteral("--formula"));
    const QString formulaFile = a.option(QStringLiteral("--formula-file"));
    if (!formulaFile.isEmpty()) {
        QFile f(formulaFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(formulaFile));
            return 2;
        }
        formula = QString::fromUtf8(f.readAll());
    }

    ReportDefinition def;
    QString why;
    if (!ReportDefinition::load(
            QDir(reportsDir(a, QStringLiteral("Cli1.rpt"))).filePath(file), &def, &why)) {
        std::fprintf(stderr, "no report definition %s: %s\n", qPrintable(file), qPrintable(why));
        return 2;
    }
    const ReportEnvironment env { QLocale(), QDateTime::currentDateTime() };
    QElapsedTimer t;
    t.start();
    const QString database = a.ledger();
    const std::unique_ptr<ReportDocument> doc
        = ReportDocument::prepare(def, database, formula, env, false, &why);
    const double ms = t.nsecsElapsed() / 1e6;
    if (doc)
        std::printf("%s: %lld rows selected\n", qPrintable(def.table),
            static_cast<long long>(doc->rowCount()));
    else
        std::printf("error: %s\n", qPrintable(why));
    report("select", ms);
    return doc ? 0 : 1;
}

} // namespace

CORVAN_BENCH_OP("select",
    "select FILE.mdb --table Customers|History (--formula TEXT | --formula-file FILE) "
    "[--reports DIR]",
    selectRows);
