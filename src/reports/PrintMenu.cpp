// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/PrintMenu.h"

#include <QMenu>
#include <QMenuBar>

// Builds a menu bar owned by owner with one File menu: printer setup, a separator, then quit.
// Their object names are set so they can be found by name.
PrintMenu createPrintMenu(QWidget *owner)
{
    PrintMenu m;
    m.bar = new QMenuBar(owner);
    m.file = m.bar->addMenu(QStringLiteral("File"));
    m.file->setObjectName(QStringLiteral("mnuFile"));
    m.setUp = m.file->addAction(QStringLiteral("Imposta stampante"));
    m.setUp->setObjectName(QStringLiteral("mnuFileImposta"));
    m.separator = m.file->addSeparator();
    m.separator->setObjectName(QStringLiteral("mnuSep"));
    m.quit = m.file->addAction(QStringLiteral("Fine"));
    m.quit->setObjectName(QStringLiteral("mnuFileFine"));
    return m;
}
