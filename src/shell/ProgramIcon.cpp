// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProgramIcon.h"

#include "core/ProgramInfo.h"

#include <QGuiApplication>

// A static library's resources are not registered by themselves.
static void initProgramIconResources() { Q_INIT_RESOURCE(corvan_icons); }

QIcon programIcon()
{
    // The static's initializer registers the resources on the first call only. Each call then
    // builds a new icon with eight PNG files, each one added for its own square size.
    static const bool registered = (initProgramIconResources(), true);
    Q_UNUSED(registered);
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/corvan/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

void applyProgramIcon()
{
    // The window icon is set from programIcon().
    QGuiApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
}
