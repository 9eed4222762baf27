// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/StatisticRequestWindow.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "stats/StatisticChartWindow.h"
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

StatisticRequestWindow::StatisticRequestWindow(AppContext &ctx, Kind kind, QWidget *parent) :
      QWidget(parent, Qt::Window), m_ctx(ctx), m_kind(kind)
{
    const bool purchases = kind == Kind::Purchases;
    setWindowTitle(ctx.Testo(purchases ? 260 : 270));

    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblHeading = named(
        new QLabel(ctx.Testo(purchases ? 261 : 271), this), purchases ? "lblTitolo" : "Label1");
    lblHeading->setAlignment(Qt::AlignCenter);
    QFont heading = lblHeading->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    lblHeading->setFont(heading);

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

    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(txtValori, 0, 1);
    fields->addWidget(Label5, 0, 2);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(txtDaData, 1, 1, 1, 2);
    fields->addWidget(Label4, 2, 0);
    fields->addWidget(txtAData, 2, 1, 1, 2);
    fields->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdConferma);
    buttons->addWidget(cmdAnnulla);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHeading);
    layout->addSpacing(10);
    layout->addLayout(fields);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(txtValori, txtDaData);
    setTabOrder(txtDaData, txtAData);
    setTabOrder(txtAData, cmdConferma);
    setTabOrder(cmdConferma, cmdAnnulla);
    for (QLineEdit *box : { txtValori, txtDaData, txtAData })
        box->installEventFilter(this);

    connect(cmdConferma, &QPushButton::clicked, this, &StatisticRequestWindow::cmdConferma_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QWidget::close);
    // Enter confirms and Esc cancels, as in a dialog.
    setWindowKeys(
        ctx, this, { HelpPage::Statistics, [this] { cmdAnnulla->click(); }, cmdConferma });

    txtValori->setFocus();
    adjustSize();
    CentraForm(this);
}

void StatisticRequestWindow::warn(int text, MsgIcon icon)
{
    m_ctx.messages().show(this, m_ctx.Testo(text), m_ctx.Testo(31), icon, MsgButtons::Ok);
}

bool StatisticRequestWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    const bool isDateOrCountBox = box && (box == txtValori || box == txtDaData || box == txtAData);
    if (!isDateOrCountBox
        || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return QWidget::eventFilter(watched, event);
    // Switching to another window or a popup is not leaving or entering a box.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;

    // A refused box takes the focus back, which makes whichever box had just
    // got it lose it again: that one is checked when it is really left. The
    // refused box keeps what was typed, so it can be corrected.
    if (m_checkInProgress)
        return false;
    if (event->type() == QEvent::FocusIn) {
        if (box == txtDaData || box == txtAData)
            dateBoxGotFocus(box);
        return false;
    }
    QWidget *newFocus = QApplication::focusWidget();
    m_checkInProgress = true;
    const bool accepted = box == txtValori ? txtValori_LostFocus() : dateBoxLostFocus(box);
    m_checkInProgress = false;
    if (!accepted && reason == Qt::MouseFocusReason && newFocus && newFocus != box)
        DropPendingClick(newFocus);
    return false;
}

bool StatisticRequestWindow::txtValori_LostFocus()
{
    const QString values = txtValori->text().trimmed();
    if (values.isEmpty() || !refuseCount(PeriodTotals::checkCount(values)))
        return true;
    txtValori->setFocus();
    return false;
}

// Tells why a count cannot be used; false when it can.
bool StatisticRequestWindow::refuseCount(PeriodTotals::Count outcome)
{
    switch (outcome) {
    case PeriodTotals::Count::Valid:
        return false;
    case PeriodTotals::Count::NoNumber:
        warn(852, MsgIcon::Exclamation);
        return true;
    case PeriodTotals::Count::TooLarge:
        // The limit is named, so the user knows what can be charted.
        m_ctx.messages().show(this, m_ctx.Testo(460).arg(QString::number(PeriodTotals::maxCount)),
            m_ctx.Testo(31), MsgIcon::Exclamation, MsgButtons::Ok);
        return true;
    }
    return true;
}

void StatisticRequestWindow::dateBoxGotFocus(QLineEdit *box)
{
    if (m_kind == Kind::Purchases && !box->text().trimmed().isEmpty())
        return;
    const int year = m_ctx.clock().now().date().year();
    const QDate proposed = box == txtDaData ? QDate(year, 1, 1) : QDate(year + 1, 12, 31);
    box->setText(shortDateText(proposed, m_ctx.regional()));
    // The proposal is selected so a date typed over it replaces it; after the
    // click that gave the focus has placed the cursor.
    QTimer::singleShot(0, box, [box] { box->selectAll(); });
}

// Sends the user into a date box with its default in place. The default is
// written here and not left to the focus event: while the message just shown is
// closing, the window may not be active yet, and then the box only gets the
// focus when the window comes back, which is no entering of the box.
void StatisticRequestWindow::enterDateBox(QLineEdit *box)
{
    dateBoxGotFocus(box);
    box->setFocus();
}

bool StatisticRequestWindow::dateBoxLostFocus(QLineEdit *box)
{
    const QString text = box->text();
    if (!text.trimmed().isEmpty() && !VerificaData(text, m_ctx.regional())) {
        warn(824, MsgIcon::Exclamation);
        box->setFocus();
        return false;
    }
    if (text.size() == 6)
        box->setText(
            text.left(2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4, 2));
    return true;
}

void StatisticRequestWindow::cmdConferma_Click()
{
    const QString values = txtValori->text().trimmed();
    if (values.isEmpty()) {
        warn(267, MsgIcon::Exclamation);
        txtValori->setFocus();
        return;
    }
    qint16 count = 0;
    if (refuseCount(PeriodTotals::checkCount(values, &count))) {
        txtValori->setFocus();
        return;
    }
    if (txtDaData->text().trimmed().isEmpty()) {
        warn(268, MsgIcon::Exclamation);
        enterDateBox(txtDaData);
        return;
    }
    if (txtAData->text().trimmed().isEmpty()) {
        warn(269, MsgIcon::Exclamation);
        enterDateBox(txtAData);
        return;
    }
    // The period ends go to the engine as dates, so a text that is no date is
    // refused here as it is when its box is left.
    for (QLineEdit *box : { txtDaData, txtAData }) {
        if (!PeriodTotals::readDate(box->text().trimmed(), m_ctx.regional()).isValid()) {
            warn(824, MsgIcon::Exclamation);
            // Back into the box with what was typed, as when leaving it.
            m_checkInProgress = true;
            box->setFocus();
            m_checkInProgress = false;
            return;
        }
    }

    if (!CalcolaTotaliPeriodo(txtDaData->text().trimmed(), txtAData->text().trimmed())) {
        close();
        return;
    }
    auto *chartWindow = new StatisticChartWindow(m_ctx, m_kind, this);
    chartWindow->MostraStatistica(count, txtDaData->text(), txtAData->text());
}

bool StatisticRequestWindow::CalcolaTotaliPeriodo(const QString &fromText, const QString &toText)
{
    BusyGuard busy(m_ctx.busy());
    const QDate from = PeriodTotals::readDate(fromText, m_ctx.regional());
    const QDate to = PeriodTotals::readDate(toText, m_ctx.regional());
    const PeriodTotals::Outcome outcome = from.isValid() && to.isValid()
        ? PeriodTotals::write(m_ctx.NomeDatabase(), m_kind, from, to)
        : PeriodTotals::Outcome::Failed;
    // The normal pointer comes back before any message is on screen.
    busy.release();
    switch (outcome) {
    case PeriodTotals::Outcome::Written:
        return true;
    case PeriodTotals::Outcome::NoCustomers:
        warn(853, MsgIcon::Exclamation);
        return false;
    case PeriodTotals::Outcome::Failed:
        warn(266, MsgIcon::Stop);
        return false;
    }
    return false;
}
