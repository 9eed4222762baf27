// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The surface a report page is drawn on, in millimetres from the paper's
// top-left corner. The page layout (ReportPainter) is written once against it;
// a QPainter surface serves the preview and the printer, the PDF writer its
// own files.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class ReportCanvas {
public:
    enum class Font { Body, Bold, Italic, Title, Small };

    virtual ~ReportCanvas() = default;

    // Point size of Body, Bold and Italic; Title is 5 points bigger and bold,
    // Small 1 point smaller. Set before a page is drawn.
    virtual void setBaseSize(double points) = 0;

    virtual double ascent(Font font) = 0; // mm above the baseline
    virtual double descent(Font font) = 0; // mm below it
    virtual double width(Font font, const QString &text) = 0;
    // `text` cut with "…" so that it fits in `room` mm.
    virtual QString elide(Font font, const QString &text, double room);

    // Draws `text` with its baseline's left end at (x, baseline).
    virtual void text(Font font, double x, double baseline, const QString &text) = 0;
    virtual void fill(const QRectF &area, const QColor &colour) = 0;
    virtual void line(const QPointF &from, const QPointF &to, double penWidth, const QColor &colour)
        = 0;
    // The page is complete.
    virtual void endPage() { }
};

inline QString ReportCanvas::elide(Font font, const QString &text, double room)
{
    if (width(font, text) <= room)
        return text;
    const QString dots(QChar(0x2026));
    qsizetype low = 0, high = text.size();
    while (low < high) { // the longest prefix that fits with the dots
        const qsizetype mid = (low + high + 1) / 2;
        if (width(font, text.left(mid) + dots) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low == 0 ? QString() : text.left(low) + dots;
}
