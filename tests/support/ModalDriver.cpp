// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

ModalDriver::ModalDriver(const QString &window, const Steps &steps, int deadlineMs) :
      m_window(window), m_steps(steps), m_deadlineMs(deadlineMs)
{
    // A 10 ms poll finds the window soon after it shows; the timer fires inside the nested event
    // loop that the modal trigger runs.
    m_poll.setInterval(10);
    connect(&m_poll, &QTimer::timeout, this, &ModalDriver::tick);
}

// The clock and the poll start before trigger(), so the deadline counts from the call and covers
// both the wait for the window and the time it stays open.
QString ModalDriver::drive(
    const QString &window, const std::function<void()> &trigger, const Steps &steps, int deadlineMs)
{
    ModalDriver d(window, steps, deadlineMs);
    d.m_clock.start();
    d.m_poll.start();
    trigger();
    // Once the trigger has returned, no tick comes from the timer; only the explicit last tick
    // below can still find the window.
    d.m_poll.stop();
    if (!d.m_shown) {
        // A modal window blocks its trigger: one that returned without showing
        // it has opened nothing (posted events are given a last chance).
        QCoreApplication::sendPostedEvents();
        // A window found on this last tick still gets its steps run. It then counts as shown and
        // falls into the "still open" check below.
        d.tick();
        d.m_poll.stop();
    }
    if (!d.m_shown) {
        d.fail(QStringLiteral("the window \"%1\" never showed").arg(window));
        closeModalWindows();
    } else if (d.m_found && d.m_found->isVisible() && !d.m_watchdogFired) {
        d.fail(QStringLiteral("the window \"%1\" is still open after its trigger returned")
                   .arg(window));
        d.m_found->close();
    }
    return d.m_failures.join(QStringLiteral("; "));
}

void ModalDriver::closeModalWindows()
{
    // A window that refuses to close is hidden; the bound keeps a stubborn one
    // from looping forever.
    for (int i = 0; i < 20; ++i) {
        // Each round closes the topmost modal widget; nested dialogs are closed one per round, up
        // to 20 deep.
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
        // A widget that refused reject() or close() is hidden, so that the next round sees the
        // modal widget beneath it instead of the same one again.
        if (w->isVisible())
            w->hide();
    }
}

QWidget *ModalDriver::find() const
{
    // The name matches either the object name or a class in the widget's inheritance, so
    // "QMessageBox" and a dialog's object name both work. The first visible top-level match wins.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()
            && (w->objectName() == m_window || w->inherits(m_window.toLatin1().constData())))
            return w;
    return nullptr;
}

void ModalDriver::fail(const QString &why)
{
    // Identical messages are kept once, so the joined result that drive() returns does not repeat
    // itself.
    if (!m_failures.contains(why))
        m_failures.append(why);
}

void ModalDriver::tick()
{
    // The deadline is checked before the m_shown and m_inSteps guards. It therefore also fires
    // while the steps are running, and every later tick keeps closing modal windows until the
    // trigger's loop ends.
    if (m_clock.elapsed() > m_deadlineMs) {
        if (!m_watchdogFired) {
            m_watchdogFired = true;
            fail(m_shown ? QStringLiteral("the window \"%1\" was still open after %2 ms")
                               .arg(m_window)
                               .arg(m_deadlineMs)
                         : QStringLiteral("the window \"%1\" did not show within %2 ms")
                               .arg(m_window)
                               .arg(m_deadlineMs));
        }
        closeModalWindows();
        if (m_found && m_found->isVisible())
            m_found->close();
        return;
    }
    if (m_shown || m_inSteps)
        return;
    QWidget *w = find();
    if (!w)
        return;
    // m_shown is set before the steps run, so a step that spins an event loop (QTRY_*, qWait)
    // re-enters tick() without running the steps a second time.
    m_shown = true;
    m_found = w;
    // A QVERIFY inside the steps only returns from the lambda. Comparing the failure state before
    // and after the steps catches it, and counts only failures raised while the window was open.
    const bool failedBefore = QTest::currentTestFailed();
    m_inSteps = true;
    m_steps(w);
    m_inSteps = false;
    if (!failedBefore && QTest::currentTestFailed())
        fail(QStringLiteral("a check failed while \"%1\" was open").arg(m_window));
}
