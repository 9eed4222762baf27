#include "reports/PrintMenu.h"

#include <QMenu>
#include <QMenuBar>

PrintMenu creaMenuStampa(QWidget *owner)
{
    PrintMenu m;
    m.bar = new QMenuBar(owner);
    m.file = m.bar->addMenu(QStringLiteral("File"));
    m.file->setObjectName(QStringLiteral("mnuFile"));
    m.imposta = m.file->addAction(QStringLiteral("Imposta stampante"));
    m.imposta->setObjectName(QStringLiteral("mnuFileImposta"));
    m.separatore = m.file->addSeparator();
    m.separatore->setObjectName(QStringLiteral("mnuSep"));
    m.fine = m.file->addAction(QStringLiteral("Fine"));
    m.fine->setObjectName(QStringLiteral("mnuFileFine"));
    return m;
}
