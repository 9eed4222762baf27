// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/frmInformazioniSu.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "ui/WindowUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the About text from fixed Testo entries: five lines (860 to 863, then 859), a blank line,
// a version line, a blank line, and the ledger's name as LedgerName::shown gives it.
QString frmInformazioniSu::composeText(const AppContext &ctx)
{
    const QChar cr = QLatin1Char('\r');
    QString t;
    for (int n : { 860, 861, 862, 863, 859 })
        t += ctx.Testo(n) + cr;
    t += cr;
    // The version number is read in hundredths: NumeroVersione() 123 prints as 1.23, with the
    // decimal sign of the regional locale.
    t += ctx.Testo(31) + QStringLiteral(". ") + ctx.Testo(864) + QLatin1Char(' ')
        + ctx.regional().toString(ctx.NumeroVersione() / 100.0, 'f', 2) + QStringLiteral("  ")
        + ctx.Testo(869) + cr;
    t += cr;
    t += ctx.Testo(865) + QLatin1Char(' ') + LedgerName::shown(ctx.NomeDatabase());
    return t;
}

frmInformazioniSu::frmInformazioniSu(AppContext &ctx, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ctx.Testo(867));
    lblInformazioni = new QLabel(this);
    lblInformazioni->setObjectName(QStringLiteral("lblInformazioni"));
    lblInformazioni->setTextFormat(Qt::PlainText);
    lblInformazioni->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The composed text separates lines with '\r', so they are turned into '\n' here for the label
    // to break them.
    lblInformazioni->setText(composeText(ctx).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    cmdOK = new QPushButton(ctx.Testo(30), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInformazioni);
    layout->addWidget(cmdOK, 0, Qt::AlignHCenter);
    // The layout fixes the dialog at its contents' size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    adjustSize();
    CentraForm(this);
}
