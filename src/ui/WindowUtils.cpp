#include "ui/WindowUtils.h"

#include "core/AppContext.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

void CentraForm(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size().isValid() ? window->frameGeometry().size()
                                                                : window->size();
    window->move(area.left() + (area.width() - size.width()) / 2,
        area.top() + (area.height() - size.height()) / 2);
}

void placeBeside(QWidget *window, const QWidget *other)
{
    if (!other || !other->isVisible() || !other->screen())
        return;
    const QRect area = other->screen()->availableGeometry();
    const QRect beside = other->frameGeometry();
    // A window not yet shown has no frame: it will get the one `other` has.
    const QMargins frame(other->geometry().left() - beside.left(),
        other->geometry().top() - beside.top(), beside.right() - other->geometry().right(),
        beside.bottom() - other->geometry().bottom());
    const QSize size
        = window->isVisible() ? window->frameGeometry().size() : window->size().grownBy(frame);
    const auto clampX = [&](int x) {
        return std::max(area.left(), std::min(x, area.right() - size.width() + 1));
    };
    const auto clampY = [&](int y) {
        return std::max(area.top(), std::min(y, area.bottom() - size.height() + 1));
    };
    const QPoint candidates[] = {
        { beside.right() + 1, clampY(beside.top()) },
        { beside.left() - size.width(), clampY(beside.top()) },
        { clampX(beside.left()), beside.bottom() + 1 },
        { clampX(beside.left()), beside.top() - size.height() },
    };
    for (const QPoint &p : candidates) {
        if (area.contains(QRect(p, size))) {
            window->move(p);
            return;
        }
    }
    window->move(clampX(beside.left()), clampY(beside.bottom() + 1));
}

void openManual(AppContext &ctx, QWidget *parent, int context)
{
    const QString file = ctx.LinguaCorrente() == 1000 ? QStringLiteral("corvan_en.hlp")
                                                      : QStringLiteral("corvan.hlp");
    ctx.help().showHelp(parent, file, context);
}

namespace {

class PendingClickDropper final : public QObject {
public:
    explicit PendingClickDropper(QWidget *clicked) : QObject(clicked)
    {
        clicked->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        deleteLater();
        watched->removeEventFilter(this);
        return true;
    }
};

QPointer<PendingClickDropper> g_pendingClick;

} // namespace

void DropPendingClick(QWidget *clicked)
{
    if (g_pendingClick) {
        if (auto *owner = qobject_cast<QWidget *>(g_pendingClick->parent()))
            owner->removeEventFilter(g_pendingClick);
        delete g_pendingClick;
    }
    g_pendingClick = new PendingClickDropper(clicked);
}
