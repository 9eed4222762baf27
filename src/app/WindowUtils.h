#pragma once

class QWidget;
class AppContext;

// Centres a window on the screen that holds it (or the primary screen).
void CentraForm(QWidget *window);

// Opens the manual of the current language ("corvan.hlp" / "corvan_en.hlp")
// at `context` (0: contents).
void ApriManuale(AppContext &ctx, QWidget *parent, int context);
