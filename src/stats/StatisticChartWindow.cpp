#include "stats/StatisticChartWindow.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "core/LedgerName.h"
#include "stats/StatisticRows.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

struct Twin {
    const char *name;
    int caption, summary, titleFrom, titleTo, headings;
    const char *italianReport;
    const char *englishReport;
    const char *missingReport;
};

const Twin &twin(StatisticKind kind)
{
    static const Twin purchases { "frmGraAcquistoGettoni", 190, 191, 192, 193, 194, "StaAcq.rpt",
        "StaAc_en.rpt", "'StaAcq.rpt'." };
    static const Twin usage { "frmGraUsoGettoni", 210, 221, 222, 223, 224, "StaUso.rpt",
        "StaUs_en.rpt", "'StaUso.rpt'." };
    return kind == StatisticKind::Purchases ? purchases : usage;
}

// A round step (1, 2 or 5 times a power of ten) giving about five ticks.
qint64 tickStep(qint64 span)
{
    const double raw = std::max<double>(1.0, double(span) / 5.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return std::max<qint64>(1, qint64(m * power));
    return qint64(10 * power);
}

} // namespace

StatisticChartWindow::StatisticChartWindow(AppContext &ctx, Kind kind, QWidget *parent) :
      QMainWindow(parent), m_ctx(ctx), m_kind(kind)
{
    const Twin &g = twin(kind);
    setObjectName(QString::fromLatin1(g.name));
    setWindowTitle(ctx.Testo(g.caption));

    mnuFile = menuBar()->addMenu(ctx.Testo(845));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileImposta = mnuFile->addAction(ctx.Testo(11));
    mnuFileImposta->setObjectName(QStringLiteral("mnuFileImposta"));
    mnuFileSep = mnuFile->addSeparator();
    mnuFileSep->setObjectName(QStringLiteral("mnuFileSep"));
    mnuFileFine = mnuFile->addAction(ctx.Testo(12));
    mnuFileFine->setObjectName(QStringLiteral("mnuFileFine"));

    auto *central = new QWidget(this);
    setCentralWidget(central);

    lblTitolo = new QLabel(central);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    lblTitolo->setAlignment(Qt::AlignCenter);
    QFont bold = lblTitolo->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblTitolo->setFont(bold);

    Shape1 = new QFrame(central);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    // However many customers are charted, each bar keeps a line of its own
    // with its name and value: the chart grows downwards and scrolls within
    // its frame.
    m_scroller = new QScrollArea(Shape1);
    m_scroller->setObjectName(QStringLiteral("scrGraph1"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setMinimumHeight(300);
    Graph1 = new QChartView;
    Graph1->setObjectName(QStringLiteral("Graph1"));
    Graph1->setRenderHint(QPainter::Antialiasing);
    m_scroller->setWidget(Graph1);
    Graph1->viewport()->installEventFilter(this);
    auto *frameLayout = new QVBoxLayout(Shape1);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(m_scroller);

    lblResoconto = new QLabel(ctx.Testo(g.summary), central);
    lblResoconto->setObjectName(QStringLiteral("lblResoconto"));
    QFont underlined = lblResoconto->font();
    underlined.setUnderline(true);
    lblResoconto->setFont(underlined);

    m_grid = new StatisticGridModel(this);
    m_grid->setHeaders(
        { ctx.Testo(g.headings), ctx.Testo(g.headings + 1), ctx.Testo(g.headings + 2) });
    Grid1 = new QTableView(central);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(m_grid);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->verticalHeader()->setDefaultSectionSize(Grid1->fontMetrics().height() + 6);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->horizontalHeader()->setHighlightSections(false);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setWordWrap(false);
    Grid1->setMinimumHeight(200);

    cmdStampa = new QPushButton(ctx.Testo(27), central);
    cmdStampa->setObjectName(QStringLiteral("cmdStampa"));
    cmdEsci = new QPushButton(ctx.Testo(2), central);
    cmdEsci->setObjectName(QStringLiteral("cmdEsci"));

    auto *summary = new QVBoxLayout;
    summary->addWidget(lblResoconto);
    summary->addWidget(Grid1);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStampa);
    buttons->addWidget(cmdEsci);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(summary);
    bottom->addStretch();
    bottom->addLayout(buttons);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(lblTitolo);
    layout->addWidget(Shape1, 3);
    layout->addLayout(bottom, 2);

    connect(cmdStampa, &QPushButton::clicked, this, &StatisticChartWindow::cmdStampa_Click);
    connect(cmdEsci, &QPushButton::clicked, this, &QWidget::close);
    connect(mnuFileFine, &QAction::triggered, this, &QWidget::close);
    connect(mnuFileImposta, &QAction::triggered, this, &StatisticChartWindow::mnuFileImposta_Click);

    resize(900, 760);
    CentraForm(this);
}

StatisticChartWindow::~StatisticChartWindow() = default;

// The wheel over the chart scrolls its frame (the chart has no use for it).
bool StatisticChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == Graph1->viewport()) {
        QCoreApplication::sendEvent(m_scroller->verticalScrollBar(), event);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Twips as the grid's widths are given, for the font they were made for (MS
// Sans Serif 8 pt, some 4.5 pixels a character at 96 dpi): with a wider
// font the columns widen alike, so a code or a name still fits as it did.
int StatisticChartWindow::twips(int t) const
{
    const double fontScale = std::max(1.0, Grid1->fontMetrics().averageCharWidth() / 4.5);
    return qRound(t * logicalDpiX() / 1440.0 * fontScale);
}

QString StatisticChartWindow::dateInTitle(const QString &text) const
{
    // The purchase statistic writes its dates as dates; the usage one as typed.
    if (m_kind == Kind::Usage)
        return text;
    const QDate d = PeriodTotals::readDate(text.trimmed(), m_ctx.regional());
    return d.isValid() ? shortDateText(d, m_ctx.regional()) : text;
}

bool StatisticChartWindow::fill(qint16 count, const QString &fromText, const QString &toText)
{
    const Twin &g = twin(m_kind);
    lblTitolo->setText(m_ctx.Testo(g.titleFrom) + dateInTitle(fromText) + m_ctx.Testo(g.titleTo)
        + dateInTitle(toText));

    const int widths[] = { 800, 3000, 1600 };
    int total = 0;
    for (int c = 0; c < 3; ++c) {
        Grid1->setColumnWidth(c, twips(widths[c]));
        total += widths[c] + 20;
    }
    // The vertical scroll bar is drawn inside the grid: make room for it so the
    // three columns still show whole.
    Grid1->setFixedWidth(
        twips(total) + Grid1->verticalScrollBar()->sizeHint().width() + 2 * Grid1->frameWidth());

    QList<StatisticRow> rows;
    {
        BusyGuard busy(m_ctx.busy());
        QString error;
        if (!StatisticRows::load(m_ctx.NomeDatabase(), &rows, &error)) {
            busy.release();
            m_ctx.messages().show(this,
                m_ctx.Testo(846) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(847),
                m_ctx.Testo(31), MsgIcon::Stop, MsgButtons::Ok);
            return false;
        }
    }
    // The request window asks for no more than the chart can show.
    const int requested = std::min<int>(count, PeriodTotals::maxCount);
    const int points = rows.isEmpty() ? -1 : StatisticRows::chartPoints(requested, rows.size());
    if (points < 0) {
        m_ctx.messages().show(
            this, m_ctx.Testo(849), m_ctx.Testo(31), MsgIcon::Exclamation, MsgButtons::Ok);
        return false;
    }
    drawChart(rows, points);
    m_grid->setRows(std::move(rows));
    return true;
}

void StatisticChartWindow::drawChart(const QList<StatisticRow> &rows, int points)
{
    const Twin &g = twin(m_kind);
    // Horizontal bars, so that names of any length read across. The category
    // axis draws its first entry at the bottom: the rows go in from the n-th
    // to the first, and the highest total ends on top.
    auto *values = new QBarSet(m_ctx.Testo(g.headings + 2));
    QStringList names;
    qint64 maximum = 0, minimum = 0;
    for (int k = 0; k < points; ++k) {
        const qint32 v = rows.at(k).total.value_or(0);
        names << rows.at(k).name;
        maximum = std::max<qint64>(maximum, v);
        minimum = std::min<qint64>(minimum, v);
    }
    QStringList labels = StatisticRows::distinctLabels(names);
    std::reverse(labels.begin(), labels.end());
    for (int k = points - 1; k >= 0; --k)
        values->append(rows.at(k).total.value_or(0));

    auto *series = new QHorizontalBarSeries;
    series->append(values);
    series->setBarWidth(0.7);
    series->setLabelsVisible(true);
    // The values are written after the bars' ends, where a short bar (or one
    // of 0) leaves them as readable as a long one.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    // A shadow is drawn through an image of the whole chart: none on a chart
    // that may be many screens tall.
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(4, 4, 12, 4));

    auto *nameAxis = new QBarCategoryAxis;
    nameAxis->append(labels);
    chart->addAxis(nameAxis, Qt::AlignLeft);
    series->attachAxis(nameAxis);

    // Ticks on whole, round numbers of tokens.
    const qint64 step = tickStep(maximum - minimum);
    const auto roundUp = [step](qint64 x) { return double((x + step - 1) / step * step); };
    auto *valueAxis = new QValueAxis;
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    valueAxis->setRange(-roundUp(-minimum), std::max<double>(roundUp(maximum), double(step)));
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(double(step));
    chart->addAxis(valueAxis, Qt::AlignBottom);
    series->attachAxis(valueAxis);

    // No customer moved a token in the period: the chart says so in words
    // rather than drawing empty bars on a bare axis.
    const bool empty = std::all_of(
        rows.cbegin(), rows.cend(), [](const StatisticRow &r) { return r.total.value_or(0) == 0; });
    if (empty) {
        series->setLabelsVisible(false);
        nameAxis->setVisible(false);
        valueAxis->setVisible(false);
        auto *notice = new QGraphicsSimpleTextItem(m_ctx.Testo(461), chart);
        QFont large = nameAxis->labelsFont();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        notice->setFont(large);
        notice->setBrush(nameAxis->labelsBrush());
        connect(chart, &QChart::plotAreaChanged, chart, [notice](const QRectF &area) {
            notice->setPos((area.center() - notice->boundingRect().center()).toPoint());
        });
        Graph1->setMinimumSize(0, 0);
    } else {
        // A line for every bar, tall enough for its name (the axis leaves
        // room of its own above and below each) and for the value after it;
        // the names never share the width with the bars.
        const QFontMetrics nameMetrics(nameAxis->labelsFont());
        const QFontMetrics valueMetrics(values->labelFont());
        const int line = std::max(nameMetrics.height(), valueMetrics.height());
        const int band = line * 3 / 2 + 2 * 4 + 2;
        int nameWidth = 0;
        for (const QString &name : std::as_const(names))
            nameWidth = std::max(nameWidth, nameMetrics.horizontalAdvance(name));
        const int digits
            = valueMetrics.horizontalAdvance(QString::number(std::max(maximum, -minimum)));
        Graph1->setMinimumWidth(nameWidth + 4 * digits + 200);
        Graph1->setMinimumHeight(points * band + 3 * line + 60);
        values->setLabelColor(nameAxis->labelsBrush().color());
        // The chart writes no value on a bar of 0: those get their "0" here,
        // where the chart would have put it.
        QList<std::pair<int, QGraphicsSimpleTextItem *>> zeros;
        for (int i = 0; i < values->count(); ++i) {
            if (values->at(i) != 0)
                continue;
            auto *zero = new QGraphicsSimpleTextItem(QStringLiteral("0"), chart);
            zero->setFont(values->labelFont());
            zero->setBrush(values->labelColor());
            zeros.append({ i, zero });
        }
        const double digitSpace = digits + 12.0;
        connect(chart, &QChart::plotAreaChanged, this,
            [this, chart, series, zeros, points, band, valueAxis, maximum, minimum, step,
                digitSpace](const QRectF &area) {
                // The estimate of what the axes and margins take is put right
                // once the chart is laid out.
                const int missing = points * band - int(area.height());
                if (missing > 0)
                    Graph1->setMinimumHeight(Graph1->minimumHeight() + missing);
                // Room on the right of the longest bar for its value (the value
                // of a bar below 0 is written on the right of 0), on whole ticks.
                const double share = digitSpace / std::max(1.0, area.width());
                if (share < 0.9) {
                    const double span
                        = double(std::max<qint64>(maximum - minimum, 1)) / (1.0 - share);
                    const double top
                        = std::ceil((double(maximum) + share * span) / double(step)) * double(step);
                    const double bottom = std::floor(double(minimum) / double(step)) * double(step);
                    if (valueAxis->min() != bottom || valueAxis->max() != top)
                        valueAxis->setRange(bottom, top);
                }
                for (const auto &[i, zero] : zeros) {
                    const QPointF base = chart->mapToPosition(QPointF(0, i), series);
                    zero->setPos(QPointF(base.x() + 4, base.y() - zero->boundingRect().height() / 2)
                                     .toPoint());
                    zero->setVisible(area.contains(base));
                }
            });
    }

    QChart *previous = Graph1->chart();
    Graph1->setChart(chart);
    delete previous;
}

bool StatisticChartWindow::MostraStatistica(
    qint16 count, const QString &fromText, const QString &toText)
{
    if (!fill(count, fromText, toText)) {
        deleteLater();
        return false;
    }
    WindowRegistry::exec(this);
    return true;
}

ReportRequest StatisticChartWindow::printRequest() const
{
    const Twin &g = twin(m_kind);
    ReportRequest r;
    r.reportFile
        = QString::fromLatin1(m_ctx.LinguaCorrente() == 1000 ? g.englishReport : g.italianReport);
    r.windowTitle = m_ctx.Testo(g.caption);
    r.destination = 1;
    return r;
}

void StatisticChartWindow::cmdStampa_Click()
{
    // The dialog sets up the printer every later run uses.
    if (!m_ctx.printDialogs().showPrintDialog(this, ReportPrinter(m_ctx)))
        return;
    BusyGuard busy(m_ctx.busy());
    QString error;
    // The printed page names the period, as the chart's title does.
    const bool printed
        = runReport(m_ctx, this, printRequest(), ReportOptions { lblTitolo->text() }, &error);
    busy.release();
    if (!printed)
        m_ctx.messages().show(this,
            m_ctx.Testo(848) + QString::fromLatin1(twin(m_kind).missingReport), m_ctx.Testo(31),
            MsgIcon::Stop, MsgButtons::Ok);
}

void StatisticChartWindow::mnuFileImposta_Click() { setUpPrinter(m_ctx, this); }
