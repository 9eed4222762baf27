// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppContext.h"
#include "shell/CommandLine.h"
#include "shell/ProgramIcon.h"
#include "shell/QtSeams.h"
#include "shell/frmCorvan.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The command line is read before Qt looks for a display: --version,
    // --help and a wrong command line are answered without one, and a
    // relative ledger path is taken from the folder the program started in.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = readCommandLine(arguments, QDir::currentPath());
    if (line.answer) {
        std::fputs(line.answer->text.toLocal8Bit().constData(),
            line.answer->toStandardError ? stderr : stdout);
        return line.answer->exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setOrganizationName(QStringLiteral("Corvan"));
    applyProgramIcon();

    auto ctx = makeInteractiveContext();
    frmCorvan main(*ctx);
    main.start(line.ledger);
    main.show();
    return app.exec();
}
