// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chart of the statistics window: one horizontal bar per customer, the
// highest total on top, each on a line of its own with the whole name on the
// left and the total written beside the bar's end, over a value axis with round
// ticks that stays in view while the bars scroll. Only the lines in view are
// painted and the chart keeps nothing but the names and totals, so a chart of
// thousands of customers costs what its visible lines cost. Colours come from
// the palette (text, highlight for the bars, mid for the grid lines).

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class StatisticBarChart : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit StatisticBarChart(QWidget *parent = nullptr);

    // The bars from the top, with their names; any notice is dropped.
    void setBars(QStringList names, QList<qint32> values);
    // A text shown in place of the bars, until the next bars are set.
    void setNotice(const QString &text);

    qsizetype barCount() const { return m_values.size(); }
    QString barName(qsizetype k) const { return m_names.value(k); }
    qint32 barValue(qsizetype k) const { return m_values.value(k); }
    QString notice() const { return m_notice; }

    // The round value every tick of the axis stands on, for the present width.
    QList<qint64> ticks() const;

    // What the last paint put on the screen, in the viewport's coordinates.
    struct Drawn {
        enum class Kind { Name, Value, Bar, Tick, Notice };
        Kind kind;
        QString text; // empty for a bar
        QRect rect;
        qsizetype bar = -1; // the bar a name, value or bar belongs to
    };
    const QList<Drawn> &lastPaint() const { return m_painted; }
    // The part of the viewport the bars scroll in (above the axis).
    QRect barArea() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Axis {
        qint64 min = 0, max = 1, step = 1;
        int left = 0, right = 1; // pixels of min and max
        int x(qint64 v) const;
        qint64 firstTick() const;
    };
    void measure();
    void updateScrollRange();
    int lineHeight() const;
    int axisHeight() const;
    Axis axis() const;

    QStringList m_names;
    QList<qint32> m_values;
    QString m_notice;
    qint64 m_min = 0, m_max = 0; // of the values, 0 included
    // Widths measured once per font: the longest name and the widest value
    // on either side of 0.
    int m_nameWidth = 0, m_positiveWidth = 0, m_negativeWidth = 0;
    QList<Drawn> m_painted;
};
