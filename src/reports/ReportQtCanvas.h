// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A report canvas on a QPainter: the preview's page images and the printer.
// Texts repeat a lot in a list (dates, types, descriptions): each is shaped
// once, and a page's text goes out at its end as one glyph run per font.

#include "reports/ReportCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <array>
#include <optional>

class QPainter;

class ReportQtCanvas final : public ReportCanvas {
public:
    // `origin`: device position of the paper's top-left corner; `dpi`: device
    // pixels per inch.
    ReportQtCanvas(QPainter &painter, const QPointF &origin, double dpi);

    void setBaseSize(double points) override;
    double ascent(Font font) override;
    double descent(Font font) override;
    double width(Font font, const QString &text) override;
    QString elide(Font font, const QString &text, double room) override;
    void text(Font font, double x, double baseline, const QString &text) override;
    void fill(const QRectF &area, const QColor &colour) override;
    void line(
        const QPointF &from, const QPointF &to, double penWidth, const QColor &colour) override;
    void endPage() override;

private:
    struct Shaped {
        QList<QGlyphRun> runs;
        double width = 0; // device pixels
        double ascent = 0;
    };
    struct Batch {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    const Shaped &shaped(Font font, const QString &text);
    QPointF at(double x, double y) const
    {
        return { m_origin.x() + x * m_k, m_origin.y() + y * m_k };
    }

    QPainter &m_p;
    QPointF m_origin;
    double m_k; // device pixels per mm
    double m_base = 0;
    std::array<QFont, 5> m_fonts;
    std::array<std::optional<QFontMetricsF>, 5> m_metrics;
    std::array<QHash<QString, Shaped>, 5> m_shapes;
    QList<Batch> m_batches;
};
