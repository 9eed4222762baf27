// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/StatisticBarChart.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Room around the chart and between a name, its bar and its value.
constexpr int pad = 6;
constexpr int gap = 6;
// The narrowest the bars may get, so that the longest still reads as long.
constexpr int minimumBarSpan = 160;

// The next round step after this one: 1, 2, 5, 10, 20, 50...
qint64 nextStep(qint64 step)
{
    qint64 power = 1;
    while (power * 10 <= step)
        power *= 10;
    const qint64 mantissa = step / power;
    return mantissa < 2 ? 2 * power : mantissa < 5 ? 5 * power : 10 * power;
}

// A round step giving about five ticks over the span.
qint64 firstStep(qint64 span)
{
    const qint64 wanted = std::max<qint64>(1, span / 5);
    qint64 step = 1;
    while (step < wanted)
        step = nextStep(step);
    return step;
}

qint64 roundDown(qint64 v, qint64 step)
{
    return v >= 0 ? v / step * step : -((-v + step - 1) / step * step);
}

qint64 roundUp(qint64 v, qint64 step) { return -roundDown(-v, step); }

} // namespace

qint64 StatisticBarChart::Axis::firstTick() const { return roundUp(min, step); }

int StatisticBarChart::Axis::x(qint64 v) const
{
    return left + int(std::lround(double(v - min) * (right - left) / double(max - min)));
}

StatisticBarChart::StatisticBarChart(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    measure();
}

void StatisticBarChart::setBars(QStringList names, QList<qint32> values)
{
    m_notice.clear();
    m_names = std::move(names);
    m_values = std::move(values);
    m_names.resize(m_values.size());
    m_min = m_max = 0;
    for (qint32 v : std::as_const(m_values)) {
        m_min = std::min<qint64>(m_min, v);
        m_max = std::max<qint64>(m_max, v);
    }
    measure();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void StatisticBarChart::setNotice(const QString &text)
{
    m_notice = text;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// The widths the layout rests on, measured when the bars or the font change
// (never while painting). Measuring a text shapes it, which is slow over tens of
// thousands of names: each name is first sized as the sum of its characters'
// widths (each character measured once), and only the names that come near the
// widest that way are measured as texts, the longest of which sets the column.
void StatisticBarChart::measure()
{
    const QFontMetrics fm(font());
    std::vector<int> charWidth(0x10000, -1);
    QList<int> rough(m_names.size());
    int roughest = 0;
    for (qsizetype k = 0; k < m_names.size(); ++k) {
        int width = 0;
        for (const QChar c : m_names.at(k)) {
            int &w = charWidth[c.unicode()];
            if (w < 0)
                w = c.isSurrogate() ? fm.maxWidth() : fm.horizontalAdvance(c);
            width += w;
        }
        rough[k] = width;
        roughest = std::max(roughest, width);
    }
    // Kerning and joined letters change a name's width by far less than this.
    const int near = roughest - roughest / 8 - fm.maxWidth();
    m_nameWidth = 0;
    for (qsizetype k = 0; k < m_names.size(); ++k)
        if (rough.at(k) >= near)
            m_nameWidth = std::max(m_nameWidth, fm.horizontalAdvance(m_names.at(k)));
    m_positiveWidth = fm.horizontalAdvance(QString::number(m_max));
    m_negativeWidth = m_min < 0 ? fm.horizontalAdvance(QString::number(m_min)) : 0;
    updateScrollRange();
    updateGeometry();
}

int StatisticBarChart::lineHeight() const
{
    const int text = fontMetrics().height();
    return text + std::max(6, text / 2);
}

int StatisticBarChart::axisHeight() const { return 4 + fontMetrics().height() + pad; }

QRect StatisticBarChart::barArea() const
{
    QRect r = viewport()->rect();
    r.setBottom(r.bottom() - axisHeight());
    return r;
}

// The scroll bar's range follows the height alone, so its coming and going
// (which changes only the width) never asks for another layout.
void StatisticBarChart::updateScrollRange()
{
    const int line = lineHeight();
    const int shown = std::max(0, barArea().height());
    const qint64 content
        = m_values.isEmpty() || !m_notice.isEmpty() ? 0 : 2 * pad + qint64(m_values.size()) * line;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(std::clamp<qint64>(content - shown, 0, INT_MAX)));
    bar->setSingleStep(line);
    bar->setPageStep(std::max(line, shown - line));
}

StatisticBarChart::Axis StatisticBarChart::axis() const
{
    Axis a;
    const QFontMetrics fm(fontMetrics());
    a.left = pad + m_nameWidth + 2 * gap + (m_negativeWidth > 0 ? m_negativeWidth + gap : 0);
    a.right = std::max(a.left + minimumBarSpan, viewport()->width() - pad - m_positiveWidth - gap);
    const qint64 span = std::max<qint64>(1, m_max - m_min);
    // Ticks far enough apart for their labels to stand clear of each other.
    a.step = firstStep(span);
    for (int i = 0; i < 40; ++i) {
        // The axis ends a little beyond the values, not at the next tick:
        // a total of -35 beside one of 1500 wastes no third of the width.
        const qint64 fine = std::max<qint64>(1, a.step / 5);
        a.min = roundDown(m_min, fine);
        a.max = std::max(roundUp(m_max, fine), a.min + fine);
        const int label = std::max(fm.horizontalAdvance(QString::number(a.min)),
                              fm.horizontalAdvance(QString::number(a.max)))
            + 2 * gap;
        if (double(a.step) * (a.right - a.left) / double(a.max - a.min) >= label)
            break;
        a.step = nextStep(a.step);
    }
    return a;
}

QList<qint64> StatisticBarChart::ticks() const
{
    QList<qint64> out;
    if (m_values.isEmpty())
        return out;
    const Axis a = axis();
    for (qint64 t = a.firstTick(); t <= a.max; t += a.step)
        out << t;
    return out;
}

QSize StatisticBarChart::minimumSizeHint() const
{
    // The whole of every name, the values beside the bars and bars long
    // enough to compare: the window grows to hold them rather than cut a
    // name short.
    const int width = pad + m_nameWidth + 3 * gap
        + (m_negativeWidth > 0 ? m_negativeWidth + gap : 0) + minimumBarSpan + m_positiveWidth + pad
        + verticalScrollBar()->sizeHint().width();
    return { width, 3 * lineHeight() + axisHeight() };
}

QSize StatisticBarChart::sizeHint() const
{
    const QSize least = minimumSizeHint();
    return { std::max(least.width(), 600), std::max(least.height(), 300) };
}

void StatisticBarChart::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void StatisticBarChart::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

// The axis stays where it is: the whole view is painted again, which costs no
// more than the lines in view.
void StatisticBarChart::scrollContentsBy(int, int) { viewport()->update(); }

void StatisticBarChart::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Long: the lines in view painted in one pass (name, bar, value), with the
// measures that pass shares.
void StatisticBarChart::paintEvent(QPaintEvent *)
{
    m_painted.clear();
    QPainter p(viewport());
    const QPalette &pal = palette();
    const QColor text = pal.color(QPalette::Text);
    const QRect view = viewport()->rect();

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = view.adjusted(1, 1, -1, -1);
        focus.backgroundColor = pal.color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }

    if (!m_notice.isEmpty()) {
        QFont large = font();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        p.setFont(large);
        p.setPen(text);
        const QRect r = QFontMetrics(large).boundingRect(view, Qt::AlignCenter, m_notice);
        p.drawText(r, Qt::AlignCenter, m_notice);
        m_painted.append({ Drawn::Kind::Notice, m_notice, r });
        return;
    }
    if (m_values.isEmpty())
        return;

    const QFontMetrics fm(fontMetrics());
    const Axis a = axis();
    const QRect area = barArea();
    const int line = lineHeight();
    const int barHeight = std::max(4, fm.height() * 3 / 4);
    const int scrolled = verticalScrollBar()->value();
    const int zero = a.x(0);

    p.save();
    p.setClipRect(area);
    p.setPen(QPen(pal.color(QPalette::Mid), 0, Qt::DotLine));
    for (qint64 t = a.firstTick(); t <= a.max; t += a.step)
        p.drawLine(a.x(t), area.top(), a.x(t), area.bottom());

    const qsizetype first = std::max<qsizetype>(0, (scrolled - pad) / line);
    const qsizetype last
        = std::min<qsizetype>(m_values.size() - 1, (scrolled + area.height() - pad) / line);
    for (qsizetype k = first; k <= last; ++k) {
        const int top = area.top() + pad + int(k) * line - scrolled;
        const qint32 v = m_values.at(k);
        const QString &name = m_names.at(k);
        const QRect nameRect(pad, top, fm.horizontalAdvance(name), line);
        p.setPen(text);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        m_painted.append({ Drawn::Kind::Name, name, nameRect, k });

        const int end = a.x(v);
        const QRect bar = QRect(QPoint(std::min(zero, end), top + (line - barHeight) / 2),
            QPoint(std::max(zero, end) - 1, top + (line + barHeight) / 2 - 1));
        if (v != 0) {
            p.fillRect(bar, pal.color(QPalette::Highlight));
            m_painted.append({ Drawn::Kind::Bar, QString(), bar, k });
        }
        const QString value = QString::number(v);
        const int width = fm.horizontalAdvance(value);
        const QRect valueRect(v < 0 ? end - gap - width : end + gap, top, width, line);
        p.setPen(text);
        p.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);
        m_painted.append({ Drawn::Kind::Value, value, valueRect, k });
    }
    // The line of 0, where every bar starts.
    p.setPen(QPen(text, 0));
    p.drawLine(zero, area.top(), zero, area.bottom());
    p.restore();

    // The axis, below the bars and still while they scroll.
    const int axisTop = area.bottom() + 1;
    p.setPen(QPen(text, 0));
    p.drawLine(a.x(a.min), axisTop, a.x(a.max), axisTop);
    for (qint64 t = a.firstTick(); t <= a.max; t += a.step) {
        const int x = a.x(t);
        p.drawLine(x, axisTop, x, axisTop + 3);
        const QString label = QString::number(t);
        const int width = fm.horizontalAdvance(label);
        const QRect r(x - width / 2, axisTop + 4, width, fm.height());
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, label);
        m_painted.append({ Drawn::Kind::Tick, label, r });
    }
}
