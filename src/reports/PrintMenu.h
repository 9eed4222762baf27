// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The File menu of the two list windows: "Imposta stampante", a separator and
// "Fine". Its captions stay Italian whatever the language of the program.
struct PrintMenu {
    QMenuBar *bar;
    QMenu *file;
    QAction *setUp;
    QAction *separator;
    QAction *quit;
};

PrintMenu createPrintMenu(QWidget *owner);
