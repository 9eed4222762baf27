// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the record-window tests: open a window as the main
// window would, find its controls by name, type into boxes as a user does.

#include "TestFixture.h"
#include "records/NavigationBar.h"
#include "records/RecordForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace rt {

template<class W> std::unique_ptr<W> open(TestApp &app)
{
    auto w = std::make_unique<W>(app.ctx());
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active: focus rules will not run");
    return w;
}

inline QPushButton *button(QWidget *w, const char *name)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(name));
    if (!b)
        qFatal("no button %s", name);
    return b;
}

inline QLabel *label(QWidget *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QLatin1String(name));
    if (!l)
        qFatal("no label %s", name);
    return l;
}

inline void click(QWidget *w, const char *name)
{
    QPushButton *b = button(w, name);
    if (!b->isEnabled())
        qWarning("clicking the disabled %s", name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types into box i as a user does: the box gets the focus, its text is
// selected and replaced key by key.
inline void type(RecordForm *w, int i, const QString &text)
{
    QWidget *b = w->box(i);
    b->setFocus(Qt::MouseFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(b)) {
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(b)) {
        p->selectAll();
        if (text.isEmpty())
            QTest::keyClick(p, Qt::Key_Delete);
    }
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(b, Qt::Key_Return);
        else if (c.unicode() < 128)
            QTest::keyClick(b, c.toLatin1());
        else // accented letters come as text, as an input method sends them
            QTest::sendKeyEvent(QTest::Click, b, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Pastes `text` over the whole of box i through the clipboard, as Ctrl+V does.
inline void paste(RecordForm *w, int i, const QString &text)
{
    auto *e = qobject_cast<QLineEdit *>(w->box(i));
    if (!e)
        qFatal("box %d is no line box", i);
    e->setFocus(Qt::MouseFocusReason);
    e->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

// Moves the focus on to another control, so the box's leave rules run.
inline void leaveTo(QWidget *next) { next->setFocus(Qt::TabFocusReason); }

inline void move(RecordForm *w, NavigationBar::Move m)
{
    QTest::mouseClick(w->navigationBar()->button(m), Qt::LeftButton);
}

inline QString countText(AppContext &ctx, qint64 n)
{
    return n == 1 ? ctx.Testo(832) : QLatin1Char(' ') + QString::number(n) + ctx.Testo(833);
}

} // namespace rt
