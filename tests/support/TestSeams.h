// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted stand-ins for the seams: a test reads what a user would have seen
// and answers the questions the program asks.

#include "core/Seams.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

struct ShownMessage {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgDefault defaultButton = MsgDefault::First;

    // What Enter would have answered.
    MsgAnswer defaultAnswer() const { return ::defaultAnswer(buttons, defaultButton); }
};

class ScriptedMessageBoxes final : public MessageBoxes {
public:
    MsgAnswer show(QWidget *parent, const QString &text, const QString &title, MsgIcon icon,
        MsgButtons buttons, MsgDefault defaultButton) override;

    QList<ShownMessage> shown;
    // Answers given in turn; when empty, OK (or Yes) is answered.
    QQueue<MsgAnswer> answers;
    // Runs while a message is "on screen" (e.g. to check state at that moment).
    std::function<void(const ShownMessage &)> onShow;

    ShownMessage last() const { return shown.isEmpty() ? ShownMessage {} : shown.last(); }
    void clear() { shown.clear(); }
};

class ScriptedFileDialogs final : public FileDialogs {
public:
    QString getSaveFileName(QWidget *, const QString &title, const QString &filter,
        const QString &initialPath) override;
    QString getOpenFileName(QWidget *, const QString &title, const QString &filter,
        const QString &initialPath) override;

    // Names returned in turn; an empty string (or an empty queue) is a cancel.
    QQueue<QString> names;
    struct Call {
        bool save;
        QString title;
        QString filter;
        QString initialPath;
    };
    QList<Call> calls;
};

class CountingBusyPointer final : public BusyPointer {
public:
    void push() override
    {
        ++depth;
        ++pushes;
    }
    void pop() override
    {
        if (depth > 0)
            --depth;
    }
    void reset() override
    {
        depth = 0;
        ++resets;
    }
    bool isBusy() const override { return depth > 0; }
    int depth = 0;
    int pushes = 0;
    int resets = 0;
};

class MockClock final : public Clock {
public:
    QDateTime now() const override { return current; }
    void advance(int seconds) { current = current.addSecs(seconds); }
    QDateTime current = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0));
};

class ScriptedPrintDialogs final : public PrintDialogs {
public:
    bool showPrintDialog(QWidget *, QPrinter &printer) override
    {
        ++shown;
        if (onShow)
            onShow(printer);
        return accept;
    }
    bool accept = true;
    int shown = 0;
    // Runs while the dialog is "on screen": reads what it proposes, or makes
    // the choice the person would (e.g. printing to a PDF file).
    std::function<void(QPrinter &)> onShow;
};

class RecordingHelpViewer final : public HelpViewer {
public:
    void showHelp(QWidget *, const QString &helpFile, int context) override
    {
        calls.append({ helpFile, context });
    }
    struct Call {
        QString file;
        int context;
    };
    QList<Call> calls;
};

// Records every progress window and step; cancels at step `cancelAtStep`
// (counted from 1 over the whole test) when it is above zero.
class ScriptedProgress final : public Progress {
public:
    void start(QWidget *, const QString &text, const QString &cancelText) override
    {
        starts.append(text);
        cancelTexts.append(cancelText);
        ++open;
    }
    bool step(qint64 value, qint64 maximum) override
    {
        steps.append({ value, maximum });
        if (onStep)
            onStep(value, maximum);
        return cancelAtStep > 0 && steps.size() >= cancelAtStep;
    }
    void finish() override
    {
        if (open > 0)
            --open;
        ++finishes;
    }
    void showNow() override
    {
        ++shownNow;
        if (onShowNow)
            onShowNow();
    }
    struct Step {
        qint64 value;
        qint64 maximum;
    };
    QList<QString> starts;
    QList<QString> cancelTexts;
    QList<Step> steps;
    int cancelAtStep = 0;
    int open = 0; // progress windows started and not finished
    int finishes = 0;
    std::function<void(qint64, qint64)> onStep;
    int shownNow = 0; // windows shown at once, before any step
    std::function<void()> onShowNow;
};
