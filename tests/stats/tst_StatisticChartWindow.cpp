// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalDriver.h"
#include "StatsTestUtil.h"
#include "TestFixture.h"
#include "data/Database.h"
#include "stats/PeriodTotals.h"
#include "stats/StatisticRequestWindow.h"
#include "stats/StatisticRows.h"

#include "reports/ReportDocument.h"
#include "reports/ReportRun.h"
#include "stats/StatisticBarChart.h"
#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

using Kind = StatisticKind;
using Drawn = StatisticBarChart::Drawn;
// Lets StatisticKind sit in QTest data columns, so the `addColumn<Kind>` and `QFETCH(Kind, …)`
// pairs below compile and carry the kind per row.
Q_DECLARE_METATYPE(StatisticKind)

namespace {

// Customers C01..Cnn named "Cliente nn", with the given totals already written.
void customersWithTotals(TestApp &app, const QList<int> &totals)
{
    // The database is created before any customer is added; each call starts the ledger empty.
    app.createDatabase();
    for (int i = 0; i < totals.size(); ++i) {
        // Codes are padded to two digits: i = 0 gives "C01" and i = 9 gives "C10". Past 99 the
        // code grows to three digits, so codes sort by code order only up to 99 customers.
        const QString code = u"C%1"_s.arg(i + 1, 2, 10, QChar(u'0'));
        app.addCustomer(code, u"Cliente %1"_s.arg(i + 1, 2, 10, QChar(u'0')));
        // The total is written after the insert, keyed by code, so whatever total addCustomer
        // leaves is replaced by totals[i].
        app.exec(
            u"UPDATE Customers SET RiepilogoGettoni = ? WHERE Codice = ?"_s, { totals[i], code });
    }
}

// A ledger of many customers with names and totals as a busy service has
// them: names of every length up to 40 characters (some shared), totals in
// the thousands, a few of 0. Customer i has code Knnnnn.
void manyCustomers(TestApp &app, int customers)
{
    // Names cycle the tables: kinds by i % 8, people by (i / 8) % 8, suffixes by i % 6. The first
    // two repeat every 64 customers and the triple every 192, so larger ledgers share names.
    static const char *const kinds[] = { "Elettrodomestici", "Studio", "Società Edile", "Taylor",
        "Pasticceria", "Tipografia", "Ferramenta", "O'Connor Hardware" };
    static const char *const people[]
        = { "Perù Caffè", "Barbieri", "Sant'Elia", "Dental", "De Luca", "Rossi", "Wright", "Bo" };
    // The empty suffix leaves a trailing blank, which the trimmed() below removes.
    static const char *const suffixes[] = { "S.n.c.", "S.p.A.", "& Sons", "di Sàbato", "", "Ltd" };
    app.createDatabase();
    auto db = app.open();
    // One transaction covers every batch, so the ledger is either written whole or the helper
    // fails.
    Transaction transaction(*db);
    QVERIFY(transaction.isActive());
    // Rows go in 400 per INSERT statement, which binds 1200 values; 32767 customers take 82
    // statements.
    const int batch = 400;
    for (int from = 0; from < customers; from += batch) {
        QString sql = u"INSERT INTO Customers (Codice, RagioneSociale, ClienteAttivo,"
                      " RiepilogoGettoni) VALUES "_s;
        QVariantList values;
        for (int i = from; i < std::min(customers, from + batch); ++i) {
            // Only the first tuple of a batch has no leading comma.
            sql += i == from ? u"(?, ?, TRUE, ?)"_s : u", (?, ?, TRUE, ?)"_s;
            // Trimmed before the cut, so the 40-character limit counts no trailing blank.
            const QString name
                = u"%1 %2 %3"_s
                      .arg(QString::fromUtf8(kinds[i % 8]), QString::fromUtf8(people[(i / 8) % 8]),
                          QString::fromUtf8(suffixes[i % 6]))
                      .trimmed()
                      .left(40);
            // Every i with i % 13 == 7 gets 0. Any other i gets a total from 1 to 6866: i = 0
            // gives 6866, and i = 1 gives 6866 − 1053 = 5813. The product is taken in 64 bits
            // before the remainder.
            const int total = i % 13 == 7 ? 0 : 6866 - int((qint64(i) * 7919) % 6866);
            // The code is "K" and five digits, such as K00042, so codes up to 99999 keep one width
            // and sort like their index.
            values << u"K%1"_s.arg(i, 5, 10, QChar(u'0')) << name << total;
        }
        // A failed QVERIFY here records the failure and returns from this helper only; the calling
        // test keeps running.
        QVERIFY(db->exec(sql, values));
    }
    QVERIFY(transaction.commit());
}

// Reads the chart's bar values by index, in bar order.
QList<int> values(StatisticChartWindow &w)
{
    QList<int> v;
    for (qsizetype k = 0; k < w.Graph1->barCount(); ++k)
        v << w.Graph1->barValue(k);
    return v;
}

// Reads the chart's bar names by index, in the same order as values().
QStringList labels(StatisticChartWindow &w)
{
    QStringList l;
    for (qsizetype k = 0; k < w.Graph1->barCount(); ++k)
        l << w.Graph1->barName(k);
    return l;
}

// Returns the three cells as display text, so the total keeps the grid's formatting, such as the
// leading blank in " 12".
QStringList gridRow(StatisticChartWindow &w, int row)
{
    QStringList cells;
    for (int c = 0; c < 3; ++c)
        cells << w.Grid1->model()->index(row, c).data().toString();
    return cells;
}

// The chart painted now, as it is on the screen: what it drew.
QList<Drawn> painted(StatisticChartWindow &w)
{
    // repaint() paints at once, so lastPaint() describes the chart at its current scroll position
    // and not an earlier paint.
    w.Graph1->viewport()->repaint();
    return w.Graph1->lastPaint();
}

// Keeps the texts of one kind in the order they were painted.
QStringList paintedTexts(StatisticChartWindow &w, Drawn::Kind kind)
{
    QStringList out;
    for (const Drawn &d : painted(w))
        if (d.kind == kind)
            out << d.text;
    return out;
}

// The bars whose lines are painted, from the top.
QList<qsizetype> paintedLines(StatisticChartWindow &w)
{
    // Records a bar index for each painted name, so the first entry is the top line in view.
    QList<qsizetype> out;
    for (const Drawn &d : painted(w))
        if (d.kind == Drawn::Kind::Name)
            out << d.bar;
    return out;
}

// Whether bar k's line shows whole, above the axis.
bool lineInView(StatisticChartWindow &w, qsizetype k)
{
    // True only when bar k's name was painted and its rectangle lies wholly inside the bar area;
    // an unpainted bar gives false.
    for (const Drawn &d : painted(w))
        if (d.kind == Drawn::Kind::Name && d.bar == k)
            return w.Graph1->barArea().contains(d.rect);
    return false;
}

// Why the lines painted do not each show their whole name and, beside the end
// of the bar, its value, clear of each other; empty when they do. Only the
// lines in view are painted.
QString unreadable(StatisticChartWindow &w)
{
    // Every check below uses this one paint, so all of them describe the same scroll position.
    const QList<Drawn> drawn = painted(w);
    const QRect view = w.Graph1->viewport()->rect();
    // QMap keeps its keys in order, so the loop below walks the painted lines by ascending bar
    // index. A later value or bar for the same index replaces the earlier one; only names are
    // checked for duplicates.
    QMap<qsizetype, Drawn> names, texts;
    QMap<qsizetype, QRect> bars;
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Kind::Name) {
            if (names.contains(d.bar))
                return u"name drawn twice: "_s + d.text;
            names.insert(d.bar, d);
        } else if (d.kind == Drawn::Kind::Value) {
            texts.insert(d.bar, d);
        } else if (d.kind == Drawn::Kind::Bar) {
            bars.insert(d.bar, d.rect);
        }
    }
    // A paint with no names fails, so an empty chart never counts as readable.
    if (names.isEmpty())
        return u"no line painted"_s;
    // The line height is taken from the first painted name and used for every line.
    const int line = names.first().rect.height();
    // Allows two lines beyond the whole lines of the bar area, one cut at the top and one at the
    // bottom. With a 600-pixel area and 20-pixel lines, up to 32 names may be painted.
    if (names.size() > w.Graph1->barArea().height() / line + 2)
        return u"%1 lines painted where %2 show"_s.arg(names.size()).arg(view.height() / line);
    // INT_MIN lets the first line pass the overlap test whatever its top.
    int previousBottom = INT_MIN;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const qsizetype k = it.key();
        const Drawn &name = it.value();
        const QString whole = w.Graph1->barName(k);
        if (name.text != whole)
            return u"name not whole: "_s + name.text;
        // The rectangle must be at least as wide as the font's advance for the whole name, so an
        // elided or clipped draw fails.
        if (name.rect.width() < w.Graph1->fontMetrics().horizontalAdvance(whole))
            return u"name cut short: "_s + whole;
        // A top above the previous line's bottom fails. A top equal to it passes, because
        // QRect::bottom() is top + height − 1.
        if (name.rect.top() < previousBottom)
            return u"lines overlap at "_s + whole;
        previousBottom = name.rect.bottom();
        if (!texts.contains(k))
            return u"no value beside "_s + whole;
        const Drawn &value = texts[k];
        const qint32 v = w.Graph1->barValue(k);
        // The value must be the bare number, with no grouping or padding: 40000 must read "40000".
        if (value.text != QString::number(v))
            return u"value %1 written as %2"_s.arg(v).arg(value.text);
        // The value and the name must share a line, with their centres at most one pixel apart.
        if (qAbs(value.rect.center().y() - name.rect.center().y()) > 1)
            return u"value off the line of "_s + whole;
        // The value must lie within the viewport's width, and the name must not start left of 0.
        if (value.rect.left() < 0 || value.rect.right() > view.right() || name.rect.left() < 0)
            return u"text out of the chart at "_s + whole;
        // The value must start right of the name's last pixel.
        if (value.rect.left() <= name.rect.right())
            return u"value over the name of "_s + whole;
        // A zero total must have no bar, and the distance check is skipped for it.
        if (v == 0) {
            if (bars.contains(k))
                return u"a bar drawn for 0 at "_s + whole;
            continue;
        }
        if (!bars.contains(k))
            return u"no bar for "_s + whole;
        const QRect bar = bars[k];
        // The bar must start right of the name, so the name is never painted over.
        if (bar.left() <= name.rect.right())
            return u"bar over the name of "_s + whole;
        // A positive bar has its value to the right of its end; a negative bar has its value to
        // the left of its left edge. With a bar ending at x = 300 and the value starting at x =
        // 305, the distance is 5, which passes the 1–12 pixel range.
        const int distance
            = v > 0 ? value.rect.left() - bar.right() : bar.left() - value.rect.right();
        if (distance < 1 || distance > 12)
            return u"value not beside the bar's end at "_s + whole;
    }
    // An empty string means every painted line passed.
    return {};
}

// Counts what reaches a widget: a layout that keeps feeding itself shows as
// resizes and paints that never stop.
class EventCount : public QObject {
public:
    // The filter has no parent, so whoever creates it must delete it.
    explicit EventCount(QObject *watched) { watched->installEventFilter(this); }
    // These counters only grow; tests read them after a quiet period, so zero means nothing
    // happened.
    int paints = 0, resizes = 0, layouts = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            ++paints;
            break;
        case QEvent::Resize:
            ++resizes;
            break;
        case QEvent::LayoutRequest:
            ++layouts;
            break;
        default:
            break;
        }
        // Returning false lets every event go on to the widget; the filter only counts.
        return false;
    }
};

} // namespace

// Each slot builds its own TestApp and ledger. QTest runs the slots in declaration order and pairs
// each `x_data` with `x` by name.
class TestStatisticChartWindow : public QObject {
    Q_OBJECT
private slots:
    void twinsAreConfigured_data();
    void twinsAreConfigured();
    void chartPoints_data();
    void chartPoints();
    void gridListsEveryCustomerInOrder();
    void gridModelHoldsTogether();
    void sameNameKeepsItsOwnBar();
    void everyBarReadable_data();
    void everyBarReadable();
    void scrollsToTheLastBar_data();
    void scrollsToTheLastBar();
    void showsAndResizesWithoutALoop_data();
    void showsAndResizesWithoutALoop();
    void followsThePalette_data();
    void followsThePalette();
    void emptyPeriodSaysSo_data();
    void emptyPeriodSaysSo();
    void tiesInTheSameOrderOnScreenAndPaper_data();
    void tiesInTheSameOrderOnScreenAndPaper();
    void databaseErrorShowsNoWindow();
    void closes_data();
    void closes();
    void printerSetupShowsTheDialog();
    void printCancelledPrintsNothing();
    void printWithoutPrinterSaysSo();
    void printRequest_data();
    void printsEveryCustomerWithThePeriod();
    void printRequest();
    void missingReport_data();
    void missingReport();
    void manualTellsWhatNotEnoughDataMeans_data();
    void manualTellsWhatNotEnoughDataMeans();
};

// The two kinds share one window class and differ in object name, caption, summary label, third
// column header and title format.
void TestStatisticChartWindow::twinsAreConfigured_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("title");
    // Purchases turns the typed "01/02/24" into "01/02/2024" in the title; usage keeps it as
    // typed.
    QTest::newRow("purchases") << Kind::Purchases << "frmGraAcquistoGettoni"
                               << "Statistica acquisto gettoni"
                               << "Resoconto acquisto"
                               << QStringList { u"Codice"_s, u"Ragione sociale"_s,
                                      u"Gettoni acquistati"_s }
                               << "Statistica acquisto gettoni dal 01/02/2024 al 31/12/2024";
    QTest::newRow("usage") << Kind::Usage << "frmGraUsoGettoni"
                           << "Statistica consumo gettoni"
                           << "Resoconto consumo"
                           << QStringList { u"Codice"_s, u"Ragione sociale"_s,
                                  u"Gettoni adoperati"_s }
                           << "Statistica consumo gettoni dal 01/02/24 al 31/12/2024";
}

void TestStatisticChartWindow::twinsAreConfigured()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, summary);
    QFETCH(QStringList, headers);
    QFETCH(QString, title);
    TestApp app;
    // Two customers are enough for a fill with count 5 to succeed; one would give the
    // not-enough-data message.
    customersWithTotals(app, { 3, 1 });
    StatisticChartWindow w(app.ctx(), kind);
    QCOMPARE(w.objectName(), name);
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.lblResoconto->text(), summary);
    QVERIFY(w.lblResoconto->font().underline());
    QCOMPARE(w.cmdStampa->text(), u"Stampa"_s);
    QCOMPARE(w.cmdEsci->text(), u"Esci"_s);
    QCOMPARE(w.mnuFile->title(), u"File"_s);
    QCOMPARE(w.mnuFileImposta->text(), u"Imposta stampante"_s);
    QVERIFY(w.mnuFileSep->isSeparator());
    QCOMPARE(w.mnuFileFine->text(), u"Fine"_s);

    // The purchase title shows the typed dates as dates; the usage one as typed.
    QVERIFY(w.fill(5, u"01/02/24"_s, u"31/12/2024"_s));
    QCOMPARE(w.lblTitolo->text(), title);
    QVERIFY(w.lblTitolo->font().bold());
    QCOMPARE(w.lblTitolo->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(w.Grid1->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // 800, 3000 and 1600 twips, widened alike for a font taller than the one
    // they were made for; the grid shows the three whole.
    const double twip = w.logicalDpiX() / 1440.0;
    const int code = w.Grid1->columnWidth(0);
    QVERIFY(code >= qRound(800 * twip));
    QVERIFY(qAbs(w.Grid1->columnWidth(1) - code * 3000 / 800) <= 2);
    QVERIFY(qAbs(w.Grid1->columnWidth(2) - code * 2) <= 2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The viewport must be at least as wide as all three header sections, so no column is cut off.
    QVERIFY(w.Grid1->viewport()->width() >= w.Grid1->horizontalHeader()->length());
    QVERIFY(app.messages->shown.isEmpty());
}

// By these rows: count 0 succeeds with no bars; one customer succeeds only with count 1; otherwise
// the points are min(count, customers) and need two or more customers.
void TestStatisticChartWindow::chartPoints_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("points"); // -1: not enough data, no window
    QTest::newRow("one customer, count 1") << 1 << 1 << 1;
    QTest::newRow("one customer, count 2") << 1 << 2 << -1;
    QTest::newRow("one customer, count 5") << 1 << 5 << -1;
    QTest::newRow("no customers") << 0 << 5 << -1;
    QTest::newRow("no customers, count 0") << 0 << 0 << -1;
    QTest::newRow("two customers, count 5") << 2 << 5 << 2;
    QTest::newRow("three customers, count 5") << 3 << 5 << 3;
    QTest::newRow("twenty customers, count 5") << 20 << 5 << 5;
    QTest::newRow("twenty customers, count 20") << 20 << 20 << 20;
    QTest::newRow("count 0") << 3 << 0 << 0;
    QTest::newRow("one customer, count 0") << 1 << 0 << 0;
}

void TestStatisticChartWindow::chartPoints()
{
    QFETCH(int, customers);
    QFETCH(int, count);
    QFETCH(int, points);
    TestApp app;
    QList<int> totals;
    for (int i = 0; i < customers; ++i)
        totals << (i * 7) % 11; // out of order, with equal totals
    customersWithTotals(app, totals);
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    const bool filled = w.fill(qint16(count), u"01/01/2024"_s, u"31/12/2024"_s);
    // The busy indicator must be back to depth 0 whether the fill succeeded or failed.
    QCOMPARE(app.busy->depth, 0);
    if (points < 0) {
        QVERIFY(!filled);
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.messages->last().text,
            u"Non risultano dati sufficienti all'elaborazione di una statistica!"_s);
        // Each expected message comes with the application's title and an exclamation icon.
        QCOMPARE(app.messages->last().title, u"Corvan"_s);
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        return;
    }
    QVERIFY(filled);
    QVERIFY(app.messages->shown.isEmpty());
    QCOMPARE(w.Graph1->barCount(), points);
    // The grid lists every customer whatever the count; only the chart is cut to count.
    QCOMPARE(w.Grid1->model()->rowCount(), customers);
    // The chart shows the first rows of the grid, in the same order.
    QCOMPARE(labels(w).size(), points);
    for (int k = 0; k < points; ++k) {
        QCOMPARE(labels(w)[k], gridRow(w, k)[1]);
        // The grid's total is trimmed because later rows carry a leading blank.
        QCOMPARE(values(w)[k], gridRow(w, k)[2].trimmed().toInt());
    }
}

// The grid's model keeps the rules every view relies on (counts, indexes,
// parents, headers, flags, signals) from the empty window through each fill.
void TestStatisticChartWindow::gridModelHoldsTogether()
{
    TestApp app;
    customersWithTotals(app, { 5, 12, 0, -3, 5, 40000 });
    StatisticChartWindow w(app.ctx(), Kind::Usage);
    // The tester is attached before the first fill, so it checks the empty model and every signal
    // emitted by both fills. Failures are reported through QtTest.
    QAbstractItemModelTester tester(
        w.Grid1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(w.fill(3, QStringLiteral("01/01/2024"), QStringLiteral("31/12/2024")));
    QCOMPARE(w.Grid1->model()->rowCount(), 6);
    // Removing two customers makes the second fill shrink the model from 6 rows to 4.
    app.exec(QStringLiteral("DELETE FROM Customers WHERE Codice IN ('C01', 'C02')"));
    QVERIFY(w.fill(2, QStringLiteral("01/01/2024"), QStringLiteral("31/12/2024")));
    QCOMPARE(w.Grid1->model()->rowCount(), 4);
}

void TestStatisticChartWindow::gridListsEveryCustomerInOrder()
{
    TestApp app;
    customersWithTotals(app, { 5, 12, 0, -3, 5, 40000 });
    StatisticChartWindow w(app.ctx(), Kind::Usage);
    QVERIFY(w.fill(3, u"01/01/2024"_s, u"31/12/2024"_s));
    QCOMPARE(w.Grid1->model()->rowCount(), 6);
    // Highest first, equal totals by code; the first total bare, the
    // later ones with a blank before them unless negative.
    QCOMPARE(gridRow(w, 0), (QStringList { u"C06"_s, u"Cliente 06"_s, u"40000"_s }));
    QCOMPARE(gridRow(w, 1), (QStringList { u"C02"_s, u"Cliente 02"_s, u" 12"_s }));
    QCOMPARE(gridRow(w, 2), (QStringList { u"C01"_s, u"Cliente 01"_s, u" 5"_s }));
    QCOMPARE(gridRow(w, 3), (QStringList { u"C05"_s, u"Cliente 05"_s, u" 5"_s }));
    QCOMPARE(gridRow(w, 4), (QStringList { u"C03"_s, u"Cliente 03"_s, u" 0"_s }));
    QCOMPARE(gridRow(w, 5), (QStringList { u"C04"_s, u"Cliente 04"_s, u"-3"_s }));
    // Count 3 takes rows 0–2, so "Cliente 05", with the same total as "Cliente 01", is left off by
    // the tie on code.
    QCOMPARE(labels(w), (QStringList { u"Cliente 06"_s, u"Cliente 02"_s, u"Cliente 01"_s }));
    QCOMPARE(values(w), (QList<int> { 40000, 12, 5 }));
}

void TestStatisticChartWindow::sameNameKeepsItsOwnBar()
{
    TestApp app;
    app.createDatabase();
    const QString longName = u"Società Cooperativa Edile dell'Appennino"_s;
    // 40 characters is the longest name manyCustomers produces.
    QCOMPARE(longName.size(), 40);
    app.addCustomer(u"A"_s, longName);
    app.addCustomer(u"B"_s, longName);
    app.addCustomer(u"C"_s, u"Altro"_s);
    // The expected values 9, 8 and 7 below rely on Indice being 1, 2 and 3 for A, B and C in
    // insertion order.
    app.exec(u"UPDATE Customers SET RiepilogoGettoni = 10 - Indice"_s);
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    // The bars follow grid positions, so two customers with the same name give two bars and are
    // not merged.
    QCOMPARE(labels(w), (QStringList { longName, longName, u"Altro"_s }));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Each on a line of its own, with its own bar and value.
    QCOMPARE(paintedTexts(w, Drawn::Kind::Name), (QStringList { longName, longName, u"Altro"_s }));
    QCOMPARE(paintedTexts(w, Drawn::Kind::Value), (QStringList { u"9"_s, u"8"_s, u"7"_s }));
    QCOMPARE(unreadable(w), QString());
}

void TestStatisticChartWindow::everyBarReadable_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint16>("language");
    // Language 0 is Italian and 1000 English in every TestApp below. The last row asks for 32767
    // bars from 1005 customers and gets 1005.
    QTest::newRow("5 values") << 40 << 5 << qint16(0);
    QTest::newRow("15 values") << 40 << 15 << qint16(1000);
    QTest::newRow("30 values, Italian") << 40 << 30 << qint16(0);
    QTest::newRow("30 values, English") << 40 << 30 << qint16(1000);
    QTest::newRow("1000 values") << 1005 << 1000 << qint16(0);
    QTest::newRow("more values than customers") << 1005 << 32767 << qint16(1000);
}

void TestStatisticChartWindow::everyBarReadable()
{
    QFETCH(int, customers);
    QFETCH(int, count);
    QFETCH(qint16, language);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    app.createDatabase();
    {
        auto db = app.open();
        Transaction transaction(*db);
        QVERIFY(transaction.isActive());
        for (int i = 0; i < customers; ++i) {
            const QString code = u"K%1"_s.arg(i, 4, 10, QChar(u'0'));
            const QString name = u"Ragione Sociale Cliente %1"_s.arg(i, 4, 10, QChar(u'0'));
            // Large, small, 0 and below 0.
            const int total = i % 9 == 4 ? 0 : i % 11 == 5 ? -(i % 7) - 1 : (i * 7919) % 90000;
            QVERIFY(db->exec(u"INSERT INTO Customers (Codice, RagioneSociale, ClienteAttivo,"
                             " RiepilogoGettoni) VALUES (?, ?, TRUE, ?)"_s,
                { code, name, total }));
        }
        QVERIFY(transaction.commit());
    }
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(qint16(count), u"01/01/2024"_s, u"31/12/2024"_s));
    const int points = std::min(count, customers);
    QCOMPARE(w.Graph1->barCount(), points);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(unreadable(w), QString());
    // value(0) returns 0 on an empty list too; the unreadable() check above already rules out an
    // empty paint.
    QCOMPARE(paintedLines(w).value(0), 0);
    // Further down, and at the end, where the totals below 0 are.
    QScrollBar *bar = w.Graph1->verticalScrollBar();
    // Checks halfway down and then at the end, where the negative totals sort.
    for (int at : { bar->maximum() / 2, bar->maximum() }) {
        bar->setValue(at);
        QCOMPARE(unreadable(w), QString());
    }
    // After the scroll to the maximum, the last bar's line must show whole.
    QVERIFY(lineInView(w, points - 1));
    // The window keeps its size; the chart scrolls within its frame.
    QVERIFY(w.height() <= 760);
    QVERIFY(w.Shape1->rect().contains(w.Graph1->geometry()));
}

void TestStatisticChartWindow::scrollsToTheLastBar_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("count");
    QTest::newRow("5 values") << 3000 << 5;
    QTest::newRow("1000 values") << 3000 << 1000;
    QTest::newRow("32767 values") << 32767 << 32767;
}

void TestStatisticChartWindow::scrollsToTheLastBar()
{
    QFETCH(int, customers);
    QFETCH(int, count);
    TestApp app;
    manyCustomers(app, customers);
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(qint16(count), u"01/01/2024"_s, u"31/12/2024"_s));
    // In every row count does not exceed customers, so the bar count equals count.
    QCOMPARE(w.Graph1->barCount(), count);
    QCOMPARE(w.Grid1->model()->rowCount(), customers);
    const qsizetype last = count - 1;
    // The chart shows the first rows of the grid, in the same order.
    QCOMPARE(w.Graph1->barName(last), gridRow(w, int(last))[1]);
    QCOMPARE(w.Graph1->barValue(last), gridRow(w, int(last))[2].trimmed().toInt());
    w.show();
    w.activateWindow();
    // Waiting for the window to be active lets the key clicks below reach the chart.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(unreadable(w), QString());
    QVERIFY(lineInView(w, 0));
    // A click on the chart gives it the keys.
    QTest::mouseClick(w.Graph1->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(w.Graph1->hasFocus());

    // End shows the last bar, Home the first again.
    QTest::keyClick(w.Graph1, Qt::Key_End);
    QVERIFY(lineInView(w, last));
    QCOMPARE(unreadable(w), QString());
    QTest::keyClick(w.Graph1, Qt::Key_Home);
    QVERIFY(lineInView(w, 0));
    // Five bars fit without scrolling, so the scroll range is 0 and the paging checks are skipped.
    if (count <= 5) {
        QCOMPARE(w.Graph1->verticalScrollBar()->maximum(), 0);
        return;
    }
    // Page Down brings the next lines, keeping the last one in view; Page
    // Up goes back.
    const QList<qsizetype> firstPage = paintedLines(w);
    QTest::keyClick(w.Graph1, Qt::Key_PageDown);
    const QList<qsizetype> secondPage = paintedLines(w);
    // Page Down must move the top line down, but not past the old page's last line, so at least
    // one line stays in view. If the first page shows bars 0–24, the second must start between 1
    // and 24.
    QVERIFY(secondPage.first() > firstPage.first());
    QVERIFY(secondPage.first() <= firstPage.last());
    QCOMPARE(unreadable(w), QString());
    QTest::keyClick(w.Graph1, Qt::Key_PageUp);
    // Page Up must bring back exactly the first page.
    QCOMPARE(paintedLines(w), firstPage);

    // The wheel scrolls a few lines; the scroll bar anywhere.
    QWidget *view = w.Graph1->viewport();
    const QPointF at(100, 100);
    // An angle delta of −120 is one wheel notch towards the user, which scrolls down.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY(paintedLines(w).first() > 0);
    QScrollBar *bar = w.Graph1->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // Halfway, the top line must be within count/10 + 5 of count/2: 500 ± 104 for 1000 bars, and
    // 16383 ± 3281 for 32767.
    QVERIFY(qAbs(paintedLines(w).first() - count / 2) < count / 10 + 5);
    QCOMPARE(unreadable(w), QString());
    bar->setValue(bar->maximum());
    QVERIFY(lineInView(w, last));
    // At the maximum, the last painted name and value must be the last bar's.
    QCOMPARE(paintedTexts(w, Drawn::Kind::Name).last(), w.Graph1->barName(last));
    QCOMPARE(paintedTexts(w, Drawn::Kind::Value).last(), QString::number(w.Graph1->barValue(last)));
}

void TestStatisticChartWindow::showsAndResizesWithoutALoop_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("5 values") << 5;
    QTest::newRow("1000 values") << 1000;
    QTest::newRow("32767 values") << 32767;
}

// On a screen that lays the window out as a desktop does, the chart settles:
// laying it out never asks for another layout.
void TestStatisticChartWindow::showsAndResizesWithoutALoop()
{
    QFETCH(int, count);
    TestApp app;
    // 3000 customers with counts up to 32767: the largest row gets 3000 bars.
    manyCustomers(app, 3000);
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(qint16(count), u"01/01/2000"_s, u"31/12/2027"_s));
    // The chart is found by object name, as a plain QWidget.
    auto *chart = w.findChild<QWidget *>(u"Graph1"_s);
    QVERIFY(chart);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Each resize gets 20 ms to lay out before the next, which drives the chart through several
    // sizes.
    for (const QSize size :
        { QSize(900, 760), QSize(700, 500), QSize(1200, 900), QSize(640, 480), QSize(1000, 700) }) {
        w.resize(size);
        QTest::qWait(20);
    }
    QTest::qWait(50);
    // The counters are installed only after the window has settled, so they count only what the
    // chart does with no input at all.
    EventCount events(chart);
    QList<EventCount *> inside;
    // Every widget inside the chart, its viewport and scroll bars included, gets its own counter.
    for (QWidget *child : chart->findChildren<QWidget *>())
        inside << new EventCount(child);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QTest::qWait(50);
    int paints = events.paints, resizes = events.resizes, layouts = events.layouts;
    for (EventCount *c : std::as_const(inside)) {
        paints += c->paints;
        resizes += c->resizes;
        layouts += c->layouts;
    }
    // The child counters are freed before the comparisons, which return early on failure.
    qDeleteAll(inside);
    QCOMPARE(resizes, 0);
    QCOMPARE(layouts, 0);
    QCOMPARE(paints, 0);
    QVERIFY(w.isVisible());
}

// The chart reads in a dark palette as in a light one: its colours are the
// palette's.
void TestStatisticChartWindow::followsThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestStatisticChartWindow::followsThePalette()
{
    QFETCH(bool, dark);
    TestApp app;
    customersWithTotals(app, { 30, 120, 0 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    // The dark palette sets six roles and the light one three; the checks below read only Base,
    // Highlight and the text's contrast.
    QPalette palette = w.palette();
    if (dark) {
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::Window, QColor(45, 45, 45));
        palette.setColor(QPalette::Text, QColor(235, 235, 235));
        palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
        palette.setColor(QPalette::Mid, QColor(90, 90, 90));
    } else {
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
    }
    // The palette is set before the fill and the show, so the first paint already uses it.
    w.setPalette(palette);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<Drawn> drawn = painted(w);
    // Points are scaled by the device pixel ratio: at ratio 2, the point (10, 5) reads the image
    // pixel (20, 10).
    const QImage image = w.Graph1->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    auto colourAt = [&](QPoint p) { return image.pixelColor((QPointF(p) * ratio).toPoint()); };
    // The background, the bars and the darkest or lightest pixel of each text.
    QCOMPARE(colourAt(QPoint(2, w.Graph1->barArea().bottom() - 2)), palette.color(QPalette::Base));
    int bars = 0, texts = 0;
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Kind::Bar) {
            // A bar's centre must be exactly the Highlight colour.
            QCOMPARE(colourAt(d.rect.center()), palette.color(QPalette::Highlight));
            ++bars;
        } else if (d.kind == Drawn::Kind::Name || d.kind == Drawn::Kind::Value) {
            // Takes the largest lightness difference from Base anywhere in the text's rectangle;
            // it must exceed 150 of 255. Text of lightness 235 on the dark Base of 30 gives 205.
            int strongest = 0;
            const int base = palette.color(QPalette::Base).lightness();
            for (int y = d.rect.top(); y <= d.rect.bottom(); ++y)
                for (int x = d.rect.left(); x <= d.rect.right(); ++x)
                    strongest = std::max(strongest, qAbs(colourAt({ x, y }).lightness() - base));
            QVERIFY2(strongest > 150, qPrintable(d.text));
            ++texts;
        }
    }
    // Totals 30, 120 and 0 give two bars, since 0 gets none, and six texts: three names and three
    // values.
    QCOMPARE(bars, 2);
    QCOMPARE(texts, 6);
}

void TestStatisticChartWindow::emptyPeriodSaysSo_data()
{
    QTest::addColumn<qint16>("language");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("notice");
    QTest::newRow("Italian") << qint16(0) << Kind::Purchases << "Nessun movimento nel periodo";
    QTest::newRow("English") << qint16(1000) << Kind::Usage << "No movements in this period";
}

void TestStatisticChartWindow::emptyPeriodSaysSo()
{
    QFETCH(qint16, language);
    QFETCH(Kind, kind);
    QFETCH(QString, notice);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    // All totals are 0, so the chart has nothing to draw, yet fill succeeds with no message.
    customersWithTotals(app, { 0, 0, 0 });
    StatisticChartWindow w(app.ctx(), kind);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    QVERIFY(app.messages->shown.isEmpty());
    // The grid still lists every customer with its total.
    QCOMPARE(w.Grid1->model()->rowCount(), 3);
    // With every total equal, the order is by code, so C01 comes first with a bare "0".
    QCOMPARE(gridRow(w, 0), (QStringList { u"C01"_s, u"Cliente 01"_s, u"0"_s }));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The notice alone, inside the chart: no empty 0-1 axis, no bars.
    const QList<Drawn> drawn = painted(w);
    // The notice must be the only thing painted: no axis, names or bars.
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn[0].kind, Drawn::Kind::Notice);
    QCOMPARE(drawn[0].text, notice);
    QVERIFY(w.Graph1->viewport()->rect().contains(drawn[0].rect));

    // A period with movements shows no notice.
    app.exec(u"UPDATE Customers SET RiepilogoGettoni = 4 WHERE Codice = 'C02'"_s);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    QVERIFY(paintedTexts(w, Drawn::Kind::Name).contains(u"Cliente 02"_s));
    QVERIFY(paintedTexts(w, Drawn::Kind::Notice).isEmpty());
}

void TestStatisticChartWindow::tiesInTheSameOrderOnScreenAndPaper_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint16>("language");
    QTest::newRow("purchases, Italian") << Kind::Purchases << qint16(0);
    QTest::newRow("usage, English") << Kind::Usage << qint16(1000);
}

void TestStatisticChartWindow::tiesInTheSameOrderOnScreenAndPaper()
{
    QFETCH(Kind, kind);
    QFETCH(qint16, language);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    app.createDatabase();
    // Entered in an order that is not the codes' order, codes in mixed case.
    const QList<std::pair<QString, int>> customers { { u"ZETA"_s, 5 }, { u"beta"_s, 7 },
        { u"DELTA"_s, 5 }, { u"Alfa"_s, 5 }, { u"gamma"_s, 7 }, { u"C1"_s, 9 }, { u"b2"_s, 5 } };
    for (const auto &[code, total] : customers) {
        app.addCustomer(code, u"Ditta "_s + code);
        app.exec(u"UPDATE Customers SET RiepilogoGettoni = ? WHERE Codice = ?"_s, { total, code });
    }
    StatisticChartWindow w(app.ctx(), kind);
    QVERIFY(w.fill(4, u"01/01/2024"_s, u"31/12/2024"_s));
    QStringList screen;
    for (int r = 0; r < w.Grid1->model()->rowCount(); ++r)
        screen
            << gridRow(w, r).replaceInStrings(QRegularExpression(u"^ (?=\\d)"_s), u""_s).join(u'|');

    QList<ReportPage> printed;
    // The observer collects each printed page, so the report's detail lines can be compared with
    // the grid.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    // With an output file set, the print goes to that PDF instead of a printer.
    ReportPrinter(app.ctx()).setOutputFileName(app.path(u"statistica.pdf"_s));
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QStringList paper;
    for (const ReportPage &p : printed)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                paper << l.cells.join(u'|');
    QCOMPARE(screen, paper);
    // Ties are broken by code without regard to case: alfa, b2, delta, zeta. Byte order would put
    // "b2" after "ZETA".
    QCOMPARE(screen,
        (QStringList { u"C1|Ditta C1|9"_s, u"beta|Ditta beta|7"_s, u"gamma|Ditta gamma|7"_s,
            u"Alfa|Ditta Alfa|5"_s, u"b2|Ditta b2|5"_s, u"DELTA|Ditta DELTA|5"_s,
            u"ZETA|Ditta ZETA|5"_s }));
    // The chart shows the first of them, in the same order.
    QCOMPARE(labels(w),
        (QStringList { u"Ditta C1"_s, u"Ditta beta"_s, u"Ditta gamma"_s, u"Ditta Alfa"_s }));
}

void TestStatisticChartWindow::databaseErrorShowsNoWindow()
{
    TestApp app;
    app.createDatabase();
    const QString missing = app.path(u"sparito.mdb"_s);
    // The database name now points to a file that does not exist, so opening it fails.
    app.ctx().setNomeDatabase(missing);
    // Created on the heap because the window discards itself; the QPointer tracks that.
    auto *w = new StatisticChartWindow(app.ctx(), Kind::Purchases);
    QPointer<StatisticChartWindow> guard(w);
    // MostraStatistica must return false without showing the window.
    QVERIFY(!w->MostraStatistica(5, u"01/01/2024"_s, u"31/12/2024"_s));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        u"Errore di accesso al database "_s + missing
            + u". L'operazione corrente verrà terminata"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    // QTRY_VERIFY keeps processing events, so a deferred deletion has time to run.
    QTRY_VERIFY(guard.isNull()); // discarded unseen
}

void TestStatisticChartWindow::closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit") << "cmdEsci";
    QTest::newRow("menu Fine") << "mnuFileFine";
}

void TestStatisticChartWindow::closes()
{
    QFETCH(QString, how);
    TestApp app;
    customersWithTotals(app, { 1, 2, 3 });
    auto *w = new StatisticChartWindow(app.ctx(), Kind::Usage);
    QPointer<StatisticChartWindow> guard(w);
    bool wasModal = false;
    bool shown = false;
    // The macro gets the window's object name, the blocking call and the action to run while the
    // window is up.
    QVERIFY_MODAL(
        u"frmGraUsoGettoni"_s,
        [&] { shown = w->MostraStatistica(5, u"01/01/2024"_s, u"31/12/2024"_s); },
        [&](QWidget *) {
            QVERIFY(guard);
            // The window must be the active modal widget while it is shown.
            wasModal = QApplication::activeModalWidget() == guard;
            if (how == "cmdEsci"_L1)
                QTest::mouseClick(guard->cmdEsci, Qt::LeftButton);
            else
                guard->mnuFileFine->trigger();
        });
    QVERIFY(shown);
    QVERIFY(wasModal);
    // Either way of closing must delete the window.
    QVERIFY(guard.isNull()); // closing discards the window
}

void TestStatisticChartWindow::printerSetupShowsTheDialog()
{
    TestApp app;
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    // The dialog is first refused and then accepted; it must be shown each time, with no message
    // either way.
    app.print->accept = false;
    w.mnuFileImposta->trigger();
    QCOMPARE(app.print->shown, 1);
    app.print->accept = true;
    w.mnuFileImposta->trigger();
    QCOMPARE(app.print->shown, 2);
    QVERIFY(app.messages->shown.isEmpty());
}

void TestStatisticChartWindow::printCancelledPrintsNothing()
{
    TestApp app;
    // The reports directory holds no report definitions, so any print run would fail with a
    // message.
    app.ctx().setProgramReportsDir(app.dir());
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    app.print->accept = false;
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.print->shown, 1);
    // No run was tried: a run here would have failed with a message.
    QVERIFY(app.messages->shown.isEmpty());
    // The fill pushes the busy indicator once; a cancelled print adds no push.
    QCOMPARE(app.busy->pushes, 1); // the one of the filling, none for a print
    QCOMPARE(app.busy->depth, 0);
}

// With no printer and no PDF file chosen the window says so (the report
// exists); once a file is chosen the same button prints into it.
void TestStatisticChartWindow::printWithoutPrinterSaysSo()
{
    TestApp app;
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    // ReportPrinter returns the same printer each time, since the file name set later takes effect
    // on the next click.
    QPrinter &printer = ReportPrinter(app.ctx());
    printer.setOutputFormat(QPrinter::PdfFormat);
    // PDF output with no file name stands for having nothing to print to.
    printer.setOutputFileName(QString());
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(665));

    ReportPrinter(app.ctx()).setOutputFileName(app.path(u"statistica.pdf"_s));
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    // The second click adds no message, and the PDF must be written with content.
    QCOMPARE(app.messages->shown.size(), 1);
    QVERIFY(QFileInfo(app.path(u"statistica.pdf"_s)).size() > 0);
}

void TestStatisticChartWindow::printRequest_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("purchases, Italian") << Kind::Purchases << qint16(0) << "StaAcq.rpt"
                                        << "Statistica acquisto gettoni";
    // English report files use their own names, not the Italian name with a suffix.
    QTest::newRow("purchases, English") << Kind::Purchases << qint16(1000) << "StaAc_en.rpt"
                                        << "Tokens purchase statistics";
    QTest::newRow("usage, Italian") << Kind::Usage << qint16(0) << "StaUso.rpt"
                                    << "Statistica consumo gettoni";
    QTest::newRow("usage, English") << Kind::Usage << qint16(1000) << "StaUs_en.rpt"
                                    << "Tokens use statistics";
}

void TestStatisticChartWindow::printRequest()
{
    QFETCH(Kind, kind);
    QFETCH(qint16, language);
    QFETCH(QString, file);
    QFETCH(QString, title);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    app.createDatabase();
    StatisticChartWindow w(app.ctx(), kind);
    // printRequest needs no fill; it depends only on the kind and the language.
    const ReportRequest r = w.printRequest();
    QCOMPARE(r.reportFile, file);
    QCOMPARE(r.windowTitle, title);
    QCOMPARE(r.destination, 1); // the printer
    QVERIFY(r.selectionFormula.isEmpty());
}

void TestStatisticChartWindow::printsEveryCustomerWithThePeriod()
{
    TestApp app;
    customersWithTotals(app, { 3, 40, 0 });
    QList<ReportPage> printed;
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    ReportPrinter(app.ctx()).setOutputFileName(app.path(u"statistica.pdf"_s));
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    // Count 1 cuts only the chart; the paper must still list all three customers.
    QVERIFY(w.fill(1, u"01/01/2024"_s, u"31/12/2024"_s));
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    // The print dialog is shown once, for the one click.
    QCOMPARE(app.print->shown, 1);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QStringList rows;
    for (const ReportPage &p : printed)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                rows << l.cells.join(u'|');
    // Every customer, highest total first, whatever the chart's count.
    QCOMPARE(rows,
        (QStringList { u"C02|Cliente 02|40"_s, u"C01|Cliente 01|3"_s, u"C03|Cliente 03|0"_s }));
    QVERIFY(QFileInfo(app.path(u"statistica.pdf"_s)).size() > 0);
    QCOMPARE(app.busy->depth, 0);
}

void TestStatisticChartWindow::missingReport_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("purchases, Italian")
        << Kind::Purchases << qint16(0)
        << "Errore in fase di stampa. Probabile report mancante:'StaAcq.rpt'.";
    // The wording differs by language, and each names the kind's Italian report file.
    QTest::newRow("usage, English")
        << Kind::Usage << qint16(1000) << "Error. Crystal report can't open 'StaUso.rpt'.";
}

void TestStatisticChartWindow::missingReport()
{
    QFETCH(Kind, kind);
    QFETCH(qint16, language);
    QFETCH(QString, message);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    // No report definitions anywhere the run looks.
    app.ctx().setProgramReportsDir(app.dir());
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), kind);
    QVERIFY(w.fill(5, u"01/01/2024"_s, u"31/12/2024"_s));
    // Shown so the test can check that a failed print leaves the window open.
    w.show();
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.print->shown, 1);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, message);
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    // The busy indicator must be back to depth 0 even though the print failed.
    QCOMPARE(app.busy->depth, 0);
    QVERIFY(w.isVisible()); // the window stays open
}

void TestStatisticChartWindow::manualTellsWhatNotEnoughDataMeans_data()
{
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("emptyPeriod");
    // Each row pairs a language with its manual file, the phrase that must follow the quoted
    // message, and the phrase that must come before the quoted notice.
    QTest::newRow("Italian") << qint16(0) << "corvan.hlp"
                             << "significa che i clienti sono troppo pochi: ne servono almeno due, "
                                "salvo quando si chiede un solo valore."
                             << "nessun cliente ha movimenti il grafico scrive";
    QTest::newRow("English") << qint16(1000) << "corvan_en.hlp"
                             << "means there are too few customers: at least two are needed, "
                                "unless a single value is asked for."
                             << "When no customer has movements in the period the chart says";
}

// The manual's page of the statistics: the message of too little data is
// about the number of customers; a period without movements shows its own
// notice in the chart.
void TestStatisticChartWindow::manualTellsWhatNotEnoughDataMeans()
{
    QFETCH(qint16, language);
    QFETCH(QString, file);
    QFETCH(QString, meaning);
    QFETCH(QString, emptyPeriod);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    QFile manual(u":/corvan/help/"_s + file);
    QVERIFY(manual.open(QIODevice::ReadOnly));
    QString page = QString::fromUtf8(manual.readAll());
    // The page starts at the section's id marker, so text from other sections cannot match.
    page = page.mid(page.indexOf(u"id=\"statistics\""_s));
    // The search for the next heading starts at 1, and the cut stops there. simplified() folds
    // line breaks and runs of blanks into single blanks, so phrases wrapped in the file still
    // match.
    page = page.left(page.indexOf(u"<h2"_s, 1)).simplified();
    const QString message = app.ctx().Testo(849);
    // The manual must quote the program's own message text, then a blank and the meaning, so a
    // change to either shows here.
    QVERIFY2(page.contains(u"\""_s + message + u"\" "_s + meaning), qPrintable(page));
    // The empty-period phrase must be followed by a blank and the quoted notice text.
    QVERIFY(page.contains(emptyPeriod + u" \""_s + app.ctx().Testo(461) + u"\""_s));
}

// QTEST_MAIN creates the application object and runs the slots. The moc include supplies the
// Q_OBJECT code for this class, which is declared in this .cpp file.
QTEST_MAIN(TestStatisticChartWindow)
#include "tst_StatisticChartWindow.moc"
