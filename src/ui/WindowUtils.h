// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QAbstractButton;
class QMenuBar;
class QRect;
class QString;
class QWidget;
class AppContext;

// The pages of the manual a window opens with "?" or F1. The numbered
// contexts are the help files' own; the later ones are named sections of the
// same files (HelpWindow knows their anchors).
namespace HelpPage {
constexpr int Contents = 0;
constexpr int Customers = 6;
constexpr int Archive = 7;
constexpr int CallDesk = 8;
constexpr int Export = 15;
constexpr int Lists = 16;
constexpr int Statement = 17;
constexpr int Statistics = 18;
constexpr int Lookup = 19;
constexpr int MainWindow = 20;
} // namespace HelpPage

// Centres a window on the screen that holds it (or the primary screen).
void CentraForm(QWidget *window);

// Moves `window` over the middle of `owner`'s window (of the screen when it
// has none, or one not placed yet), inside the screen's free area. The place
// is the program's own, so a window manager keeps it rather than choosing one.
void centreOver(QWidget *window, const QWidget *owner);

// Moves a window that is about to be shown where it leaves `other` (a window
// on screen) in sight: to its right, else its left, else below, else above,
// inside the free area of `other`'s screen. Where none has room, below as far
// as the screen allows, so `other`'s caption and menus stay in sight. Leaves
// the window where it is while `other` is not shown.
void placeBeside(QWidget *window, const QWidget *other);

// Moves a window about to be shown where `other` (a window on screen) stays
// in sight: beside it when there is room, else where it covers the least of
// it while leaving its caption and menus free; left alone while `other` is
// not shown.
void placeClearOf(QWidget *window, const QWidget *other);

// The keys a desktop user reaches for in a window: Esc does what the window's
// Annulla / Chiudi / Esci does (`escape`; none: the window's own Esc stays),
// F1 opens the window's page of the manual (`helpPage`, below 0: none), and
// Enter, when no control of the window took it, presses `enter`. Set once
// per window; the registry gives the windows it opens the standard ones.
struct WindowKeys {
    int helpPage = -1;
    std::function<void()> escape;
    QAbstractButton *enter = nullptr;
};
void setWindowKeys(AppContext &ctx, QWidget *window, WindowKeys keys);

// The access keys of the window's menus, and the standard keys of a window
// that set none itself: Esc presses its
// enabled Annulla (cmdAnnulla), else its Esci / Chiudi (cmdClose, cmdEsci,
// cmdChiudi), and closes a window with none of them (a dialog keeps its
// own Esc); F1 opens the page of the manual its objectName belongs to.
void giveStandardKeys(AppContext &ctx, QWidget *window);

// The manual's page of the window named `objectName`, -1 when it has none.
int helpPageOf(const QString &objectName);

// Gives every menu title of `bar`, and every item of its menus, an access key
// (Alt+letter on the bar, the letter in an open menu) without changing what
// the captions read: a letter of the caption, the first free one of a word's
// start if any, unique among its neighbours. Run again after the captions
// change; captions that carry an access key of their own keep it.
void setAccessKeys(QMenuBar *bar);

// A caption as it reads on screen: without the marks of its access key.
QString visibleCaption(const QString &caption);

// Size and place of windows, per user, by objectName. restoreWindowPlace puts
// a window where the operator last left it, when that place is on a screen
// there is now (true then); rememberWindowPlace stores where it stands. A
// window given keepWindowPlace is restored now and remembered whenever it
// closes or hides.
bool restoreWindowPlace(AppContext &ctx, QWidget *window);
void rememberWindowPlace(AppContext &ctx, const QWidget *window);
void keepWindowPlace(AppContext &ctx, QWidget *window);

// Opens the manual of the current language ("corvan.hlp" / "corvan_en.hlp")
// at `context` (0: contents).
void openManual(AppContext &ctx, QWidget *parent, int context);

// Drops the mouse press that is still on its way to `clicked` (the control
// whose click moved the focus out of a box that refused its text), so the
// click does not run and the button is not left drawn pressed. Only the press
// of the current turn of the event loop is dropped.
void DropPendingClick(QWidget *clicked);
