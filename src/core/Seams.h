// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The places where the program meets a person or the outside world: message
// boxes, file dialogs, the busy pointer, the progress of long work, the clock,
// the print dialog and help.
// Windows reach them only through the AppContext, so a test can put scripted
// versions in their place and read what a user would have seen.

#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;
class QPrinter;

enum class MsgIcon { None, Exclamation, Stop, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };
// Which button Enter presses, counted from the left. A question whose first
// button destroys data (overwrite, delete) makes the next one the default.
enum class MsgDefault { First, Second, Third };

// The answer given by the default button of a set of buttons; a default
// beyond the last button falls back to the first.
inline MsgAnswer defaultAnswer(MsgButtons buttons, MsgDefault defaultButton)
{
    const int n = static_cast<int>(defaultButton);
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgAnswer::Ok;
    case MsgButtons::OkCancel:
        return n == 1 ? MsgAnswer::Cancel : MsgAnswer::Ok;
    case MsgButtons::YesNo:
        return n == 1 ? MsgAnswer::No : MsgAnswer::Yes;
    case MsgButtons::YesNoCancel:
        return n == 1 ? MsgAnswer::No : n == 2 ? MsgAnswer::Cancel : MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
}

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MsgAnswer show(QWidget *parent, const QString &text, const QString &title,
        MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
        MsgDefault defaultButton = MsgDefault::First)
        = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Both return an empty string when the user cancels.
    virtual QString getSaveFileName(
        QWidget *parent, const QString &title, const QString &filter, const QString &initialPath)
        = 0;
    virtual QString getOpenFileName(
        QWidget *parent, const QString &title, const QString &filter, const QString &initialPath)
        = 0;
};

// Counts nested busy requests; the pointer is busy while the count is above zero.
class BusyPointer {
public:
    virtual ~BusyPointer() = default;
    virtual void push() = 0;
    virtual void pop() = 0;
    // The record windows put the normal arrow back whatever the nesting.
    virtual void reset() = 0;
    virtual bool isBusy() const = 0;
};

// Shows the busy pointer for its own lifetime, so every return path restores it.
class BusyGuard {
public:
    explicit BusyGuard(BusyPointer &pointer) : m_pointer(&pointer) { m_pointer->push(); }
    ~BusyGuard() { release(); }
    void release()
    {
        if (m_pointer) {
            m_pointer->pop();
            m_pointer = nullptr;
        }
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    BusyPointer *m_pointer;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;
    // The system print dialog for the given printer; false when cancelled.
    virtual bool showPrintDialog(QWidget *parent, QPrinter &printer) = 0;
};

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // context 0 shows the contents page of the file.
    virtual void showHelp(QWidget *parent, const QString &helpFile, int context) = 0;
};

// How far a long piece of work has come: `done` of `total` steps (the total
// may be an estimate). Work without a window of its own (the export, the
// balance refresh, PDF and print runs) calls it every few thousand rows or
// once a page; a false answer asks the work to stop, leaving every file and
// every row as it was before.
using ProgressStep = std::function<bool(qint64 done, qint64 total)>;

// The progress window of long work, with a button that cancels it. It shows
// only when the work lasts more than about a second.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void start(QWidget *parent, const QString &text, const QString &cancelText) = 0;
    // Shows the window at once, for work that starts with a long silent
    // preparation, and lets the screen be drawn again (the place of a dialog
    // that just closed); the person's input waits meanwhile.
    virtual void showNow() { }
    // `value` of `maximum` steps are done; true once the person has cancelled.
    virtual bool step(qint64 value, qint64 maximum) = 0;
    virtual void finish() = 0;
};

// Shows the progress window for its own lifetime; step() suits a ProgressStep.
class ProgressGuard {
public:
    ProgressGuard(
        Progress &progress, QWidget *parent, const QString &text, const QString &cancelText) :
          m_progress(&progress)
    {
        m_progress->start(parent, text, cancelText);
    }
    ~ProgressGuard() { release(); }
    void showNow()
    {
        if (m_progress)
            m_progress->showNow();
    }
    void release()
    {
        if (m_progress) {
            m_progress->finish();
            m_progress = nullptr;
        }
    }
    // True while the work may go on; remembers a cancel.
    bool step(qint64 done, qint64 total)
    {
        if (m_progress && !m_cancelled && m_progress->step(done, total))
            m_cancelled = true;
        return !m_cancelled;
    }
    ProgressStep callback()
    {
        return [this](qint64 done, qint64 total) { return step(done, total); };
    }
    bool cancelled() const { return m_cancelled; }
    ProgressGuard(const ProgressGuard &) = delete;
    ProgressGuard &operator=(const ProgressGuard &) = delete;

private:
    Progress *m_progress;
    bool m_cancelled = false;
};
