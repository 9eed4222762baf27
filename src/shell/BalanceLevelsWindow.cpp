#include "shell/BalanceLevelsWindow.h"

#include "core/AppContext.h"
#include "data/Database.h"
#include "data/LedgerSettings.h"
#include "ui/WindowUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int kLimit = 999999;
}

BalanceLevelsWindow::BalanceLevelsWindow(AppContext &ctx, QWidget *parent) :
      QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("BalanceLevelsWindow"));
    setWindowTitle(ctx.Testo(544));
    spnWarning = new QSpinBox(this);
    spnStop = new QSpinBox(this);
    spnWarning->setObjectName(QStringLiteral("spnWarning"));
    spnStop->setObjectName(QStringLiteral("spnStop"));
    for (QSpinBox *s : { spnWarning, spnStop })
        s->setRange(-kLimit, kLimit);
    cmdConferma = new QPushButton(ctx.Testo(4), this);
    cmdAnnulla = new QPushButton(ctx.Testo(5), this);
    cmdConferma->setObjectName(QStringLiteral("cmdConferma"));
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    cmdConferma->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(ctx.Testo(545), spnWarning);
    form->addRow(ctx.Testo(546), spnStop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConferma);
    buttons->addWidget(cmdAnnulla);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    const BalanceLevels levels = LedgerSettings::balanceLevels(ctx.NomeDatabase());
    spnWarning->setValue(levels.warning);
    spnStop->setValue(levels.stop);

    connect(cmdConferma, &QPushButton::clicked, this, &BalanceLevelsWindow::cmdConferma_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    CentraForm(this);
}

void BalanceLevelsWindow::cmdConferma_Click()
{
    BalanceLevels levels;
    levels.warning = spnWarning->value();
    levels.stop = spnStop->value();
    if (levels.stop > levels.warning) {
        m_ctx.message(this, m_ctx.Testo(547), m_ctx.Testo(31), MsgIcon::Exclamation);
        spnStop->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString error;
    std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase(), &error);
    if (!db || !LedgerSettings::setBalanceLevels(*db, levels, &error)) {
        m_ctx.message(this, m_ctx.Testo(548) + QStringLiteral("\r\r") + error, m_ctx.Testo(31),
            MsgIcon::Stop);
        return;
    }
    accept();
}
