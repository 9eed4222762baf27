#include "core/AppContext.h"
#include "shell/QtSeams.h"
#include "shell/frmCorvan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setOrganizationName(QStringLiteral("Corvan"));

    auto ctx = makeInteractiveContext();
    frmCorvan main(*ctx);
    main.start();
    main.show();
    return app.exec();
}
