// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/frmLingua.h"

#include "core/AppContext.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace {

// What a frame takes of its title bar beside the title: icon, buttons, margins.
constexpr int kTitleBarAllowance = 150;

// Small flags drawn by the program itself.
QPixmap flag(int which)
{
    QPixmap pm(36, 24);
    pm.fill(Qt::white);
    QPainter p(&pm);
    switch (which) {
    case 0: // Italy
        p.fillRect(0, 0, 12, 24, QColor(0, 146, 70));
        p.fillRect(24, 0, 12, 24, QColor(206, 43, 55));
        break;
    case 1: // England
        p.fillRect(15, 0, 6, 24, QColor(206, 17, 36));
        p.fillRect(0, 9, 36, 6, QColor(206, 17, 36));
        break;
    default: // USA
        for (int i = 0; i < 7; ++i)
            p.fillRect(0, i * 24 / 7 + (i > 3 ? 1 : 0), 36, 2, QColor(178, 34, 52));
        p.fillRect(0, 0, 16, 13, QColor(60, 59, 110));
        p.setPen(Qt::white);
        for (int y = 2; y < 13; y += 4)
            for (int x = 2; x < 16; x += 4)
                p.drawPoint(x, y);
        break;
    }
    p.setPen(Qt::gray);
    p.drawRect(0, 0, 35, 23);
    return pm;
}

} // namespace

frmLingua::frmLingua(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(851));
    optItaliano = new QRadioButton(QStringLiteral("Italiano"), this);
    optInglese = new QRadioButton(QStringLiteral("English"), this);
    optUSA = new QRadioButton(QStringLiteral("English / USA"), this);
    optItaliano->setObjectName(QStringLiteral("optItaliano"));
    optInglese->setObjectName(QStringLiteral("optInglese"));
    optUSA->setObjectName(QStringLiteral("optUSA"));
    auto *group = new QButtonGroup(this);
    group->addButton(optItaliano);
    group->addButton(optInglese);
    group->addButton(optUSA);

    QLabel **pictures[] = { &Picture1, &Picture2, &Picture3 };
    for (int i = 0; i < 3; ++i) {
        *pictures[i] = new QLabel(this);
        (*pictures[i])->setObjectName(QStringLiteral("Picture%1").arg(i + 1));
        (*pictures[i])->setPixmap(flag(i));
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Picture1, 0, 0);
    grid->addWidget(optItaliano, 0, 1);
    grid->addWidget(Picture2, 1, 0);
    grid->addWidget(optInglese, 1, 1);
    grid->addWidget(Picture3, 2, 0);
    grid->addWidget(optUSA, 2, 1);
    grid->addWidget(cmdOK, 3, 0, 1, 2, Qt::AlignHCenter);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    if (ctx.LinguaCorrente() == 0)
        optItaliano->setChecked(true);
    else if (ctx.LinguaCorrente() == 1000)
        optUSA->setChecked(true);

    connect(cmdOK, &QPushButton::clicked, this, &frmLingua::cmdOK_Click);

    // The title bar holds the whole title beside the frame's icon and buttons
    // (a frame's caption font can be larger and bolder than the window's).
    QFont caption = font();
    caption.setBold(true);
    caption.setPointSizeF(caption.pointSizeF() * 1.15);
    grid->setColumnMinimumWidth(1,
        QFontMetrics(caption).horizontalAdvance(windowTitle()) + kTitleBarAllowance
            - Picture1->sizeHint().width());

    // The choice is made with the arrow keys from the option that holds it,
    // its focus drawn from the start (not only after a first Tab).
    for (QRadioButton *option : { optItaliano, optInglese, optUSA })
        if (option->isChecked())
            option->setFocus(Qt::TabFocusReason);
    adjustSize();
    CentraForm(this);
}

void frmLingua::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Styles draw the focus once the keyboard has moved it: the window says
    // it has, so the option that holds the choice shows it from the start.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void frmLingua::cmdOK_Click()
{
    if (optItaliano->isChecked())
        m_ctx.setLinguaCorrente(0);
    else if (optInglese->isChecked() || optUSA->isChecked())
        m_ctx.setLinguaCorrente(1000);
    m_ctx.settings().write(
        QStringLiteral("LinguaCorrente"), QString::number(m_ctx.LinguaCorrente()));
    emit languageChanged();
    accept();
    close();
}
