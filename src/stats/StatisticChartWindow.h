// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportRun.h"
#include "stats/PeriodTotals.h"

#include <QMainWindow>

class AppContext;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class StatisticBarChart;
class StatisticGridModel;
struct StatisticRow;

// The statistics chart window, configured as frmGraAcquistoGettoni (purchases)
// or frmGraUsoGettoni (usage): the customers with the highest period totals as
// a bar chart, every customer in a grid, and the statistics print.
class StatisticChartWindow : public QMainWindow {
    Q_OBJECT
public:
    using Kind = StatisticKind;
    StatisticChartWindow(AppContext &ctx, Kind kind, QWidget *parent = nullptr);
    ~StatisticChartWindow() override;

    // Fills the window from the totals last written and shows it modally;
    // returns once it has closed (the window is gone by then). When there is
    // not enough data or the database cannot be read, a message is shown
    // instead and the window is discarded unseen. True when it was shown.
    bool MostraStatistica(qint16 count, const QString &fromText, const QString &toText);

    // The filling alone, without showing the window: false after a message.
    bool fill(qint16 count, const QString &fromText, const QString &toText);

    // The report that the Print button runs, for this statistic and language.
    ReportRequest printRequest() const;

    QLabel *lblTitolo;
    QFrame *Shape1;
    StatisticBarChart *Graph1;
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

private:
    void drawChart(const QList<StatisticRow> &rows, int points);
    QString dateInTitle(const QString &text) const;
    int twips(int t) const;

    AppContext &m_ctx;
    Kind m_kind;
    StatisticGridModel *m_grid;
};
