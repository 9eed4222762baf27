// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon (resources/icons, drawn as SVG and rendered to the
// sizes a desktop asks for) and the name the desktop knows the program by.

#include <QIcon>

// The icon at every size kept in the program: 16 to 256 pixels.
QIcon programIcon();

// Gives every window of the application the program's icon and tells the
// desktop which entry (and so which icon and name) the running program is.
// Needs the application object.
void applyProgramIcon();
