#include "stats/frmStatisticaGettoni.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "stats/frmGraficoGettoni.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmStatisticaGettoni::frmStatisticaGettoni(AppContext &ctx, Tipo tipo, QWidget *parent) :
      QWidget(parent, Qt::Window), m_ctx(ctx), m_tipo(tipo)
{
    const bool acquisti = tipo == Tipo::Acquisti;
    setWindowTitle(ctx.Testo(acquisti ? 260 : 270));

    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblIntestazione = named(
        new QLabel(ctx.Testo(acquisti ? 261 : 271), this), acquisti ? "lblTitolo" : "Label1");
    lblIntestazione->setAlignment(Qt::AlignCenter);
    QFont heading = lblIntestazione->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    lblIntestazione->setFont(heading);

    Label2 = named(new QLabel(ctx.Testo(262), this), "Label2");
    txtValori = named(new QLineEdit(QStringLiteral("5"), this), "txtValori");
    Label5 = named(new QLabel(ctx.Testo(263), this), "Label5");
    Label3 = named(new QLabel(ctx.Testo(264), this), "Label3");
    txtDaData = named(new QLineEdit(this), "txtDaData");
    Label4 = named(new QLabel(ctx.Testo(265), this), "Label4");
    txtAData = named(new QLineEdit(this), "txtAData");
    cmdConferma = named(new QPushButton(ctx.Testo(4), this), "cmdConferma");
    cmdAnnulla = named(new QPushButton(ctx.Testo(5), this), "cmdAnnulla");
    txtValori->setMaximumWidth(70);
    for (QLineEdit *box : { txtDaData, txtAData })
        box->setMinimumWidth(110);

    auto *campi = new QGridLayout;
    campi->addWidget(Label2, 0, 0);
    campi->addWidget(txtValori, 0, 1);
    campi->addWidget(Label5, 0, 2);
    campi->addWidget(Label3, 1, 0);
    campi->addWidget(txtDaData, 1, 1, 1, 2);
    campi->addWidget(Label4, 2, 0);
    campi->addWidget(txtAData, 2, 1, 1, 2);
    campi->setColumnStretch(3, 1);
    auto *pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(cmdConferma);
    pulsanti->addWidget(cmdAnnulla);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblIntestazione);
    layout->addSpacing(10);
    layout->addLayout(campi);
    layout->addSpacing(10);
    layout->addLayout(pulsanti);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(txtValori, txtDaData);
    setTabOrder(txtDaData, txtAData);
    setTabOrder(txtAData, cmdConferma);
    setTabOrder(cmdConferma, cmdAnnulla);
    for (QLineEdit *box : { txtValori, txtDaData, txtAData })
        box->installEventFilter(this);

    connect(cmdConferma, &QPushButton::clicked, this, &frmStatisticaGettoni::cmdConferma_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QWidget::close);

    txtValori->setFocus();
    adjustSize();
    CentraForm(this);
}

void frmStatisticaGettoni::avviso(int testo, MsgIcon icon)
{
    m_ctx.messages().show(this, m_ctx.Testo(testo), m_ctx.Testo(31), icon, MsgButtons::Ok);
}

bool frmStatisticaGettoni::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    const bool casella = box && (box == txtValori || box == txtDaData || box == txtAData);
    if (!casella || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return QWidget::eventFilter(watched, event);
    // Switching to another window or a popup is not leaving or entering a box.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;

    // A refused box takes the focus back, which makes whichever box had just
    // got it lose it again: that one is checked when it is really left. The
    // refused box keeps what was typed, so it can be corrected.
    if (m_controlloInCorso)
        return false;
    if (event->type() == QEvent::FocusIn) {
        if (box == txtDaData || box == txtAData)
            Data_GotFocus(box);
        return false;
    }
    QWidget *nuovo = QApplication::focusWidget();
    m_controlloInCorso = true;
    const bool accettato = box == txtValori ? txtValori_LostFocus() : Data_LostFocus(box);
    m_controlloInCorso = false;
    if (!accettato && reason == Qt::MouseFocusReason && nuovo && nuovo != box)
        DropPendingClick(nuovo);
    return false;
}

bool frmStatisticaGettoni::txtValori_LostFocus()
{
    const QString valori = txtValori->text().trimmed();
    if (valori.isEmpty() || !rifiutaNumero(PeriodTotals::checkCount(valori)))
        return true;
    txtValori->setFocus();
    return false;
}

// Tells why a count cannot be used; false when it can.
bool frmStatisticaGettoni::rifiutaNumero(PeriodTotals::Count esito)
{
    switch (esito) {
    case PeriodTotals::Count::Valid:
        return false;
    case PeriodTotals::Count::NoNumber:
        avviso(852, MsgIcon::Exclamation);
        return true;
    case PeriodTotals::Count::TooLarge:
        // The limit is named, so the user knows what can be charted.
        m_ctx.messages().show(this, m_ctx.Testo(460).arg(QString::number(PeriodTotals::maxCount)),
            m_ctx.Testo(31), MsgIcon::Exclamation, MsgButtons::Ok);
        return true;
    }
    return true;
}

void frmStatisticaGettoni::Data_GotFocus(QLineEdit *box)
{
    if (m_tipo == Tipo::Acquisti && !box->text().trimmed().isEmpty())
        return;
    const int anno = m_ctx.clock().now().date().year();
    const QDate proposta = box == txtDaData ? QDate(anno, 1, 1) : QDate(anno + 1, 12, 31);
    box->setText(FormatoDataBreve(proposta, m_ctx.regional()));
    // The proposal is selected so a date typed over it replaces it; after the
    // click that gave the focus has placed the cursor.
    QTimer::singleShot(0, box, [box] { box->selectAll(); });
}

// Sends the user into a date box with its default in place. The default is
// written here and not left to the focus event: while the message just shown is
// closing, the window may not be active yet, and then the box only gets the
// focus when the window comes back, which is no entering of the box.
void frmStatisticaGettoni::entraInData(QLineEdit *box)
{
    Data_GotFocus(box);
    box->setFocus();
}

bool frmStatisticaGettoni::Data_LostFocus(QLineEdit *box)
{
    const QString testo = box->text();
    if (!testo.trimmed().isEmpty() && !VerificaData(testo, m_ctx.regional())) {
        avviso(824, MsgIcon::Exclamation);
        box->setFocus();
        return false;
    }
    if (testo.size() == 6)
        box->setText(testo.left(2) + QLatin1Char('/') + testo.mid(2, 2) + QLatin1Char('/')
            + testo.mid(4, 2));
    return true;
}

void frmStatisticaGettoni::cmdConferma_Click()
{
    const QString valori = txtValori->text().trimmed();
    if (valori.isEmpty()) {
        avviso(267, MsgIcon::Exclamation);
        txtValori->setFocus();
        return;
    }
    qint16 quanti = 0;
    if (rifiutaNumero(PeriodTotals::checkCount(valori, &quanti))) {
        txtValori->setFocus();
        return;
    }
    if (txtDaData->text().trimmed().isEmpty()) {
        avviso(268, MsgIcon::Exclamation);
        entraInData(txtDaData);
        return;
    }
    if (txtAData->text().trimmed().isEmpty()) {
        avviso(269, MsgIcon::Exclamation);
        entraInData(txtAData);
        return;
    }
    // The period ends go to the engine as dates, so a text that is no date is
    // refused here as it is when its box is left.
    for (QLineEdit *box : { txtDaData, txtAData }) {
        if (!PeriodTotals::readDate(box->text().trimmed(), m_ctx.regional()).isValid()) {
            avviso(824, MsgIcon::Exclamation);
            // Back into the box with what was typed, as when leaving it.
            m_controlloInCorso = true;
            box->setFocus();
            m_controlloInCorso = false;
            return;
        }
    }

    if (!CalcolaTotaliPeriodo(txtDaData->text().trimmed(), txtAData->text().trimmed())) {
        close();
        return;
    }
    auto *grafico = new frmGraficoGettoni(m_ctx, m_tipo, this);
    grafico->MostraStatistica(quanti, txtDaData->text(), txtAData->text());
}

bool frmStatisticaGettoni::CalcolaTotaliPeriodo(const QString &daData, const QString &aData)
{
    BusyGuard occupato(m_ctx.busy());
    const QDate dal = PeriodTotals::readDate(daData, m_ctx.regional());
    const QDate al = PeriodTotals::readDate(aData, m_ctx.regional());
    const PeriodTotals::Outcome esito = dal.isValid() && al.isValid()
        ? PeriodTotals::write(m_ctx.NomeDatabase(), m_tipo, dal, al)
        : PeriodTotals::Outcome::Failed;
    // The normal pointer comes back before any message is on screen.
    occupato.release();
    switch (esito) {
    case PeriodTotals::Outcome::Written:
        return true;
    case PeriodTotals::Outcome::NoCustomers:
        avviso(853, MsgIcon::Exclamation);
        return false;
    case PeriodTotals::Outcome::Failed:
        avviso(266, MsgIcon::Stop);
        return false;
    }
    return false;
}
