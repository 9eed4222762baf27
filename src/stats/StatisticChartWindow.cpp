// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/StatisticChartWindow.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "core/LedgerName.h"
#include "stats/StatisticBarChart.h"
#include "stats/StatisticRows.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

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

} // namespace

// Long: the chart, the grid, the menus and their signals in one place, as the
// window shows them.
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
    // with its name and value: the chart scrolls within its frame.
    Graph1 = new StatisticBarChart(Shape1);
    Graph1->setObjectName(QStringLiteral("Graph1"));
    Graph1->setMinimumHeight(300);
    auto *frameLayout = new QVBoxLayout(Shape1);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(Graph1);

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
    const int points = rows.isEmpty() ? -1 : StatisticRows::chartPoints(count, rows.size());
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
    // The chart keeps the names and totals alone; it draws the lines in view.
    QStringList names;
    QList<qint32> values;
    names.reserve(points);
    values.reserve(points);
    for (int k = 0; k < points; ++k) {
        names << rows.at(k).name;
        values << rows.at(k).total.value_or(0);
    }
    Graph1->setBars(std::move(names), std::move(values));
    // No customer moved a token in the period: the chart says so in words
    // rather than drawing empty bars on a bare axis.
    const bool empty = std::all_of(
        rows.cbegin(), rows.cend(), [](const StatisticRow &r) { return r.total.value_or(0) == 0; });
    if (empty)
        Graph1->setNotice(m_ctx.Testo(461));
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
    ReportFailure failure;
    // The printed page names the period, as the chart's title does.
    const bool printed
        = runReport(m_ctx, this, printRequest(), ReportOptions { lblTitolo->text() }, &failure);
    busy.release();
    // A missing report says which; no printer, or one that failed, says that.
    if (!printed)
        m_ctx.messages().show(this,
            reportFailureText(m_ctx, failure, QString::fromLatin1(twin(m_kind).missingReport)),
            m_ctx.Testo(31), MsgIcon::Stop, MsgButtons::Ok);
}

void StatisticChartWindow::mnuFileImposta_Click() { setUpPrinter(m_ctx, this); }
