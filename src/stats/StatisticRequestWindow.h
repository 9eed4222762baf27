// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stats/PeriodTotals.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
enum class MsgIcon;

// The statistics request window, configured as frmStaAcquistiGettoni
// (purchases) or frmStaUsoGettoni (usage): how many customers to chart and the
// period; Confirm writes the period totals and opens the matching chart window.
class StatisticRequestWindow : public QWidget {
    Q_OBJECT
public:
    using Kind = StatisticKind;
    StatisticRequestWindow(AppContext &ctx, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // Writes every customer's total for the period into RiepilogoGettoni.
    // False after telling the user why (no customers, or the database refused).
    bool CalcolaTotaliPeriodo(const QString &fromText, const QString &toText);

    // The heading: objectName "lblTitolo" for purchases, "Label1" for usage.
    QLabel *lblHeading;
    QLabel *Label2;
    QLineEdit *txtValori;
    QLabel *Label5;
    QLabel *Label3;
    QLineEdit *txtDaData;
    QLabel *Label4;
    QLineEdit *txtAData;
    QPushButton *cmdConferma;
    QPushButton *cmdAnnulla;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cmdConferma_Click();
    bool txtValori_LostFocus();
    bool refuseCount(PeriodTotals::Count outcome);
    void dateBoxGotFocus(QLineEdit *box);
    void enterDateBox(QLineEdit *box);
    bool dateBoxLostFocus(QLineEdit *box);
    void warn(int text, MsgIcon icon);

    AppContext &m_ctx;
    Kind m_kind;
    bool m_checkInProgress = false;
};
