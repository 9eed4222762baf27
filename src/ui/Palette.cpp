// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Palette.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The colour of hue h and saturation s at lightness l, as the screen shows it
// (8 bits a channel), so a contrast reached here is the one painted.
QColor atLightness(double h, double s, double l, int alpha)
{
    const QColor c = QColor::fromHslF(float(h), float(s), float(std::clamp(l, 0.0, 1.0))).toRgb();
    return QColor(c.red(), c.green(), c.blue(), alpha);
}

constexpr QPalette::ColorGroup kGroups[]
    = { QPalette::Active, QPalette::Inactive, QPalette::Disabled };

// Keeps the colours given to one widget readable when its palette (or the
// application's) changes: a child of the widget, watching its events.
class PaletteKeeper : public QObject {
public:
    enum class Kind { Text, Tint };

    explicit PaletteKeeper(QWidget *w) : QObject(w), m_widget(w)
    {
        setObjectName(QStringLiteral("corvanPaletteKeeper"));
        w->installEventFilter(this);
    }

    static PaletteKeeper *of(QWidget *w)
    {
        auto *keeper = w->findChild<QObject *>(
            QStringLiteral("corvanPaletteKeeper"), Qt::FindDirectChildrenOnly);
        auto *mine = dynamic_cast<PaletteKeeper *>(keeper);
        return mine ? mine : new PaletteKeeper(w);
    }

    void keep(Kind kind, const QColor &colour)
    {
        m_kind = kind;
        m_colour = colour;
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && !m_applying
            && (event->type() == QEvent::PaletteChange
                || event->type() == QEvent::ApplicationPaletteChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        QWidget *w = m_widget;
        QPalette p = w->palette();
        if (m_kind == Kind::Text) {
            // A label's text lies on the window colour, a box's on its base.
            for (QPalette::ColorGroup g : kGroups) {
                p.setColor(
                    g, QPalette::WindowText, readableOn(p.color(g, QPalette::Window), m_colour));
                p.setColor(g, QPalette::Text, readableOn(p.color(g, QPalette::Base), m_colour));
            }
        } else {
            const QPalette around
                = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette(w);
            for (QPalette::ColorGroup g : kGroups) {
                const QColor fill = tintOn(around.color(g, QPalette::Window), m_colour);
                p.setColor(g, QPalette::Window, fill);
                p.setColor(g, QPalette::WindowText,
                    readableOn(fill, around.color(g, QPalette::WindowText)));
            }
            w->setAutoFillBackground(true);
        }
        m_applying = true;
        w->setPalette(p);
        m_applying = false;
    }

    QWidget *m_widget;
    Kind m_kind = Kind::Text;
    QColor m_colour;
    bool m_applying = false;
};

} // namespace

double relativeLuminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF())
        + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkBackground(const QColor &background)
{
    return contrastRatio(background, Qt::white) > contrastRatio(background, Qt::black);
}

QColor readableOn(const QColor &background, const QColor &hue, double ratio)
{
    if (contrastRatio(background, hue) >= ratio)
        return hue;
    const QColor hsl = hue.toHsl();
    const double h = std::max(0.0, double(hsl.hslHueF()));
    const double s = hsl.hslSaturationF();
    const double l = hsl.lightnessF();
    const int alpha = hue.alpha();
    const auto reads = [&](double at) {
        return contrastRatio(background, atLightness(h, s, at, alpha)) >= ratio;
    };
    // Lightness moves the luminance one way only: halve the interval between
    // the failing lightness of `hue` and the extreme until the nearest one
    // that reads is found.
    const bool lighter = isDarkBackground(background);
    double fails = l;
    double holds = lighter ? 1.0 : 0.0;
    if (!reads(holds))
        return atLightness(h, s, holds, alpha);
    for (int i = 0; i < 24; ++i) {
        const double mid = (fails + holds) / 2;
        (reads(mid) ? holds : fails) = mid;
    }
    return atLightness(h, s, holds, alpha);
}

QColor tintOn(const QColor &window, const QColor &lightTint)
{
    if (!isDarkBackground(window))
        return lightTint;
    const QColor hsl = lightTint.toHsl();
    return atLightness(std::max(0.0, double(hsl.hslHueF())), hsl.hslSaturationF(),
        1.0 - hsl.lightnessF(), lightTint.alpha());
}

void setTextHue(QWidget *w, const QColor &hue)
{
    if (hue.isValid()) {
        PaletteKeeper::of(w)->keep(PaletteKeeper::Kind::Text, hue);
        return;
    }
    if (QObject *keeper = w->findChild<QObject *>(
            QStringLiteral("corvanPaletteKeeper"), Qt::FindDirectChildrenOnly))
        delete keeper;
    w->setPalette(QPalette()); // nothing of its own: the parent's colours again
}

void setTintedBackground(QWidget *w, const QColor &lightTint)
{
    PaletteKeeper::of(w)->keep(PaletteKeeper::Kind::Tint, lightTint);
}
