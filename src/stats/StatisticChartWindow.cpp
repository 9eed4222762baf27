#include "stats/frmGraficoGettoni.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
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

struct Gemello {
    const char *nome;
    int caption, resoconto, titoloDal, titoloAl, intestazioni;
    const char *reportItaliano;
    const char *reportInglese;
    const char *reportMancante;
};

const Gemello &gemello(TipoStatistica tipo)
{
    static const Gemello acquisti { "frmGraAcquistoGettoni", 190, 191, 192, 193, 194, "StaAcq.rpt",
        "StaAc_en.rpt", "'StaAcq.rpt'." };
    static const Gemello uso { "frmGraUsoGettoni", 210, 221, 222, 223, 224, "StaUso.rpt",
        "StaUs_en.rpt", "'StaUso.rpt'." };
    return tipo == TipoStatistica::Acquisti ? acquisti : uso;
}

// A round step (1, 2 or 5 times a power of ten) giving about five ticks.
qint64 passoTacche(qint64 ampiezza)
{
    const double grezzo = std::max<double>(1.0, double(ampiezza) / 5.0);
    const double potenza = std::pow(10.0, std::floor(std::log10(grezzo)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * potenza >= grezzo)
            return std::max<qint64>(1, qint64(m * potenza));
    return qint64(10 * potenza);
}

} // namespace

frmGraficoGettoni::frmGraficoGettoni(AppContext &ctx, Tipo tipo, QWidget *parent) :
      QMainWindow(parent), m_ctx(ctx), m_tipo(tipo)
{
    const Gemello &g = gemello(tipo);
    setObjectName(QString::fromLatin1(g.nome));
    setWindowTitle(ctx.Testo(g.caption));

    mnuFile = menuBar()->addMenu(ctx.Testo(845));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileImposta = mnuFile->addAction(ctx.Testo(11));
    mnuFileImposta->setObjectName(QStringLiteral("mnuFileImposta"));
    mnuFileSep = mnuFile->addSeparator();
    mnuFileSep->setObjectName(QStringLiteral("mnuFileSep"));
    mnuFileFine = mnuFile->addAction(ctx.Testo(12));
    mnuFileFine->setObjectName(QStringLiteral("mnuFileFine"));

    auto *centro = new QWidget(this);
    setCentralWidget(centro);

    lblTitolo = new QLabel(centro);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    lblTitolo->setAlignment(Qt::AlignCenter);
    QFont grassetto = lblTitolo->font();
    grassetto.setBold(true);
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.2);
    lblTitolo->setFont(grassetto);

    Shape1 = new QFrame(centro);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    // However many customers are charted, each bar keeps a line of its own
    // with its name and value: the chart grows downwards and scrolls within
    // its frame.
    m_scorrimento = new QScrollArea(Shape1);
    m_scorrimento->setObjectName(QStringLiteral("scrGraph1"));
    m_scorrimento->setFrameShape(QFrame::NoFrame);
    m_scorrimento->setWidgetResizable(true);
    m_scorrimento->setMinimumHeight(300);
    Graph1 = new QChartView;
    Graph1->setObjectName(QStringLiteral("Graph1"));
    Graph1->setRenderHint(QPainter::Antialiasing);
    m_scorrimento->setWidget(Graph1);
    Graph1->viewport()->installEventFilter(this);
    auto *cornice = new QVBoxLayout(Shape1);
    cornice->setContentsMargins(2, 2, 2, 2);
    cornice->addWidget(m_scorrimento);

    lblResoconto = new QLabel(ctx.Testo(g.resoconto), centro);
    lblResoconto->setObjectName(QStringLiteral("lblResoconto"));
    QFont sottolineato = lblResoconto->font();
    sottolineato.setUnderline(true);
    lblResoconto->setFont(sottolineato);

    m_griglia = new StatisticGridModel(this);
    m_griglia->setHeaders({ ctx.Testo(g.intestazioni), ctx.Testo(g.intestazioni + 1),
        ctx.Testo(g.intestazioni + 2) });
    Grid1 = new QTableView(centro);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(m_griglia);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->verticalHeader()->setDefaultSectionSize(Grid1->fontMetrics().height() + 6);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->horizontalHeader()->setHighlightSections(false);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setWordWrap(false);
    Grid1->setMinimumHeight(200);

    cmdStampa = new QPushButton(ctx.Testo(27), centro);
    cmdStampa->setObjectName(QStringLiteral("cmdStampa"));
    cmdEsci = new QPushButton(ctx.Testo(2), centro);
    cmdEsci->setObjectName(QStringLiteral("cmdEsci"));

    auto *resoconto = new QVBoxLayout;
    resoconto->addWidget(lblResoconto);
    resoconto->addWidget(Grid1);
    auto *pulsanti = new QVBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(cmdStampa);
    pulsanti->addWidget(cmdEsci);
    auto *basso = new QHBoxLayout;
    basso->addLayout(resoconto);
    basso->addStretch();
    basso->addLayout(pulsanti);
    auto *layout = new QVBoxLayout(centro);
    layout->addWidget(lblTitolo);
    layout->addWidget(Shape1, 3);
    layout->addLayout(basso, 2);

    connect(cmdStampa, &QPushButton::clicked, this, &frmGraficoGettoni::cmdStampa_Click);
    connect(cmdEsci, &QPushButton::clicked, this, &QWidget::close);
    connect(mnuFileFine, &QAction::triggered, this, &QWidget::close);
    connect(mnuFileImposta, &QAction::triggered, this, &frmGraficoGettoni::mnuFileImposta_Click);

    resize(900, 760);
    CentraForm(this);
}

frmGraficoGettoni::~frmGraficoGettoni() = default;

// The wheel over the chart scrolls its frame (the chart has no use for it).
bool frmGraficoGettoni::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == Graph1->viewport()) {
        QCoreApplication::sendEvent(m_scorrimento->verticalScrollBar(), event);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Twips as the grid's widths are given, for the font they were made for (MS
// Sans Serif 8 pt, some 4.5 pixels a character at 96 dpi): with a wider
// font the columns widen alike, so a code or a name still fits as it did.
int frmGraficoGettoni::twips(int t) const
{
    const double perFont = std::max(1.0, Grid1->fontMetrics().averageCharWidth() / 4.5);
    return qRound(t * logicalDpiX() / 1440.0 * perFont);
}

QString frmGraficoGettoni::dataNelTitolo(const QString &testo) const
{
    // The purchase statistic writes its dates as dates; the usage one as typed.
    if (m_tipo == Tipo::Uso)
        return testo;
    const QDate d = PeriodTotals::readDate(testo.trimmed(), m_ctx.regional());
    return d.isValid() ? FormatoDataBreve(d, m_ctx.regional()) : testo;
}

bool frmGraficoGettoni::Riempi(qint16 quanti, const QString &daData, const QString &aData)
{
    const Gemello &g = gemello(m_tipo);
    lblTitolo->setText(m_ctx.Testo(g.titoloDal) + dataNelTitolo(daData) + m_ctx.Testo(g.titoloAl)
        + dataNelTitolo(aData));

    const int larghezze[] = { 800, 3000, 1600 };
    int totale = 0;
    for (int c = 0; c < 3; ++c) {
        Grid1->setColumnWidth(c, twips(larghezze[c]));
        totale += larghezze[c] + 20;
    }
    // The vertical scroll bar is drawn inside the grid: make room for it so the
    // three columns still show whole.
    Grid1->setFixedWidth(
        twips(totale) + Grid1->verticalScrollBar()->sizeHint().width() + 2 * Grid1->frameWidth());

    QList<StatisticRow> righe;
    {
        BusyGuard occupato(m_ctx.busy());
        QString errore;
        if (!StatisticRows::load(m_ctx.NomeDatabase(), &righe, &errore)) {
            occupato.release();
            m_ctx.messages().show(this, m_ctx.Testo(846) + m_ctx.NomeDatabase() + m_ctx.Testo(847),
                m_ctx.Testo(31), MsgIcon::Stop, MsgButtons::Ok);
            return false;
        }
    }
    // The request window asks for no more than the chart can show.
    const int chiesti = std::min<int>(quanti, PeriodTotals::maxCount);
    const int punti = righe.isEmpty() ? -1 : StatisticRows::chartPoints(chiesti, righe.size());
    if (punti < 0) {
        m_ctx.messages().show(
            this, m_ctx.Testo(849), m_ctx.Testo(31), MsgIcon::Exclamation, MsgButtons::Ok);
        return false;
    }
    disegnaGrafico(righe, punti);
    m_griglia->setRows(std::move(righe));
    return true;
}

void frmGraficoGettoni::disegnaGrafico(const QList<StatisticRow> &righe, int punti)
{
    const Gemello &g = gemello(m_tipo);
    // Horizontal bars, so that names of any length read across. The category
    // axis draws its first entry at the bottom: the rows go in from the n-th
    // to the first, and the highest total ends on top.
    auto *valori = new QBarSet(m_ctx.Testo(g.intestazioni + 2));
    QStringList nomi;
    qint64 massimo = 0, minimo = 0;
    for (int k = 0; k < punti; ++k) {
        const qint32 v = righe.at(k).totale.value_or(0);
        nomi << righe.at(k).ragioneSociale;
        massimo = std::max<qint64>(massimo, v);
        minimo = std::min<qint64>(minimo, v);
    }
    QStringList etichette = StatisticRows::distinctLabels(nomi);
    std::reverse(etichette.begin(), etichette.end());
    for (int k = punti - 1; k >= 0; --k)
        valori->append(righe.at(k).totale.value_or(0));

    auto *serie = new QHorizontalBarSeries;
    serie->append(valori);
    serie->setBarWidth(0.7);
    serie->setLabelsVisible(true);
    // The values are written after the bars' ends, where a short bar (or one
    // of 0) leaves them as readable as a long one.
    serie->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    auto *grafico = new QChart;
    grafico->addSeries(serie);
    grafico->legend()->hide();
    // A shadow is drawn through an image of the whole chart: none on a chart
    // that may be many screens tall.
    grafico->setDropShadowEnabled(false);
    grafico->setMargins(QMargins(4, 4, 12, 4));

    auto *asseNomi = new QBarCategoryAxis;
    asseNomi->append(etichette);
    grafico->addAxis(asseNomi, Qt::AlignLeft);
    serie->attachAxis(asseNomi);

    // Ticks on whole, round numbers of tokens.
    const qint64 passo = passoTacche(massimo - minimo);
    const auto arrotonda = [passo](qint64 x) { return double((x + passo - 1) / passo * passo); };
    auto *asseValori = new QValueAxis;
    asseValori->setLabelFormat(QStringLiteral("%d"));
    asseValori->setRange(-arrotonda(-minimo), std::max<double>(arrotonda(massimo), double(passo)));
    asseValori->setTickType(QValueAxis::TicksDynamic);
    asseValori->setTickAnchor(0);
    asseValori->setTickInterval(double(passo));
    grafico->addAxis(asseValori, Qt::AlignBottom);
    serie->attachAxis(asseValori);

    // No customer moved a token in the period: the chart says so in words
    // rather than drawing empty bars on a bare axis.
    const bool vuoto = std::all_of(righe.cbegin(), righe.cend(),
        [](const StatisticRow &r) { return r.totale.value_or(0) == 0; });
    if (vuoto) {
        serie->setLabelsVisible(false);
        asseNomi->setVisible(false);
        asseValori->setVisible(false);
        auto *avviso = new QGraphicsSimpleTextItem(m_ctx.Testo(461), grafico);
        QFont grande = asseNomi->labelsFont();
        grande.setPointSizeF(grande.pointSizeF() * 1.5);
        avviso->setFont(grande);
        avviso->setBrush(asseNomi->labelsBrush());
        connect(grafico, &QChart::plotAreaChanged, grafico, [avviso](const QRectF &area) {
            avviso->setPos((area.center() - avviso->boundingRect().center()).toPoint());
        });
        Graph1->setMinimumSize(0, 0);
    } else {
        // A line for every bar, tall enough for its name (the axis leaves
        // room of its own above and below each) and for the value after it;
        // the names never share the width with the bars.
        const QFontMetrics fNomi(asseNomi->labelsFont());
        const QFontMetrics fValori(valori->labelFont());
        const int riga = std::max(fNomi.height(), fValori.height());
        const int fascia = riga * 3 / 2 + 2 * 4 + 2;
        int larghezzaNomi = 0;
        for (const QString &nome : std::as_const(nomi))
            larghezzaNomi = std::max(larghezzaNomi, fNomi.horizontalAdvance(nome));
        const int cifre = fValori.horizontalAdvance(QString::number(std::max(massimo, -minimo)));
        Graph1->setMinimumWidth(larghezzaNomi + 4 * cifre + 200);
        Graph1->setMinimumHeight(punti * fascia + 3 * riga + 60);
        valori->setLabelColor(asseNomi->labelsBrush().color());
        // The chart writes no value on a bar of 0: those get their "0" here,
        // where the chart would have put it.
        QList<std::pair<int, QGraphicsSimpleTextItem *>> zeri;
        for (int i = 0; i < valori->count(); ++i) {
            if (valori->at(i) != 0)
                continue;
            auto *zero = new QGraphicsSimpleTextItem(QStringLiteral("0"), grafico);
            zero->setFont(valori->labelFont());
            zero->setBrush(valori->labelColor());
            zeri.append({ i, zero });
        }
        const double spazioCifre = cifre + 12.0;
        connect(grafico, &QChart::plotAreaChanged, this,
            [this, grafico, serie, zeri, punti, fascia, asseValori, massimo, minimo, passo,
                spazioCifre](const QRectF &area) {
                // The estimate of what the axes and margins take is put right
                // once the chart is laid out.
                const int manca = punti * fascia - int(area.height());
                if (manca > 0)
                    Graph1->setMinimumHeight(Graph1->minimumHeight() + manca);
                // Room on the right of the longest bar for its value (the value
                // of a bar below 0 is written on the right of 0), on whole ticks.
                const double quota = spazioCifre / std::max(1.0, area.width());
                if (quota < 0.9) {
                    const double ampiezza
                        = double(std::max<qint64>(massimo - minimo, 1)) / (1.0 - quota);
                    const double alto
                        = std::ceil((double(massimo) + quota * ampiezza) / double(passo))
                        * double(passo);
                    const double basso = std::floor(double(minimo) / double(passo)) * double(passo);
                    if (asseValori->min() != basso || asseValori->max() != alto)
                        asseValori->setRange(basso, alto);
                }
                for (const auto &[i, zero] : zeri) {
                    const QPointF base = grafico->mapToPosition(QPointF(0, i), serie);
                    zero->setPos(QPointF(base.x() + 4, base.y() - zero->boundingRect().height() / 2)
                                     .toPoint());
                    zero->setVisible(area.contains(base));
                }
            });
    }

    QChart *prima = Graph1->chart();
    Graph1->setChart(grafico);
    delete prima;
}

bool frmGraficoGettoni::MostraStatistica(qint16 quanti, const QString &daData, const QString &aData)
{
    if (!Riempi(quanti, daData, aData)) {
        deleteLater();
        return false;
    }
    WindowRegistry::exec(this);
    return true;
}

ReportRequest frmGraficoGettoni::richiestaStampa() const
{
    const Gemello &g = gemello(m_tipo);
    ReportRequest r;
    r.reportFile
        = QString::fromLatin1(m_ctx.linguaCorrente() == 1000 ? g.reportInglese : g.reportItaliano);
    r.windowTitle = m_ctx.Testo(g.caption);
    r.destination = 1;
    return r;
}

void frmGraficoGettoni::cmdStampa_Click()
{
    // The dialog sets up the printer every later run uses.
    if (!m_ctx.printDialogs().showPrintDialog(this, ReportPrinter(m_ctx)))
        return;
    BusyGuard occupato(m_ctx.busy());
    QString errore;
    // The printed page names the period, as the chart's title does.
    const bool stampato = EseguiReport(
        m_ctx, this, richiestaStampa(), ReportOptions { lblTitolo->text() }, &errore);
    occupato.release();
    if (!stampato)
        m_ctx.messages().show(this,
            m_ctx.Testo(848) + QString::fromLatin1(gemello(m_tipo).reportMancante), m_ctx.Testo(31),
            MsgIcon::Stop, MsgButtons::Ok);
}

void frmGraficoGettoni::mnuFileImposta_Click() { ImpostaStampante(m_ctx, this); }
