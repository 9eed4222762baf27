// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/StmElencoMovimenti.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/ReportQuery.h"
#include "lookup/ApriRicerca.h"
#include "reports/ListRequests.h"
#include "reports/PrintMenu.h"
#include "reports/ReportRun.h"
#include "ui/Palette.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

// Long: the request's boxes, their layout and their signals in one place, as
// the window shows them from top to bottom.
StmElencoMovimenti::StmElencoMovimenti(AppContext &ctx, QWidget *parent) :
      QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("StmElencoMovimenti"));
    setWindowTitle(ctx.Testo(320));

    const PrintMenu menu = createPrintMenu(this);
    menuBar = menu.bar;
    mnuFile = menu.file;
    mnuFileImposta = menu.setUp;
    mnuSep = menu.separator;
    mnuFileFine = menu.quit;

    Label1 = new QLabel(ctx.Testo(321), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont title = Label1->font();
    title.setPointSize(18);
    Label1->setFont(title);

    // Both radio buttons have the dialog itself as parent, so they are exclusive only with each
    // other and with any other radio button placed directly on the dialog.
    opt1 = new QRadioButton(ctx.Testo(322), this);
    opt1->setObjectName(QStringLiteral("opt1"));
    opt2 = new QRadioButton(ctx.Testo(323), this);
    opt2->setObjectName(QStringLiteral("opt2"));
    txtCliente = new QLineEdit(this);
    txtCliente->setObjectName(QStringLiteral("txtCliente"));
    txtCliente->setMaximumWidth(110);
    cmdHelp = new QPushButton(QStringLiteral("?"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    QFont boldFont = cmdHelp->font();
    boldFont.setBold(true);
    cmdHelp->setFont(boldFont);
    cmdHelp->setFixedWidth(30);
    // Without auto-default, pressing Return in a box does not trigger the lookup button.
    cmdHelp->setAutoDefault(false);
    lblDecodCliente = new QLabel(this);
    lblDecodCliente->setObjectName(QStringLiteral("lblDecodCliente"));
    setTextHue(lblDecodCliente, QColor(0x8b, 0, 0));
    lblDecodCliente->setMinimumWidth(220);

    Label2 = new QLabel(ctx.Testo(324), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtDaData = new QLineEdit(this);
    txtDaData->setObjectName(QStringLiteral("txtDaData"));
    txtDaData->setMaximumWidth(110);
    Label3 = new QLabel(ctx.Testo(325), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtAData = new QLineEdit(this);
    txtAData->setObjectName(QStringLiteral("txtAData"));
    txtAData->setMaximumWidth(110);

    cmdAnteprima = new QPushButton(ctx.Testo(28), this);
    cmdAnteprima->setObjectName(QStringLiteral("cmdAnteprima"));
    cmdStampa = new QPushButton(ctx.Testo(27), this);
    cmdStampa->setObjectName(QStringLiteral("cmdStampa"));
    cmdAnnulla = new QPushButton(ctx.Testo(5), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));

    // Row 0 is opt1 across all four columns. Row 1 holds opt2, the code, "?" and the name. Rows 2
    // and 3 hold the two dates. Column 3 stretches, so any spare width goes to the name label.
    auto *grid = new QGridLayout;
    grid->addWidget(opt1, 0, 0, 1, 4);
    grid->addWidget(opt2, 1, 0);
    grid->addWidget(txtCliente, 1, 1);
    grid->addWidget(cmdHelp, 1, 2);
    grid->addWidget(lblDecodCliente, 1, 3);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(txtDaData, 2, 1);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(txtAData, 3, 1);
    grid->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdAnteprima);
    buttons->addWidget(cmdStampa);
    buttons->addWidget(cmdAnnulla);
    auto *v = new QVBoxLayout(this);
    v->setMenuBar(menuBar);
    v->addWidget(Label1);
    v->addSpacing(8);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);

    // The filter watches these three boxes so that leaving one of them runs its check.
    for (QLineEdit *box : { txtCliente, txtDaData, txtAData })
        box->installEventFilter(this);
    connect(opt1, &QRadioButton::clicked, this, [this] { opt1_Click(); });
    connect(opt2, &QRadioButton::clicked, this, [this] { opt2_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdAnteprima, &QPushButton::clicked, this, [this] { run(0); });
    connect(cmdStampa, &QPushButton::clicked, this, [this] { run(1); });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::close);
    connect(mnuFileFine, &QAction::triggered, this, &QDialog::close);
    connect(mnuFileImposta, &QAction::triggered, this, [this] { setUpPrinter(m_ctx, this); });

    // The window starts on opt1, with the code box and "?" disabled, just as opt1_Click leaves
    // them.
    opt1->setChecked(true);
    cmdHelp->setEnabled(false);
    txtCliente->setEnabled(false);
    adjustSize();
    CentraForm(this);
}

bool StmElencoMovimenti::eventFilter(QObject *watched, QEvent *event)
{
    // m_focusDeferred is set while a warning moves focus back into a box. Without it, the
    // focus-out that this move causes in another watched box would run that box's check, and
    // possibly warn, a second time.
    if (event->type() == QEvent::FocusOut && !m_focusDeferred) {
        // Only a move to another control of this window counts as leaving the
        // box, not the window losing activation (a message box, the lookup).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            bool accepted = true;
            if (watched == txtCliente)
                accepted = txtCliente_LostFocus();
            else if (watched == txtDaData || watched == txtAData)
                accepted = checkDateBox(static_cast<QLineEdit *>(watched));
            // A click that left a refused box does not go on to the control
            // clicked: Anteprima would run the list on the refused value.
            QWidget *newFocus = QApplication::focusWidget();
            // Only mouse moves are affected. With Tab there is no pending click, and the refused
            // box gets focus back from warnAfterFocusChange.
            if (!accepted && reason == Qt::MouseFocusReason && newFocus && newFocus != watched)
                DropPendingClick(newFocus);
        }
    }
    // The focus-out is always passed on, so the boxes still lose focus normally after a refusal.
    return QDialog::eventFilter(watched, event);
}

// A message box raised in the middle of a focus change, while the mouse press
// that caused it is still being delivered, would leave the clicked button
// drawn pressed: the message waits for the change to end.
void StmElencoMovimenti::warnAfterFocusChange(const QString &text, MsgIcon icon, QLineEdit *box)
{
    // A zero-delay timer runs after the current event has been fully handled. QPointer turns a box
    // deleted in the meantime into null, and a hidden window drops the message entirely.
    QTimer::singleShot(0, this, [this, text, icon, box = QPointer<QLineEdit>(box)] {
        if (!isVisible())
            return;
        m_ctx.message(this, text, m_ctx.Testo(31), icon);
        if (box) {
            // The flag is set only for the duration of setFocus, which is exactly when the
            // focus-out it suppresses is delivered.
            m_focusDeferred = true;
            box->setFocus();
            m_focusDeferred = false;
        }
    });
}

void StmElencoMovimenti::opt1_Click()
{
    // The code is cleared so that a code typed while opt2 was chosen does not reach the next run.
    cmdHelp->setEnabled(false);
    txtCliente->clear();
    txtCliente->setEnabled(false);
}

void StmElencoMovimenti::opt2_Click()
{
    txtCliente->setEnabled(true);
    cmdHelp->setEnabled(true);
}

void StmElencoMovimenti::cmdHelp_Click()
{
    QString why;
    // why is filled in by the open call, but the message shown is built only from the database's
    // displayed name.
    std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase(), &why);
    if (!db) {
        m_ctx.message(this,
            m_ctx.Testo(820) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(821),
            m_ctx.Testo(31), MsgIcon::Stop);
        return;
    }
    // The lookup lists Customers by Codice and RagioneSociale and writes its choice into
    // txtCliente. Focus returns to the box afterwards, so leaving it checks the chosen code.
    ApriRicerca(m_ctx, this, db.get(), QStringLiteral("Customers"),
        QStringLiteral("Codice,RagioneSociale"), m_ctx.Testo(329), txtCliente);
    txtCliente->setFocus();
}

bool StmElencoMovimenti::txtCliente_LostFocus()
{
    const QString code = txtCliente->text().trimmed();
    // An empty code is accepted here. When opt2 is chosen, run() refuses a blank code.
    if (code.isEmpty())
        return true;
    QString why;
    std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase(), &why);
    // If the database cannot be opened or read, the operator is warned but the box is still
    // accepted (true), so focus is not held in the box. Only an unknown code refuses it and brings
    // focus back.
    if (!db) {
        warnAfterFocusChange(
            m_ctx.Testo(820) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(821),
            MsgIcon::Stop, nullptr);
        return true;
    }
    QString name;
    switch (ReportQueries::customerName(*db, code, &name)) {
    case ReportQueries::Found::Failed:
        warnAfterFocusChange(m_ctx.Testo(844), MsgIcon::Stop, nullptr);
        return true;
    case ReportQueries::Found::No:
        warnAfterFocusChange(m_ctx.Testo(328), MsgIcon::Exclamation, txtCliente);
        return false;
    case ReportQueries::Found::Yes:
        break;
    }
    // The name label changes only when the code is found.
    lblDecodCliente->setText(name);
    return true;
}

// The check on leaving a date box; a date that reaches the buttons without it
// is checked again by the run.
bool StmElencoMovimenti::checkDateBox(QLineEdit *box)
{
    const QString text = box->text();
    // A blank box passes this check; run() requires both dates.
    if (!text.trimmed().isEmpty() && !VerificaData(text, m_ctx.regional())) {
        warnAfterFocusChange(m_ctx.Testo(824), MsgIcon::Exclamation, box);
        return false;
    }
    // Six characters, ddmmyy, get slashes after the day and the month, always with '/' whatever
    // the regional separator is. A text of any other length stays as typed.
    if (text.size() == 6)
        box->setText(
            text.left(2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4, 2));
    return true;
}

void StmElencoMovimenti::run(int destination)
{
    const bool oneCustomer = opt2->isChecked();
    // The checks run in order: the code first (only with opt2), then From, then To. Each failure
    // stops the run with focus on its box.
    if (oneCustomer && txtCliente->text().trimmed().isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(326), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtCliente->setFocus();
        return;
    }
    if (txtDaData->text().trimmed().isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(268), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtDaData->setFocus();
        return;
    }
    if (txtAData->text().trimmed().isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(269), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtAData->setFocus();
        return;
    }
    // The dates as VerificaData judged them (ddmmyyyy included), under the
    // regional settings.
    QDate from, to;
    for (auto [box, date] : { std::pair { txtDaData, &from }, std::pair { txtAData, &to } }) {
        QString rewritten;
        // When VerificaData refuses the text, the date stays a default, invalid QDate, and the
        // message below is shown.
        if (VerificaData(box->text(), m_ctx.regional(), &rewritten))
            *date = regionalDate(rewritten, m_ctx.regional());
        if (!date->isValid()) {
            m_ctx.message(this, m_ctx.Testo(824), m_ctx.Testo(31), MsgIcon::Exclamation);
            box->setFocus();
            return;
        }
    }

    // The busy state covers only the building of the request and is released before the report
    // runs.
    BusyGuard busy(m_ctx.busy());
    ReportRequest request;
    // The report file depends on whether one customer is chosen and on the current language.
    request.reportFile = ListRequests::movementFile(oneCustomer, m_ctx.LinguaCorrente());
    request.windowTitle = m_ctx.Testo(327);
    request.destination = destination;
    request.selectionFormula
        = ListRequests::movementFormula(from, to, oneCustomer, txtCliente->text());
    busy.release();
    ReportFailure failure;
    if (!runReport(m_ctx, this, request, &failure))
        m_ctx.message(this,
            reportFailureText(m_ctx, failure,
                destination == 1 ? QStringLiteral(" 'mov.rpt'.") : QStringLiteral(" 'mov*.rpt'.")),
            m_ctx.Testo(31), MsgIcon::Stop);
}
