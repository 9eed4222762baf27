/*
 * Starts the program: names the application, builds the interactive context, runs the main
 * window's Avvio before showing it, then enters the event loop.
 */
#include "app/AppContext.h"
#include "app/frmCorvan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setOrganizationName(QStringLiteral("Corvan"));

    auto ctx = AppContext::createInteractive();
    frmCorvan main(*ctx);
    main.Avvio();
    main.show();
    return app.exec();
}
