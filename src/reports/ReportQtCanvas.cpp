// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportQtCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace {

// Past this many distinct texts the cache starts again, so memory stays flat.
constexpr qsizetype kMaxShapes = 20000;

} // namespace

// m_k is pixels per millimetre, so canvas coordinates in mm are multiplied by it: at 96 dpi, 1 mm
// is about 3.78 px.
ReportQtCanvas::ReportQtCanvas(QPainter &painter, const QPointF &origin, double dpi) :
      m_p(painter), m_origin(origin), m_k(dpi / 25.4)
{ }

void ReportQtCanvas::setBaseSize(double points)
{
    // The same size keeps the fonts, metrics and shape caches.
    if (points == m_base)
        return;
    m_base = points;
    QPaintDevice *device = m_p.device();
    // Point sizes as this canvas's resolution sees them, whatever the device reports.
    const double scale = (m_k * 25.4) / qMax(1, device->logicalDpiY());
    QFont body(QStringLiteral("Helvetica"));
    body.setStyleHint(QFont::SansSerif);
    body.setPointSizeF(points * scale);
    QFont bold = body;
    bold.setBold(true);
    QFont italic = body;
    italic.setItalic(true);
    QFont title = bold;
    // Title is bold at base + 5 and small is base − 1, so a base of 9 gives 14 and 8.
    title.setPointSizeF((points + 5) * scale);
    QFont small = body;
    small.setPointSizeF((points - 1) * scale);
    // Every lookup below indexes by size_t(font), so this order is the one the Font values select.
    m_fonts = { body, bold, italic, title, small };
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        // Cached shapes hold widths from the old size, so each font's cache is emptied along with
        // its new metrics.
        m_metrics[i].emplace(m_fonts[i], device);
        m_shapes[i].clear();
    }
}

// Metrics are in device pixels; dividing by m_k returns millimetres.
double ReportQtCanvas::ascent(Font font) { return m_metrics[size_t(font)]->ascent() / m_k; }

double ReportQtCanvas::descent(Font font) { return m_metrics[size_t(font)]->descent() / m_k; }

const ReportQtCanvas::Shaped &ReportQtCanvas::shaped(Font font, const QString &text)
{
    QHash<QString, Shaped> &cache = m_shapes[size_t(font)];
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    // Past kMaxShapes entries, the whole cache for that font is emptied before the new text goes
    // in.
    if (cache.size() > kMaxShapes)
        cache.clear();
    QTextLayout layout(text, m_fonts[size_t(font)], m_p.device());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped s;
    s.runs = layout.glyphRuns();
    // A text that lays out no valid line has width 0 and takes its ascent from the font's metrics.
    s.width = line.isValid() ? line.naturalTextWidth() : 0.0;
    s.ascent = line.isValid() ? line.ascent() : m_metrics[size_t(font)]->ascent();
    return *cache.insert(text, s);
}

double ReportQtCanvas::width(Font font, const QString &text)
{
    return shaped(font, text).width / m_k;
}

QString ReportQtCanvas::elide(Font font, const QString &text, double room)
{
    return m_metrics[size_t(font)]->elidedText(text, Qt::ElideRight, room * m_k);
}

void ReportQtCanvas::text(Font font, double x, double baseline, const QString &text)
{
    const Shaped &s = shaped(font, text);
    // Glyph positions are relative to the line's top, so the origin is the baseline raised by the
    // ascent.
    const QPointF origin = at(x, baseline) - QPointF(0, s.ascent);
    for (const QGlyphRun &run : s.runs) {
        Batch *b = nullptr;
        // Text is not drawn here; its glyphs join the batch for their raw font, found by a linear
        // search.
        for (Batch &candidate : m_batches)
            if (candidate.font == run.rawFont())
                b = &candidate;
        if (!b) {
            m_batches.append({ run.rawFont(), {}, {} });
            b = &m_batches.last();
        }
        b->glyphs += run.glyphIndexes();
        for (const QPointF &pos : run.positions())
            b->positions.append(pos + origin);
    }
}

void ReportQtCanvas::fill(const QRectF &area, const QColor &colour)
{
    m_p.fillRect(QRectF(at(area.left(), area.top()), at(area.right(), area.bottom())), colour);
}

void ReportQtCanvas::line(
    const QPointF &from, const QPointF &to, double penWidth, const QColor &colour)
{
    m_p.setPen(QPen(colour, qMax(1.0, penWidth * m_k)));
    m_p.drawLine(at(from.x(), from.y()), at(to.x(), to.y()));
}

void ReportQtCanvas::endPage()
{
    // Text over the bands and rules.
    m_p.setPen(Qt::black);
    // Each font's glyphs go out in a single drawGlyphRun with absolute positions, hence the zero
    // origin; fills and lines were already painted directly.
    for (const Batch &b : m_batches) {
        QGlyphRun run;
        run.setRawFont(b.font);
        run.setGlyphIndexes(b.glyphs);
        run.setPositions(b.positions);
        m_p.drawGlyphRun(QPointF(0, 0), run);
    }
    // Emptied so that the next page starts with no text.
    m_batches.clear();
}
