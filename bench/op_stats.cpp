// period-totals: every customer's total over a period written into the work
// column, as the statistics request's Confirm does.
// chart-window: the statistics chart window filled from those totals (chart of
// the top customers and the grid of every customer) and shown.
#include "BenchOps.h"

#include "TestFixture.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "stats/PeriodTotals.h"
#include "stats/StatisticChartWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {

// The last five calendar years of the ledger, unless --from / --to are given.
bool period(const BenchArgs &a, QDate *from, QDate *to)
{
    QString error;
    auto db = Database::open(a.database, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    Statement q = db->select(QStringLiteral("SELECT max(Data) FROM History"));
    const QDate last = q.next() ? QDate::fromString(q.value(0).toString(), Qt::ISODate) : QDate();
    const int year = last.isValid() ? last.year() : QDate::currentDate().year();
    *from = QDate::fromString(a.option(QStringLiteral("--from")), Qt::ISODate);
    *to = QDate::fromString(a.option(QStringLiteral("--to")), Qt::ISODate);
    if (!from->isValid())
        *from = QDate(year - 4, 1, 1);
    if (!to->isValid())
        *to = QDate(year, 12, 31);
    return true;
}

StatisticKind kind(const BenchArgs &a)
{
    return a.option(QStringLiteral("--statistic")) == QLatin1String("usage")
        ? StatisticKind::Usage
        : StatisticKind::Purchases;
}

int periodTotals(const BenchArgs &a)
{
    QDate from, to;
    if (!period(a, &from, &to))
        return 1;
    QList<double> samples;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QString error;
        const auto outcome = PeriodTotals::write(a.database, kind(a), from, to, &error);
        samples << t.nsecsElapsed() / 1e6;
        if (outcome != PeriodTotals::Outcome::Written) {
            std::fprintf(stderr, "period totals not written: %s\n", qPrintable(error));
            return 1;
        }
    }
    report("period-totals", medianMs(samples));
    return 0;
}

int chartWindow(const BenchArgs &a)
{
    QDate from, to;
    if (!period(a, &from, &to))
        return 1;
    if (PeriodTotals::write(a.database, kind(a), from, to) != PeriodTotals::Outcome::Written) {
        std::fprintf(stderr, "period totals not written\n");
        return 1;
    }
    const QString database = a.ledger();
    TestApp app;
    app.ctx().setNomeDatabase(database);
    const auto count = qint16(a.option(QStringLiteral("--count"), QStringLiteral("5")).toInt());
    const QString fromText = shortDateText(from, app.ctx().regional());
    const QString toText = shortDateText(to, app.ctx().regional());
    QList<double> samples;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        StatisticChartWindow w(app.ctx(), kind(a));
        if (!w.fill(count, fromText, toText)) {
            std::fprintf(
                stderr, "chart window not filled: %s\n", qPrintable(app.messages->last().text));
            return 1;
        }
        w.show();
        QApplication::processEvents();
        w.grab(); // the chart and the visible part of the grid painted once
        samples << t.nsecsElapsed() / 1e6;
    }
    report("chart-window", medianMs(samples));
    return 0;
}

} // namespace

CORVAN_BENCH_OP("period-totals",
    "period-totals FILE.mdb [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--statistic purchases|usage]",
    periodTotals);
CORVAN_BENCH_OP(
    "chart-window", "chart-window FILE.mdb [--count N] [--statistic purchases|usage]", chartWindow);
