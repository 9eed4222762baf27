#include "ModalDriver.h"
#include "StatsTestUtil.h"
#include "TestFixture.h"
#include "data/Database.h"
#include "stats/PeriodTotals.h"
#include "stats/StatisticRequestWindow.h"
#include "stats/StatisticRows.h"

#include "reports/ReportDocument.h"
#include "reports/ReportRun.h"
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

using Kind = StatisticKind;
Q_DECLARE_METATYPE(StatisticKind)

namespace {

// Customers C01..Cnn named "Cliente nn", with the given totals already written.
void customersWithTotals(TestApp &app, const QList<int> &totals)
{
    app.createDatabase();
    for (int i = 0; i < totals.size(); ++i) {
        const QString code = QString("C%1").arg(i + 1, 2, 10, QChar('0'));
        app.addCustomer(code, QString("Cliente %1").arg(i + 1, 2, 10, QChar('0')));
        app.exec("UPDATE Customers SET RiepilogoGettoni = ? WHERE Codice = ?", { totals[i], code });
    }
}

QBarSet *bars(StatisticChartWindow &w)
{
    auto *series = qobject_cast<QHorizontalBarSeries *>(w.Graph1->chart()->series().value(0));
    return series ? series->barSets().value(0) : nullptr;
}

// The chart as it reads from the top: the highest total first.
QList<int> values(StatisticChartWindow &w)
{
    QList<int> v;
    if (QBarSet *set = bars(w))
        for (int i = set->count() - 1; i >= 0; --i)
            v << int(set->at(i));
    return v;
}

QStringList labels(StatisticChartWindow &w)
{
    const auto axes = w.Graph1->chart()->axes(Qt::Vertical);
    auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(axes.first());
    if (!axis)
        return { "no axis" };
    QStringList l = axis->categories();
    std::reverse(l.begin(), l.end());
    return l;
}

QStringList gridRow(StatisticChartWindow &w, int row)
{
    QStringList cells;
    for (int c = 0; c < 3; ++c)
        cells << w.Grid1->model()->index(row, c).data().toString();
    return cells;
}

// A text the chart draws, where the scene holds it.
struct DrawnText {
    QString text;
    QRectF rect;
};

// Every text the chart shows (axis names, values, notices), as drawn: an
// axis cut short by lack of room draws its label with an ellipsis.
QList<DrawnText> drawnTexts(StatisticChartWindow &w)
{
    QList<DrawnText> out;
    for (QGraphicsItem *item : w.Graph1->scene()->items()) {
        if (!item->isVisible())
            continue;
        QString text;
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
            text = t->toPlainText();
        else if (auto *s = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            text = s->text();
        if (!text.isEmpty())
            out << DrawnText { text, item->sceneBoundingRect() };
    }
    return out;
}

// Why the chart does not show each charted name whole, with its value on its
// own line and clear of the others; empty when it does.
QString unreadable(StatisticChartWindow &w, const QStringList &names, const QList<int> &totals)
{
    const QList<DrawnText> drawn = drawnTexts(w);
    for (const DrawnText &d : drawn)
        if (d.text.contains("...") || d.text.contains(QChar(0x2026)))
            return "cut short: " + d.text;
    QList<QRectF> values;
    for (int k = 0; k < names.size(); ++k) {
        QList<DrawnText> name;
        for (const DrawnText &d : drawn)
            if (d.text == names[k])
                name << d;
        if (name.size() != 1)
            return "name not shown once: " + names[k];
        // The value is written on the line of the name.
        const QString value = QString::number(totals[k]);
        bool found = false;
        for (const DrawnText &d : drawn)
            if (d.text == value && qAbs(d.rect.center().y() - name[0].rect.center().y()) < 3
                && d.rect.left() > name[0].rect.right()) {
                found = true;
                values << d.rect;
                break;
            }
        if (!found)
            return "no value beside " + names[k];
        if (k > 0 && name[0].rect.top() < values.value(k - 1).bottom())
            return "lines overlap at " + names[k];
    }
    for (int i = 0; i < values.size(); ++i)
        for (int j = i + 1; j < values.size(); ++j)
            if (values[i].intersects(values[j]))
                return QString("values overlap: %1 and %2").arg(totals[i]).arg(totals[j]);
    return {};
}

} // namespace

class TestStatisticChartWindow : public QObject {
    Q_OBJECT
private slots:
    void twinsAreConfigured_data();
    void twinsAreConfigured();
    void chartPoints_data();
    void chartPoints();
    void gridListsEveryCustomerInOrder();
    void sameNameKeepsItsOwnBar();
    void everyBarReadable_data();
    void everyBarReadable();
    void emptyPeriodSaysSo_data();
    void emptyPeriodSaysSo();
    void tiesInTheSameOrderOnScreenAndPaper_data();
    void tiesInTheSameOrderOnScreenAndPaper();
    void databaseErrorShowsNoWindow();
    void closes_data();
    void closes();
    void printerSetupShowsTheDialog();
    void printCancelledPrintsNothing();
    void printRequest_data();
    void printsEveryCustomerWithThePeriod();
    void printRequest();
    void missingReport_data();
    void missingReport();
};

void TestStatisticChartWindow::twinsAreConfigured_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("title");
    QTest::newRow("purchases") << Kind::Purchases << "frmGraAcquistoGettoni"
                               << "Statistica acquisto gettoni"
                               << "Resoconto acquisto"
                               << QStringList { "Codice", "Ragione sociale", "Gettoni acquistati" }
                               << "Statistica acquisto gettoni dal 01/02/2024 al 31/12/2024";
    QTest::newRow("usage") << Kind::Usage << "frmGraUsoGettoni"
                           << "Statistica consumo gettoni"
                           << "Resoconto consumo"
                           << QStringList { "Codice", "Ragione sociale", "Gettoni adoperati" }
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
    customersWithTotals(app, { 3, 1 });
    StatisticChartWindow w(app.ctx(), kind);
    QCOMPARE(w.objectName(), name);
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.lblResoconto->text(), summary);
    QVERIFY(w.lblResoconto->font().underline());
    QCOMPARE(w.cmdStampa->text(), QString("Stampa"));
    QCOMPARE(w.cmdEsci->text(), QString("Esci"));
    QCOMPARE(w.mnuFile->title(), QString("File"));
    QCOMPARE(w.mnuFileImposta->text(), QString("Imposta stampante"));
    QVERIFY(w.mnuFileSep->isSeparator());
    QCOMPARE(w.mnuFileFine->text(), QString("Fine"));

    // The purchase title shows the typed dates as dates; the usage one as typed.
    QVERIFY(w.fill(5, "01/02/24", "31/12/2024"));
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
    QVERIFY(w.Grid1->viewport()->width() >= w.Grid1->horizontalHeader()->length());
    QVERIFY(app.messages->shown.isEmpty());
}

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
    const bool filled = w.fill(qint16(count), "01/01/2024", "31/12/2024");
    QCOMPARE(app.busy->depth, 0);
    if (points < 0) {
        QVERIFY(!filled);
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.messages->last().text,
            QString("Non risultano dati sufficienti all'elaborazione di una statistica!"));
        QCOMPARE(app.messages->last().title, QString("Corvan"));
        QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
        return;
    }
    QVERIFY(filled);
    QVERIFY(app.messages->shown.isEmpty());
    QVERIFY(bars(w));
    QCOMPARE(bars(w)->count(), points);
    QCOMPARE(w.Grid1->model()->rowCount(), customers);
    // The chart shows the first rows of the grid, in the same order.
    QCOMPARE(labels(w).size(), points);
    for (int k = 0; k < points; ++k) {
        QCOMPARE(labels(w)[k], gridRow(w, k)[1]);
        QCOMPARE(values(w)[k], gridRow(w, k)[2].trimmed().toInt());
    }
}

void TestStatisticChartWindow::gridListsEveryCustomerInOrder()
{
    TestApp app;
    customersWithTotals(app, { 5, 12, 0, -3, 5, 40000 });
    StatisticChartWindow w(app.ctx(), Kind::Usage);
    QVERIFY(w.fill(3, "01/01/2024", "31/12/2024"));
    QCOMPARE(w.Grid1->model()->rowCount(), 6);
    // Highest first, equal totals by code; the first total bare, the
    // later ones with a blank before them unless negative.
    QCOMPARE(gridRow(w, 0), (QStringList { "C06", "Cliente 06", "40000" }));
    QCOMPARE(gridRow(w, 1), (QStringList { "C02", "Cliente 02", " 12" }));
    QCOMPARE(gridRow(w, 2), (QStringList { "C01", "Cliente 01", " 5" }));
    QCOMPARE(gridRow(w, 3), (QStringList { "C05", "Cliente 05", " 5" }));
    QCOMPARE(gridRow(w, 4), (QStringList { "C03", "Cliente 03", " 0" }));
    QCOMPARE(gridRow(w, 5), (QStringList { "C04", "Cliente 04", "-3" }));
    QCOMPARE(labels(w), (QStringList { "Cliente 06", "Cliente 02", "Cliente 01" }));
    QCOMPARE(values(w), (QList<int> { 40000, 12, 5 }));
}

void TestStatisticChartWindow::sameNameKeepsItsOwnBar()
{
    TestApp app;
    app.createDatabase();
    const QString longName = "Società Cooperativa Edile dell'Appennino";
    QCOMPARE(longName.size(), 40);
    app.addCustomer("A", longName);
    app.addCustomer("B", longName);
    app.addCustomer("C", "Altro");
    app.exec("UPDATE Customers SET RiepilogoGettoni = 10 - Indice");
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
    QCOMPARE(bars(w)->count(), 3);
    const QStringList l = labels(w);
    QCOMPARE(l.size(), 3);
    QCOMPARE(QString(l[0]).remove(QChar(0x200B)), longName);
    QCOMPARE(QString(l[1]).remove(QChar(0x200B)), longName);
    QVERIFY(l[0] != l[1]);
    QCOMPARE(l[2], QString("Altro"));
}

void TestStatisticChartWindow::everyBarReadable_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint16>("language");
    QTest::newRow("5 values") << 40 << 5 << qint16(0);
    QTest::newRow("15 values") << 40 << 15 << qint16(1000);
    QTest::newRow("30 values, Italian") << 40 << 30 << qint16(0);
    QTest::newRow("30 values, English") << 40 << 30 << qint16(1000);
    QTest::newRow("the largest count") << 1005 << 1000 << qint16(0);
    QTest::newRow("more than the chart shows") << 1005 << 32767 << qint16(1000);
}

void TestStatisticChartWindow::everyBarReadable()
{
    QFETCH(int, customers);
    QFETCH(int, count);
    QFETCH(qint16, language);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    app.createDatabase();
    QStringList names;
    QList<int> totals;
    {
        auto db = app.open();
        Transaction transaction(*db);
        QVERIFY(transaction.isActive());
        for (int i = 0; i < customers; ++i) {
            const QString code = QString("K%1").arg(i, 4, 10, QChar('0'));
            const QString name = QString("Ragione Sociale Cliente %1").arg(i, 4, 10, QChar('0'));
            // Large, small, 0 and below 0.
            const int total = i % 9 == 4 ? 0 : i % 11 == 5 ? -(i % 7) - 1 : (i * 7919) % 90000;
            QVERIFY(db->exec("INSERT INTO Customers (Codice, RagioneSociale, ClienteAttivo,"
                             " RiepilogoGettoni) VALUES (?, ?, TRUE, ?)",
                { code, name, total }));
            names << name;
            totals << total;
        }
        QVERIFY(transaction.commit());
    }
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(qint16(count), "01/01/2024", "31/12/2024"));
    const int points = std::min({ count, customers, int(PeriodTotals::maxCount) });
    QCOMPARE(bars(w)->count(), points);
    const QStringList charted = labels(w);
    QList<int> chartedTotals = values(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(unreadable(w, charted, chartedTotals), QString());
    // The frame keeps its place in the window; the chart scrolls within it.
    auto *scroll = w.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(w.Graph1->height() >= scroll->viewport()->height());
    if (scroll->verticalScrollBar()->maximum() > 0) {
        // The wheel over the chart scrolls it.
        QWidget *chart = w.Graph1->viewport();
        const QPointF at(100, 100);
        QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
    }
    QVERIFY(w.height() <= 760);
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
    customersWithTotals(app, { 0, 0, 0 });
    StatisticChartWindow w(app.ctx(), kind);
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
    QVERIFY(app.messages->shown.isEmpty());
    // The grid still lists every customer with its total.
    QCOMPARE(w.Grid1->model()->rowCount(), 3);
    QCOMPARE(gridRow(w, 0), (QStringList { "C01", "Cliente 01", "0" }));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto drawn = [&w] {
        QStringList t;
        for (const DrawnText &d : drawnTexts(w))
            t << d.text;
        return t;
    };
    QTRY_VERIFY2(drawn().contains(notice), qPrintable(drawn().join('|')));
    // The notice stands inside the chart, in place of an empty 0-1 axis.
    QRectF where;
    for (const DrawnText &d : drawnTexts(w))
        if (d.text == notice)
            where = d.rect;
    QVERIFY(w.Graph1->chart()->plotArea().contains(where));
    for (QAbstractAxis *axis : w.Graph1->chart()->axes())
        QVERIFY(!axis->isVisible());
    QVERIFY(!drawn().contains("1"));

    // A period with movements shows no notice.
    app.exec("UPDATE Customers SET RiepilogoGettoni = 4 WHERE Codice = 'C02'");
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
    QTRY_VERIFY(drawn().contains("Cliente 02"));
    QVERIFY(!drawn().contains(notice));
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
    const QList<std::pair<QString, int>> customers { { "ZETA", 5 }, { "beta", 7 }, { "DELTA", 5 },
        { "Alfa", 5 }, { "gamma", 7 }, { "C1", 9 }, { "b2", 5 } };
    for (const auto &[code, total] : customers) {
        app.addCustomer(code, "Ditta " + code);
        app.exec("UPDATE Customers SET RiepilogoGettoni = ? WHERE Codice = ?", { total, code });
    }
    StatisticChartWindow w(app.ctx(), kind);
    QVERIFY(w.fill(4, "01/01/2024", "31/12/2024"));
    QStringList screen;
    for (int r = 0; r < w.Grid1->model()->rowCount(); ++r)
        screen << gridRow(w, r).replaceInStrings(QRegularExpression("^ (?=\\d)"), "").join('|');

    QList<ReportPage> printed;
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    ReportPrinter(app.ctx()).setOutputFileName(app.path("statistica.pdf"));
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QStringList paper;
    for (const ReportPage &p : printed)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                paper << l.cells.join('|');
    QCOMPARE(screen, paper);
    QCOMPARE(screen,
        (QStringList { "C1|Ditta C1|9", "beta|Ditta beta|7", "gamma|Ditta gamma|7",
            "Alfa|Ditta Alfa|5", "b2|Ditta b2|5", "DELTA|Ditta DELTA|5", "ZETA|Ditta ZETA|5" }));
    // The chart shows the first of them, in the same order.
    QCOMPARE(labels(w), (QStringList { "Ditta C1", "Ditta beta", "Ditta gamma", "Ditta Alfa" }));
}

void TestStatisticChartWindow::databaseErrorShowsNoWindow()
{
    TestApp app;
    app.createDatabase();
    const QString missing = app.path("sparito.mdb");
    app.ctx().setNomeDatabase(missing);
    auto *w = new StatisticChartWindow(app.ctx(), Kind::Purchases);
    QPointer<StatisticChartWindow> guard(w);
    QVERIFY(!w->MostraStatistica(5, "01/01/2024", "31/12/2024"));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        "Errore di accesso al database " + missing + ". L'operazione corrente verrà terminata");
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, QString("Corvan"));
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
    QVERIFY_MODAL(
        "frmGraUsoGettoni", [&] { shown = w->MostraStatistica(5, "01/01/2024", "31/12/2024"); },
        [&](QWidget *) {
            QVERIFY(guard);
            wasModal = QApplication::activeModalWidget() == guard;
            if (how == "cmdEsci")
                QTest::mouseClick(guard->cmdEsci, Qt::LeftButton);
            else
                guard->mnuFileFine->trigger();
        });
    QVERIFY(shown);
    QVERIFY(wasModal);
    QVERIFY(guard.isNull()); // closing discards the window
}

void TestStatisticChartWindow::printerSetupShowsTheDialog()
{
    TestApp app;
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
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
    app.ctx().setProgramReportsDir(app.dir());
    customersWithTotals(app, { 1, 2 });
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
    app.print->accept = false;
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.print->shown, 1);
    // No run was tried: a run here would have failed with a message.
    QVERIFY(app.messages->shown.isEmpty());
    QCOMPARE(app.busy->pushes, 1); // the one of the filling, none for a print
    QCOMPARE(app.busy->depth, 0);
}

void TestStatisticChartWindow::printRequest_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("purchases, Italian") << Kind::Purchases << qint16(0) << "StaAcq.rpt"
                                        << "Statistica acquisto gettoni";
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
    ReportPrinter(app.ctx()).setOutputFileName(app.path("statistica.pdf"));
    StatisticChartWindow w(app.ctx(), Kind::Purchases);
    QVERIFY(w.fill(1, "01/01/2024", "31/12/2024"));
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.print->shown, 1);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QStringList rows;
    for (const ReportPage &p : printed)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                rows << l.cells.join('|');
    // Every customer, highest total first, whatever the chart's count.
    QCOMPARE(rows, (QStringList { "C02|Cliente 02|40", "C01|Cliente 01|3", "C03|Cliente 03|0" }));
    QVERIFY(QFileInfo(app.path("statistica.pdf")).size() > 0);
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
    QVERIFY(w.fill(5, "01/01/2024", "31/12/2024"));
    w.show();
    QTest::mouseClick(w.cmdStampa, Qt::LeftButton);
    QCOMPARE(app.print->shown, 1);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, message);
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().title, QString("Corvan"));
    QCOMPARE(app.busy->depth, 0);
    QVERIFY(w.isVisible()); // the window stays open
}

QTEST_MAIN(TestStatisticChartWindow)
#include "tst_StatisticChartWindow.moc"
