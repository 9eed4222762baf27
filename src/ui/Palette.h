// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Coloured texts that stay readable on any palette, light or dark: a red
// title, a blue box or an amber warning keeps its hue, made lighter on a dark
// window and darker on a light one until it reads against it.

#include <QColor>

class QWidget;

// Relative luminance of a colour as WCAG defines it: 0 (black) to 1 (white).
double relativeLuminance(const QColor &c);
// WCAG contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// The ratio ordinary text needs against its background (WCAG AA).
constexpr double kReadableContrast = 4.5;

// True when text must be lighter than `background` to read on it.
bool isDarkBackground(const QColor &background);

// `hue` itself when it reads on `background` with `ratio`; else the colour of
// the same hue and saturation nearest to it that does: lighter on a dark
// background, darker on a light one (black or white at the extreme).
QColor readableOn(const QColor &background, const QColor &hue, double ratio = kReadableContrast);

// A box filled with `lightTint` on a light window; on a dark window the same
// hue as dark as the tint is light, so the box stands out as it did.
QColor tintOn(const QColor &window, const QColor &lightTint);

// Writes the widget's text (a label's or a box's) in `hue`, made readable on
// the widget's background, and again whenever its palette or the
// application's changes. An invalid colour gives the text back to the palette.
void setTextHue(QWidget *w, const QColor &hue);

// Fills the widget with tintOn(its parent's window, lightTint) and writes its
// text in the palette's text colour, readable on the fill; kept across
// palette changes.
void setTintedBackground(QWidget *w, const QColor &lightTint);
