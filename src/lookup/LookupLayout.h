// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the lookup window puts its controls, in twips (1/1440 inch), from the
// window's outer size; and the widths of the grid's columns. The window turns
// twips into the screen's pixels.

#include <QList>
#include <QRectF>

struct LookupLayout {
    static constexpr int kInitialWidth = 6075;
    static constexpr int kInitialHeight = 5010;
    // Below this the fixed margins would leave the root box and the grid no room.
    static constexpr int kMinimumWidth = 4500;
    static constexpr int kMinimumHeight = 3600;

    QRectF lblRadice;
    QRectF txtRadice;
    QRectF cmdAvvia;
    QRectF lblResoconto;
    QRectF Griglia;
    QRectF cmdOk;
    QRectF cmdAnnulla;

    static LookupLayout forWindow(double width, double height);

    // Widths of the row-number column and of the `headings` columns after it,
    // each to the nearest whole twip, for a grid `gridWidth` twips wide.
    static QList<int> columnWidths(int gridWidth, int headings);
};

// pixels = twips * logicalDpi / 1440, to the nearest pixel.
inline int twipsToPixels(double twips, int dpi) { return qRound(twips * dpi / 1440.0); }
inline int pixelsToTwips(int pixels, int dpi)
{
    return dpi > 0 ? qRound(pixels * 1440.0 / dpi) : pixels * 15;
}
