/*
 * Two window helpers: one centres a window on its screen, the other opens the manual of the
 * current language through the context's help viewer.
 */
#include "app/WindowUtils.h"

#include "app/AppContext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentraForm(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Once shown, the frame includes the title bar. An 800x600 frame on a 1920x1080 screen at the
    // origin is moved to (560, 240).
    const QSize size = window->frameGeometry().size().isValid() ? window->frameGeometry().size()
                                                                : window->size();
    window->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
}

void ApriManuale(AppContext &ctx, QWidget *parent, int context)
{
    // Language 1000 picks the English manual; any other value picks the default one.
    const QString file = ctx.linguaCorrente() == 1000 ? QStringLiteral("corvan_en.hlp")
                                                       : QStringLiteral("corvan.hlp");
    ctx.help().showHelp(parent, file, context);
}
