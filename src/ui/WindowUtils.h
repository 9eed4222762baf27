#pragma once

class QWidget;
class AppContext;

// Centres a window on the screen that holds it (or the primary screen).
void CentraForm(QWidget *window);

// Moves a window that is about to be shown where it leaves `other` (a window
// on screen) in sight: to its right, else its left, else below, else above,
// inside the free area of `other`'s screen. Where none has room, below as far
// as the screen allows, so `other`'s caption and menus stay in sight. Leaves
// the window where it is while `other` is not shown.
void placeBeside(QWidget *window, const QWidget *other);

// Opens the manual of the current language ("corvan.hlp" / "corvan_en.hlp")
// at `context` (0: contents).
void openManual(AppContext &ctx, QWidget *parent, int context);

// Drops the mouse press that is still on its way to `clicked` (the control
// whose click moved the focus out of a box that refused its text), so the
// click does not run and the button is not left drawn pressed. Only the press
// of the current turn of the event loop is dropped.
void DropPendingClick(QWidget *clicked);
