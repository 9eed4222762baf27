// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the statistics window tests.

#include "stats/StatisticChartWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

// The chart window is modal: the click that opens it returns only once it has
// closed. This watches for it, runs `act` on it while it is on screen and then
// closes it (act may close it itself).
class WhenChartShown {
public:
    explicit WhenChartShown(std::function<void(StatisticChartWindow *)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *chart = qobject_cast<StatisticChartWindow *>(w);
                if (!chart || !chart->isVisible() || QApplication::activeModalWidget() != chart)
                    continue;
                m_timer.stop();
                ++shown;
                QPointer<StatisticChartWindow> guard(chart);
                m_act(chart);
                if (guard)
                    guard->close();
                return;
            }
        });
        m_timer.start();
    }
    int shown = 0;

private:
    std::function<void(StatisticChartWindow *)> m_act;
    QTimer m_timer;
};
