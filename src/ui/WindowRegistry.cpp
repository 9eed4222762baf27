#include "ui/WindowRegistry.h"

#include "core/AppContext.h"

#include <QEventLoop>

WindowRegistry &WindowRegistry::of(AppContext &ctx)
{
    if (auto *r = ctx.findChild<WindowRegistry *>(QString(), Qt::FindDirectChildrenOnly))
        return *r;
    return *new WindowRegistry(&ctx);
}

WindowRegistry::~WindowRegistry() { closeAll(); }

QWidget *WindowRegistry::open(const QString &key, Mode mode, const std::function<QWidget *()> &make)
{
    if (QWidget *w = find(key)) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    QWidget *w = make();
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(key);
    if (mode == Mode::Modal)
        w->setWindowModality(Qt::ApplicationModal);
    m_open.insert(key, w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void WindowRegistry::exec(QWidget *window)
{
    QPointer<QWidget> guard(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    if (guard)
        loop.exec();
}

QWidget *WindowRegistry::find(const QString &key) const
{
    const auto it = m_open.constFind(key);
    if (it == m_open.constEnd() || it->isNull())
        return nullptr;
    return it->data();
}

void WindowRegistry::closeAll()
{
    const auto windows = m_open;
    m_open.clear();
    for (const QPointer<QWidget> &w : windows)
        if (w)
            delete w.data();
}
