#pragma once

#include "reports/ReportRun.h"
#include "stats/PeriodTotals.h"

#include <QMainWindow>

class AppContext;
class QAction;
class QChartView;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTableView;
class StatisticGridModel;
struct StatisticRow;

// The statistics chart window, configured as frmGraAcquistoGettoni (purchases)
// or frmGraUsoGettoni (usage): the customers with the highest period totals as
// a bar chart, every customer in a grid, and the statistics print.
class frmGraficoGettoni : public QMainWindow {
    Q_OBJECT
public:
    using Tipo = TipoStatistica;
    frmGraficoGettoni(AppContext &ctx, Tipo tipo, QWidget *parent = nullptr);
    ~frmGraficoGettoni() override;

    // Fills the window from the totals last written and shows it modally;
    // returns once it has closed (the window is gone by then). When there is
    // not enough data or the database cannot be read, a message is shown
    // instead and the window is discarded unseen. True when it was shown.
    bool MostraStatistica(qint16 quanti, const QString &daData, const QString &aData);

    // The filling alone, without showing the window: false after a message.
    bool Riempi(qint16 quanti, const QString &daData, const QString &aData);

    // The report that the Print button runs, for this statistic and language.
    ReportRequest richiestaStampa() const;

    QLabel *lblTitolo;
    QFrame *Shape1;
    QChartView *Graph1;
    QLabel *lblResoconto;
    QTableView *Grid1;
    QPushButton *cmdStampa;
    QPushButton *cmdEsci;
    QMenu *mnuFile;
    QAction *mnuFileImposta;
    QAction *mnuFileSep;
    QAction *mnuFileFine;

    void cmdStampa_Click();
    void mnuFileImposta_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void disegnaGrafico(const QList<StatisticRow> &righe, int punti);
    QString dataNelTitolo(const QString &testo) const;
    int twips(int t) const;

    AppContext &m_ctx;
    Tipo m_tipo;
    QScrollArea *m_scorrimento;
    StatisticGridModel *m_griglia;
};
