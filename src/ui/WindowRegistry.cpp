// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowRegistry.h"

#include "core/AppContext.h"
#include "ui/WindowUtils.h"

#include <QEventLoop>

namespace {
// The registry of the run (a test makes one context at a time): exec() gives
// the windows it shows the same keys and remembered places as open().
QPointer<WindowRegistry> g_current;
} // namespace

// There is one registry per context, kept as its direct child; the first call creates it and makes
// it the one exec() uses.
WindowRegistry &WindowRegistry::of(AppContext &ctx)
{
    if (auto *r = ctx.findChild<WindowRegistry *>(QString(), Qt::FindDirectChildrenOnly))
        return *r;
    // Parented to the context, so it is deleted with it and the QPointer then reads null.
    g_current = new WindowRegistry(&ctx);
    return *g_current;
}

AppContext &WindowRegistry::context() const { return *static_cast<AppContext *>(parent()); }

void WindowRegistry::prepare(QWidget *window)
{
    giveStandardKeys(context(), window);
    keepWindowPlace(context(), window);
}

// Gone with its context, whose settings are gone already: nothing is remembered.
WindowRegistry::~WindowRegistry() { close(false); }

QWidget *WindowRegistry::open(const QString &key, Mode mode, const std::function<QWidget *()> &make)
{
    // A key already open brings that window forward, and make is not called for a second one.
    if (QWidget *w = find(key)) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    QWidget *w = make();
    // A factory that returns null opens nothing and records nothing.
    if (!w)
        return nullptr;
    // Deleted on close; because the map holds QPointers, a closed key then reads as not open in
    // find().
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(key);
    prepare(w);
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
    // If show() already destroyed the window, its destroyed signal has fired, so the loop is not
    // started, since nothing would quit it.
    QPointer<QWidget> guard(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    if (g_current)
        g_current->prepare(window);
    QEventLoop loop;
    // The loop ends only when the window is destroyed, which WA_DeleteOnClose brings about on
    // close.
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

void WindowRegistry::closeAll() { close(true); }

void WindowRegistry::close(bool rememberPlaces)
{
    // Copied and cleared first, so deleting the windows never touches the map being walked.
    const auto windows = m_open;
    m_open.clear();
    for (const QPointer<QWidget> &w : windows) {
        if (!w)
            continue;
        // A place is remembered only for visible windows, and only when closeAll asks for it.
        if (rememberPlaces && w->isVisible())
            rememberWindowPlace(context(), w);
        delete w.data();
    }
}
