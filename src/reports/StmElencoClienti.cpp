// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/StmElencoClienti.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "reports/BalanceRefresh.h"
#include "reports/ListRequests.h"
#include "reports/PrintMenu.h"
#include "reports/ReportRun.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Long: the request's boxes, their layout and their signals in one place, as
// the window shows them from top to bottom.
StmElencoClienti::StmElencoClienti(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("StmElencoClienti"));
    setWindowTitle(ctx.Testo(300));

    // The menu's parts are kept in members so the connections below can reach the setup and quit
    // actions.
    const PrintMenu menu = createPrintMenu(this);
    menuBar = menu.bar;
    mnuFile = menu.file;
    mnuFileImposta = menu.setUp;
    mnuSep = menu.separator;
    mnuFileFine = menu.quit;

    Label1 = new QLabel(ctx.Testo(301), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setPointSize(16);
    big.setBold(true);
    Label1->setFont(big);

    // The three radio buttons share the group box as their parent, which makes them exclusive
    // among themselves.
    auto *options = new QGroupBox(this);
    opt1 = new QRadioButton(ctx.Testo(302), options);
    opt1->setObjectName(QStringLiteral("opt1"));
    opt2 = new QRadioButton(ctx.Testo(303), options);
    opt2->setObjectName(QStringLiteral("opt2"));
    opt3 = new QRadioButton(ctx.Testo(304), options);
    opt3->setObjectName(QStringLiteral("opt3"));
    auto *ov = new QVBoxLayout(options);
    ov->addWidget(opt1);
    ov->addWidget(opt2);
    ov->addWidget(opt3);

    chkGettoni = new QCheckBox(ctx.Testo(305), this);
    chkGettoni->setObjectName(QStringLiteral("chkGettoni"));
    txtGettoni = new QLineEdit(this);
    txtGettoni->setObjectName(QStringLiteral("txtGettoni"));
    txtGettoni->setMaximumWidth(80);
    Label2 = new QLabel(ctx.Testo(306), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *limit = new QHBoxLayout;
    limit->addWidget(chkGettoni);
    limit->addWidget(txtGettoni);
    limit->addWidget(Label2);
    limit->addStretch();

    cmdAnteprima = new QPushButton(ctx.Testo(28), this);
    cmdAnteprima->setObjectName(QStringLiteral("cmdAnteprima"));
    cmdStampa = new QPushButton(ctx.Testo(27), this);
    cmdStampa->setObjectName(QStringLiteral("cmdStampa"));
    cmdAnnulla = new QPushButton(ctx.Testo(5), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdAnteprima);
    buttons->addWidget(cmdStampa);
    buttons->addWidget(cmdAnnulla);

    auto *v = new QVBoxLayout(this);
    v->setMenuBar(menuBar);
    v->addWidget(Label1);
    v->addSpacing(6);
    v->addWidget(options);
    v->addLayout(limit);
    v->addSpacing(6);
    v->addLayout(buttons);

    // Tab starts on the buttons, then moves through the options, then to the count box and finally
    // the check box.
    setTabOrder(cmdAnteprima, cmdStampa);
    setTabOrder(cmdStampa, cmdAnnulla);
    setTabOrder(cmdAnnulla, opt1);
    setTabOrder(opt1, opt2);
    setTabOrder(opt2, opt3);
    setTabOrder(opt3, txtGettoni);
    setTabOrder(txtGettoni, chkGettoni);

    // clicked fires only on the operator's click, not on setChecked, so the handler does not run
    // for changes made in code.
    connect(chkGettoni, &QCheckBox::clicked, this, [this] { chkGettoni_Click(); });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::close);
    connect(mnuFileFine, &QAction::triggered, this, &QDialog::close);
    connect(mnuFileImposta, &QAction::triggered, this, [this] { setUpPrinter(m_ctx, this); });
    connect(cmdAnteprima, &QPushButton::clicked, this, [this] { run(0); });
    connect(cmdStampa, &QPushButton::clicked, this, [this] { run(1); });

    // No refresh has been done for this opening yet. The first run performs one, and later runs
    // skip it once it has succeeded.
    SaldiAggiornati = false;
    opt1->setChecked(true);
    txtGettoni->setEnabled(false);
    adjustSize();
    CentraForm(this);
    cmdAnteprima->setFocus();
}

// opt2 gives 2 and opt3 gives 3. Anything else, including no button checked, gives 1.
int StmElencoClienti::option() const { return opt2->isChecked() ? 2 : opt3->isChecked() ? 3 : 1; }

void StmElencoClienti::chkGettoni_Click()
{
    // Checking the box enables it with 3 already filled in. Unchecking clears the box and disables
    // it, so the formula is then built from empty text.
    if (chkGettoni->isChecked()) {
        txtGettoni->setEnabled(true);
        txtGettoni->setText(QStringLiteral("3"));
    } else {
        txtGettoni->clear();
        txtGettoni->setEnabled(false);
    }
}

void StmElencoClienti::run(int destination)
{
    // A checked box left blank is refused before any refresh is started.
    if (chkGettoni->isChecked() && txtGettoni->text().trimmed().isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(310), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtGettoni->setFocus();
        return;
    }
    // The busy state is released by hand before any message, close or report run below, so none of
    // these happen while the window is marked busy.
    BusyGuard busy(m_ctx.busy());
    bool cancelled = false;
    // When AggiornaSaldi fails it has already shown its own message; cancellation is the only case
    // that shows no message.
    if (!SaldiAggiornati && !AggiornaSaldi(&cancelled)) {
        busy.release();
        // A refresh the operator cancelled leaves the window open as it was.
        if (!cancelled)
            close();
        return;
    }
    ReportRequest request;
    // The report file depends on the chosen option and on the current language.
    request.reportFile = ListRequests::customerFile(option(), m_ctx.LinguaCorrente());
    request.windowTitle = m_ctx.Testo(311);
    request.destination = destination;
    // The formula is built from the option, the check box and the count text, with no further
    // check on that text here.
    request.selectionFormula
        = ListRequests::customerFormula(option(), chkGettoni->isChecked(), txtGettoni->text());
    busy.release();
    ReportFailure failure;
    if (!runReport(m_ctx, this, request, &failure))
        m_ctx.message(this, reportFailureText(m_ctx, failure, QStringLiteral(" 'cli*.rpt'.")),
            m_ctx.Testo(31), MsgIcon::Stop);
}

bool StmElencoClienti::AggiornaSaldi(bool *cancelled)
{
    BusyGuard busy(m_ctx.busy());
    QString why;
    // The progress dialog's cancel button uses the same text as cmdAnnulla. Its callback goes to
    // the refresh so that the operator can stop it.
    ProgressGuard progress(m_ctx.progress(), this, m_ctx.Testo(483), m_ctx.Testo(5));
    DbErrorKind kind = DbErrorKind::None;
    const BalanceRefresh::Outcome outcome
        = BalanceRefresh::run(m_ctx.NomeDatabase(), &why, progress.callback(), &kind);
    // The progress dialog is closed before any message below, so a message never appears
    // underneath it.
    progress.release();
    // A server that refused is said as what it is.
    const QString refusal = BalanceRefresh::refusalMessage(m_ctx, outcome, kind);
    if (!refusal.isEmpty()) {
        m_ctx.message(this, refusal, m_ctx.Testo(31), MsgIcon::Stop);
        return false;
    }
    switch (outcome) {
    // Done is the only outcome that records the refresh and returns true.
    case BalanceRefresh::Outcome::Done:
        SaldiAggiornati = true;
        return true;
    // A cancellation shows no message. The caller sees *cancelled set and keeps the window open.
    case BalanceRefresh::Outcome::Cancelled:
        *cancelled = true;
        break;
    case BalanceRefresh::Outcome::CannotOpen:
        m_ctx.message(this,
            m_ctx.Testo(820) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(821),
            m_ctx.Testo(31), MsgIcon::Stop);
        break;
    case BalanceRefresh::Outcome::CannotRead:
        m_ctx.message(this, m_ctx.Testo(844), m_ctx.Testo(31), MsgIcon::Stop);
        break;
    case BalanceRefresh::Outcome::NoCustomers:
        m_ctx.message(this, m_ctx.Testo(853), m_ctx.Testo(31), MsgIcon::Exclamation);
        break;
    case BalanceRefresh::Outcome::UpdateFailed:
        m_ctx.message(this, m_ctx.Testo(266), m_ctx.Testo(31), MsgIcon::Stop);
        break;
    }
    // Every outcome except Done ends here with false.
    return false;
}
