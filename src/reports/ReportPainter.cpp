// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportPainter.h"

#include "reports/ReportCanvas.h"
#include "reports/ReportDocument.h"

#include <cmath>

namespace {

constexpr double kPointMm = 25.4 / 72.0;
constexpr double kColumnGap = 2.0;
constexpr double kTitleBand = 8.0;
constexpr double kSubtitleBand = 5.5;
constexpr double kGap = 2.0;
constexpr double kFooterBand = 8.0;

double headingBand(double line) { return line * 1.3; }

using Font = ReportCanvas::Font;

} // namespace

QSizeF reportPaper(const ReportDefinition &definition, const QSizeF &portraitMm)
{
    // Only the two sides of the given size matter, so either orientation of the same paper gives
    // one result: 210 x 297 and 297 x 210 both become 297 x 210 for a landscape definition and 210
    // x 297 otherwise.
    const double shortSide = qMin(portraitMm.width(), portraitMm.height());
    const double longSide = qMax(portraitMm.width(), portraitMm.height());
    return definition.orientation == ReportDefinition::Orientation::Landscape
        ? QSizeF(longSide, shortSide)
        : QSizeF(shortSide, longSide);
}

ReportPainter::ReportPainter(const ReportDefinition &definition, const QSizeF &paperMm) :
      m_def(definition), m_paper(paperMm)
{
    // A body line is one and a half times the font size: at 9 pt that is 9 x 0.3528 x 1.5 = 4.7625
    // mm.
    m_line = m_def.fontSize * kPointMm * 1.5;
    // The body starts below the title, subtitle, gap and heading bands, plus one line kept for the
    // continued-group header when the report is grouped; at 9 pt, ungrouped, that is 12 + 8 + 5.5
    // + 2 + 6.19 = 33.69 mm.
    m_bodyTop = m_top + kTitleBand + kSubtitleBand + kGap + headingBand(m_line)
        + (m_def.grouped ? m_line : 0.0);
    const double bodyHeight = m_paper.height() - m_bottom - kFooterBand - m_bodyTop;
    // The 1e-6 keeps a height that is an exact multiple of the line from losing a line to
    // rounding; on A4 portrait at 9 pt, 243.31 / 4.7625 = 51.09 gives 51 lines, and very short
    // paper still gets 3.
    m_lines = qMax(3, int(std::floor(bodyHeight / m_line + 1e-6)));

    // Fixed widths as given, the flexible column takes the rest; when the
    // fixed ones alone do not fit they all shrink alike.
    const double width = m_paper.width() - m_left - m_right;
    const double gaps = kColumnGap * double(qMax<qsizetype>(0, m_def.columns.size() - 1));
    double fixed = 0;
    bool flexible = false;
    for (const ReportColumn &c : m_def.columns) {
        fixed += c.widthMm;
        flexible |= c.widthMm == 0;
    }
    const double room = width - gaps;
    const double minFlexible = flexible ? 20.0 : 0.0;
    // Example on A4 portrait, 180 mm between margins, four columns, 6 mm of gaps, room 174: fixed
    // 30 + 40 + 25 with one flexible column keeps its widths and the flexible one gets 79 mm;
    // fixed 170 with a flexible column gives 190 > 174, so scale = 154 / 170 = 0.906 and the
    // flexible one keeps 20 mm. Without a flexible column, fixed widths that fit are left as they
    // are.
    const double scale = fixed + minFlexible > room ? (room - minFlexible) / fixed : 1.0;
    const double rest = flexible ? room - fixed * scale : 0.0;
    double x = m_left;
    for (const ReportColumn &c : m_def.columns) {
        const double w = c.widthMm == 0 ? rest : c.widthMm * scale;
        m_cols.append({ x, w });
        x += w + kColumnGap;
    }
}

// Long: one page drawn top to bottom (header, body lines by kind, footer)
// with the three small drawing helpers all parts share.
void ReportPainter::paint(
    ReportCanvas &c, const ReportPage &page, const ReportPageTexts &texts) const
{
    c.setBaseSize(m_def.fontSize);
    const double width = m_paper.width() - m_left - m_right;
    const QColor black(Qt::black);
    const QColor grey(120, 120, 120);

    // Baseline of a band of `h` mm starting at `top` mm.
    auto baseline = [&](double top, double h, Font f) {
        // Centres the ascent-to-descent box of the glyphs in the band: a 4.7625 mm band with 2.28
        // mm ascent and 0.66 mm descent puts the baseline 3.19 mm below its top.
        return top + (h + c.ascent(f) - c.descent(f)) / 2.0;
    };
    // `text` in [x, x+w] mm with the alignment, cut with "…" when too long.
    auto cell = [&](Font f, const QString &text, double x, double w, ReportColumn::Align align,
                    double y) {
        // Empty text and a zero or negative width draw nothing, so a column shrunk to nothing
        // stays blank.
        if (text.isEmpty() || w <= 0)
            return;
        double tw = c.width(f, text);
        QString t = text;
        // Only text wider than its column is elided, and it is measured again so the alignment
        // uses the shortened text.
        if (tw > w) {
            t = c.elide(f, text, w);
            tw = c.width(f, t);
        }
        if (align == ReportColumn::Align::Right)
            x += w - tw;
        else if (align == ReportColumn::Align::Centre)
            x += (w - tw) / 2.0;
        c.text(f, x, y, t);
    };
    auto rule = [&](double y, double pen) {
        c.line(QPointF(m_left, y), QPointF(m_left + width, y), pen, black);
    };

    // Page header: title and print date, subtitle, column headings.
    double top = m_top;
    const double titleBase = baseline(top, kTitleBand, Font::Title);
    // The title has the left 65% of the width and the print date the right 35%, both on one
    // baseline.
    cell(Font::Title, m_def.title, m_left, width * 0.65, ReportColumn::Align::Left, titleBase);
    cell(Font::Small, texts.printedOn, m_left + width * 0.65, width * 0.35,
        ReportColumn::Align::Right, titleBase);
    top += kTitleBand;
    cell(Font::Small, texts.subtitle, m_left, width, ReportColumn::Align::Left,
        baseline(top, kSubtitleBand, Font::Small));
    top += kSubtitleBand + kGap;
    rule(top, 0.3);
    const double band = headingBand(m_line);
    const double headingBase = baseline(top, band, Font::Bold);
    for (int i = 0; i < m_cols.size(); ++i)
        cell(Font::Bold, m_def.columns.at(i).heading, m_cols.at(i).x, m_cols.at(i).w,
            m_def.columns.at(i).align, headingBase);
    top += band;
    rule(top, 0.2);
    // The continued header fills the line that m_bodyTop keeps above the body of a grouped report;
    // an ungrouped report has no such line.
    if (m_def.grouped && !page.continued.isEmpty())
        cell(Font::Italic, page.continued, m_left, width, ReportColumn::Align::Left,
            baseline(top, m_line, Font::Italic));

    // Body lines.
    const QColor stripe(243, 243, 243);
    const QColor groupBand(224, 231, 240);
    for (const ReportLine &l : page.lines) {
        // Each line is placed by its slot, not by its place in the list, so its position follows
        // from the page top by arithmetic alone.
        const double lineTop = m_bodyTop + l.slot * m_line;
        switch (l.kind) {
        case ReportLine::Kind::Detail: {
            // Stripes follow the slot, so odd positions are shaded whatever kind of line came
            // before.
            if (l.slot % 2 == 1)
                c.fill(QRectF(m_left, lineTop, width, m_line), stripe);
            const double y = baseline(lineTop, m_line, Font::Body);
            for (int i = 0; i < m_cols.size() && i < l.cells.size(); ++i)
                cell(Font::Body, l.cells.at(i), m_cols.at(i).x, m_cols.at(i).w,
                    m_def.columns.at(i).align, y);
            break;
        }
        case ReportLine::Kind::GroupHeader:
            c.fill(QRectF(m_left, lineTop, width, m_line), groupBand);
            cell(Font::Bold, l.text, m_left + 1, width - 2, ReportColumn::Align::Left,
                baseline(lineTop, m_line, Font::Bold));
            break;
        case ReportLine::Kind::GroupFooter:
        case ReportLine::Kind::Summary: {
            const bool summary = l.kind == ReportLine::Kind::Summary;
            // The text runs up to the first column that shows a total, which
            // gets a rule above it.
            double textEnd = m_left + width;
            // Only columns with a non-empty total narrow the text and get a grey rule; with totals
            // in columns at 100 mm and 150 mm the text ends at 98 mm.
            for (int i = 0; i < m_cols.size() && i < l.cells.size(); ++i) {
                if (l.cells.at(i).isEmpty())
                    continue;
                textEnd = qMin(textEnd, m_cols.at(i).x - kColumnGap);
                c.line(QPointF(m_cols.at(i).x, lineTop),
                    QPointF(m_cols.at(i).x + m_cols.at(i).w, lineTop), 0.15, grey);
            }
            // A summary also gets a full-width rule, heavier than the column rules of a footer.
            if (summary)
                rule(lineTop, 0.3);
            const Font f = summary ? Font::Bold : Font::Italic;
            const double y = baseline(lineTop, m_line, f);
            cell(f, l.text, m_left, textEnd - m_left, ReportColumn::Align::Left, y);
            for (int i = 0; i < m_cols.size() && i < l.cells.size(); ++i)
                cell(Font::Bold, l.cells.at(i), m_cols.at(i).x, m_cols.at(i).w,
                    m_def.columns.at(i).align, y);
            break;
        }
        case ReportLine::Kind::NoData:
            cell(Font::Italic, l.text, m_left, width, ReportColumn::Align::Left,
                baseline(lineTop, m_line, Font::Italic));
            break;
        }
    }

    // Page footer.
    const double footerTop = m_paper.height() - m_bottom - kFooterBand + 1;
    // The rule lies 1 mm inside the footer band, and the rest of the band centres the page text
    // and the file name.
    rule(footerTop, 0.2);
    QString pageText
        = m_def.pageText.isEmpty() ? QStringLiteral("{page} / {pages}") : m_def.pageText;
    // A definition's own page text may hold either placeholder or neither; each is replaced only
    // where it appears.
    pageText.replace(QLatin1String("{page}"), QString::number(page.number));
    // Pages still being counted (a preview's first pages) show an ellipsis.
    pageText.replace(QLatin1String("{pages}"),
        page.count > 0 ? QString::number(page.count) : QStringLiteral("\u2026"));
    const double footerBase = baseline(footerTop, kFooterBand - 1, Font::Small);
    cell(Font::Small, pageText, m_left + width * 0.6, width * 0.4, ReportColumn::Align::Right,
        footerBase);
    cell(Font::Small, texts.footerLeft, m_left, width * 0.6, ReportColumn::Align::Left, footerBase);
    // Each call ends exactly one canvas page, after the footer has been drawn.
    c.endPage();
}
