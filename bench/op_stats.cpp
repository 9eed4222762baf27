// SPDX-License-Identifier: GPL-3.0-or-later
// period-totals: every customer's total over a period written into the work
// column, as the statistics request's Confirm does.
// chart-window: the statistics chart window filled from those totals (chart of
// the top customers and the grid of every customer), shown, until the chart and
// the grid have been painted on screen.
// chart-scroll: the chart scrolled from the top to the end, a wheel step at a
// time, each step painted.
#include "BenchOps.h"

#include "TestFixture.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "stats/PeriodTotals.h"
#include "stats/StatisticChartWindow.h"

#include <QAbstractScrollArea>
#include <QTableView>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QScrollBar>
#include <cstdio>

using namespace Qt::StringLiterals;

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

// Notes when a widget has been painted on screen (not into a pixmap).
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The period totals of the arguments' period (*from to *to) written into the
// ledger, as the request window writes them before the chart opens.
bool totalsWritten(const BenchArgs &a, QDate *from, QDate *to)
{
    if (!period(a, from, to))
        return false;
    if (PeriodTotals::write(a.database, kind(a), *from, *to) != PeriodTotals::Outcome::Written) {
        std::fprintf(stderr, "period totals not written\n");
        return false;
    }
    return true;
}

int chartWindow(const BenchArgs &a)
{
    QDate from, to;
    if (!totalsWritten(a, &from, &to))
        return 1;
    const QString database = a.ledger();
    TestApp app;
    app.ctx().setNomeDatabase(database);
    const auto count = qint16(a.option(QStringLiteral("--count"), QStringLiteral("5")).toInt());
    const QString fromText = shortDateText(from, app.ctx().regional());
    const QString toText = shortDateText(to, app.ctx().regional());
    QList<double> samples, fills;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        StatisticChartWindow w(app.ctx(), kind(a));
        if (!w.fill(count, fromText, toText)) {
            std::fprintf(
                stderr, "chart window not filled: %s\n", qPrintable(app.messages->last().text));
            return 1;
        }
        fills << t.nsecsElapsed() / 1e6;
        // The first screen: the window laid out and both the chart and the
        // grid painted on it by the event loop, as a user first sees them.
        PaintWatch chart, grid;
        auto *graph = qobject_cast<QAbstractScrollArea *>(w.findChild<QWidget *>(u"Graph1"_s));
        if (!graph) {
            std::fprintf(stderr, "no chart in the window\n");
            return 1;
        }
        graph->viewport()->installEventFilter(&chart);
        w.Grid1->viewport()->installEventFilter(&grid);
        w.show();
        QElapsedTimer limit;
        limit.start();
        while (!(chart.painted && grid.painted) && limit.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!(chart.painted && grid.painted)) {
            std::fprintf(stderr, "chart window never painted\n");
            return 1;
        }
        samples << t.nsecsElapsed() / 1e6;
        graph->viewport()->removeEventFilter(&chart);
        w.Grid1->viewport()->removeEventFilter(&grid);
    }
    std::printf("chart-window fill: %.1f ms\n", medianMs(fills));
    report("chart-window", medianMs(samples));
    return 0;
}

// Scrolling the chart: one step of the wheel after another from the top to the
// end, each painted on screen at once; the time of one step.
int chartScroll(const BenchArgs &a)
{
    QDate from, to;
    if (!totalsWritten(a, &from, &to))
        return 1;
    TestApp app;
    app.ctx().setNomeDatabase(a.ledger());
    const auto count = qint16(a.option(QStringLiteral("--count"), QStringLiteral("32767")).toInt());
    StatisticChartWindow w(app.ctx(), kind(a));
    if (!w.fill(count, shortDateText(from, app.ctx().regional()),
            shortDateText(to, app.ctx().regional()))) {
        std::fprintf(
            stderr, "chart window not filled: %s\n", qPrintable(app.messages->last().text));
        return 1;
    }
    w.show();
    QApplication::processEvents();
    auto *graph = qobject_cast<QAbstractScrollArea *>(w.findChild<QWidget *>(u"Graph1"_s));
    if (!graph) {
        std::fprintf(stderr, "no chart in the window\n");
        return 1;
    }
    QScrollBar *bar = graph->verticalScrollBar();
    const int step = std::max(1, 3 * bar->singleStep());
    const int steps = std::max(1, std::min(2000, bar->maximum() / step));
    QList<double> samples;
    for (int i = 1; i <= steps; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(i == steps ? bar->maximum() : i * step);
        graph->viewport()->repaint();
        samples << t.nsecsElapsed() / 1e6;
    }
    std::printf("chart-scroll: %d steps\n", steps);
    report("chart-scroll", medianMs(samples));
    return 0;
}

} // namespace

CORVAN_BENCH_OP("period-totals",
    "period-totals FILE.mdb [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--statistic purchases|usage]",
    periodTotals);
CORVAN_BENCH_OP(
    "chart-window", "chart-window FILE.mdb [--count N] [--statistic purchases|usage]", chartWindow);
CORVAN_BENCH_OP(
    "chart-scroll", "chart-scroll FILE.mdb [--count N] [--statistic purchases|usage]", chartScroll);
