// SPDX-License-Identifier: GPL-3.0-or-later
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
// The one bound for both boxes, used with either sign, so each level runs from -999999 to 999999.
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
    // The range is symmetric, so a level below zero can be entered as well as one above it.
    for (QSpinBox *s : { spnWarning, spnStop })
        s->setRange(-kLimit, kLimit);
    cmdConfirm = new QPushButton(ctx.Testo(4), this);
    cmdCancel = new QPushButton(ctx.Testo(5), this);
    cmdConfirm->setObjectName(QStringLiteral("cmdConfirm"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // As the default button, Confirm is the one Enter presses while a spin box has the focus.
    cmdConfirm->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(ctx.Testo(545), spnWarning);
    form->addRow(ctx.Testo(546), spnStop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConfirm);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    // Levels another tool stored that contradict each other are shown as
    // stored, with what the desks use meanwhile, so they can be put right.
    const LedgerSettings::LevelsReading levels
        = LedgerSettings::readBalanceLevels(ctx.NomeDatabase());
    // The label is made in every case but is shown only for contradictory levels. Its text fills
    // message 712 with four numbers, in this order: the stored warning, the stored stop, then the
    // warning and stop the desks use meanwhile.
    lblContradiction = new QLabel(this);
    lblContradiction->setObjectName(QStringLiteral("lblContradiction"));
    lblContradiction->setWordWrap(true);
    lblContradiction->setVisible(levels.contradictory);
    if (levels.contradictory)
        lblContradiction->setText(ctx.Testo(712)
                                      .arg(levels.stored.warning)
                                      .arg(levels.stored.stop)
                                      .arg(levels.levels.warning)
                                      .arg(levels.levels.stop));
    layout->addWidget(lblContradiction);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The range is already set here, so QSpinBox clamps any stored value beyond ±999999 to the
    // nearest bound.
    spnWarning->setValue(levels.stored.warning);
    spnStop->setValue(levels.stored.stop);

    // Cancel rejects at once; Confirm closes the window only after the levels have been checked
    // and saved.
    connect(cmdConfirm, &QPushButton::clicked, this, &BalanceLevelsWindow::cmdConfirm_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    CentraForm(this);
}

void BalanceLevelsWindow::cmdConfirm_Click()
{
    BalanceLevels levels;
    levels.warning = spnWarning->value();
    levels.stop = spnStop->value();
    // The stop level may not exceed the warning level. With warning 10 and stop 20 the levels are
    // refused, and the window stays open with the focus on the stop box. Equal levels, such as 10
    // and 10, pass.
    if (levels.stop > levels.warning) {
        m_ctx.message(this, m_ctx.Testo(547), m_ctx.Testo(31), MsgIcon::Exclamation);
        spnStop->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString error;
    // A connection is opened just for this write and is closed when `db` goes out of scope. If the
    // open fails or the save fails, the error text follows message 548 after a blank line.
    std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase(), &error);
    if (!db || !LedgerSettings::setBalanceLevels(*db, levels, &error)) {
        m_ctx.message(this, m_ctx.Testo(548) + QStringLiteral("\r\r") + error, m_ctx.Testo(31),
            MsgIcon::Stop);
        return;
    }
    // The window is accepted only once the levels are stored.
    accept();
}
