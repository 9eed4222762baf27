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
class frmStatisticaGettoni : public QWidget {
    Q_OBJECT
public:
    using Tipo = TipoStatistica;
    frmStatisticaGettoni(AppContext &ctx, Tipo tipo, QWidget *parent = nullptr);

    Tipo tipo() const { return m_tipo; }

    // Writes every customer's total for the period into RiepilogoGettoni.
    // False after telling the user why (no customers, or the database refused).
    bool CalcolaTotaliPeriodo(const QString &daData, const QString &aData);

    // The heading: objectName "lblTitolo" for purchases, "Label1" for usage.
    QLabel *lblIntestazione;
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
    bool rifiutaNumero(PeriodTotals::Count esito);
    void Data_GotFocus(QLineEdit *box);
    void entraInData(QLineEdit *box);
    bool Data_LostFocus(QLineEdit *box);
    void avviso(int testo, MsgIcon icon);

    AppContext &m_ctx;
    Tipo m_tipo;
    bool m_controlloInCorso = false;
};
