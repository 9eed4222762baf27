// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives a modal window the way a user does, with a watchdog.
//
// The test says what opens the window (a click, a triggered action) and what
// to do in it once it shows. The driver looks for the window (a visible
// top-level widget with that object name or class) while the trigger's event
// loop runs, runs the steps once, and waits for the window to close. When the
// window never shows, or is still open when the deadline passes, every modal
// window (and message) is closed so the trigger returns, and the run fails
// with a message saying what happened, within seconds.
//
// Checks made inside the steps (QVERIFY, QCOMPARE, QTRY_*) only leave the
// steps; the driver notices them and fails the run after the trigger returns.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Steps = std::function<void(QWidget *)>;

    // Runs `trigger`; returns an empty string when the window showed, the steps
    // passed and it closed before the deadline, else what went wrong.
    static QString drive(const QString &window, const std::function<void()> &trigger,
        const Steps &steps, int deadlineMs = 5000);

    // Closes every modal window open now (dialogs rejected, others closed).
    static void closeModalWindows();

private:
    ModalDriver(const QString &window, const Steps &steps, int deadlineMs);
    void tick();
    QWidget *find() const;
    void fail(const QString &why);

    QString m_window;
    Steps m_steps;
    int m_deadlineMs;
    QElapsedTimer m_clock;
    QTimer m_poll;
    QPointer<QWidget> m_found;
    bool m_shown = false;
    bool m_inSteps = false;
    bool m_watchdogFired = false;
    QStringList m_failures;
};

// Fails the test (returning from it) when the modal window was not driven through.
#define QVERIFY_MODAL(window, trigger, steps)                                                      \
    do {                                                                                           \
        const QString modalWhy_ = ModalDriver::drive(window, trigger, steps);                      \
        QVERIFY2(modalWhy_.isEmpty(), qPrintable(modalWhy_));                                      \
    } while (false)
