// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookup/LookupLayout.h"

#include <cmath>

// Fixed margins plus offsets from the outer size: at the first 6075 by 5010 twips the buttons are
// (6075-300)/2 = 2887.5 wide at top 3950, and the grid 2874 high.
LookupLayout LookupLayout::forWindow(double width, double height)
{
    LookupLayout l;
    const double buttonWidth = (width - 300) / 2;
    l.lblRadice = QRectF(120, 150, 1050, 345);
    l.txtRadice = QRectF(1200, 120, width - 3336, 360);
    l.cmdAvvia = QRectF(width - 1755, 90, 1575, 420);
    l.lblResoconto = QRectF(1200, 570, std::max(width - 1320, 0.0), 315);
    l.Griglia = QRectF(120, 960, width - 240, height - 2136);
    l.cmdOk = QRectF(100, height - 1060, buttonWidth, 495);
    l.cmdAnnulla = QRectF(buttonWidth + 200, height - 1060, buttonWidth - 50, 495);
    return l;
}

// A tenth goes to the row numbers; one heading takes the other nine tenths. Otherwise the first
// heading takes three tenths and the rest share six: 5000 twips with 3 headings gives 500, 1500,
// 1500, 1500.
QList<int> LookupLayout::columnWidths(int gridWidth, int headings)
{
    QList<int> widths;
    if (headings < 1)
        return widths;
    const double w = gridWidth;
    const double tenth = w / 10;
    widths << int(std::lround(tenth));
    widths << int(std::lround(headings == 1 ? w - tenth : 3 * tenth));
    for (int i = 2; i <= headings; ++i)
        widths << int(std::lround((w - 4 * tenth) / (headings - 1)));
    return widths;
}
