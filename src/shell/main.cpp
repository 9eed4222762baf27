#include "core/AppContext.h"
#include "shell/CommandLine.h"
#include "shell/ProgramIcon.h"
#include "shell/QtSeams.h"
#include "shell/frmCorvan.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // --version and --help are answered before Qt looks for a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = answerCommandLine(arguments)) {
        std::fputs(answer->text.toLocal8Bit().constData(), stdout);
        return answer->exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setOrganizationName(QStringLiteral("Corvan"));
    applyProgramIcon();

    auto ctx = makeInteractiveContext();
    frmCorvan main(*ctx);
    main.start();
    main.show();
    return app.exec();
}
