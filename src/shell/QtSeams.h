// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real, interactive implementations of the seams.

#include "core/AppContext.h"
#include "core/Seams.h"

#include <QElapsedTimer>

class QtMessageBoxes final : public MessageBoxes {
public:
    MsgAnswer show(QWidget *parent, const QString &text, const QString &title, MsgIcon icon,
        MsgButtons buttons, MsgDefault defaultButton) override;
};

class QtFileDialogs final : public FileDialogs {
public:
    QString getSaveFileName(QWidget *parent, const QString &title, const QString &filter,
        const QString &initialPath) override;
    QString getOpenFileName(QWidget *parent, const QString &title, const QString &filter,
        const QString &initialPath) override;
};

class QtBusyPointer final : public BusyPointer {
public:
    void push() override;
    void pop() override;
    void reset() override;
    bool isBusy() const override { return m_depth > 0; }

private:
    int m_depth = 0;
};

class QProgressDialog;

// A QProgressDialog that appears only after a second of work; until then the
// work runs undisturbed. Once shown it is modal to the whole program and lets
// pending events run at each step, so Cancel (or Esc) is seen at once.
class QtProgress final : public Progress {
public:
    ~QtProgress() override;
    void start(QWidget *parent, const QString &text, const QString &cancelText) override;
    void showNow() override;
    bool step(qint64 value, qint64 maximum) override;
    void finish() override;

private:
    QProgressDialog *m_dialog = nullptr;
    QElapsedTimer m_started;
    QElapsedTimer m_events; // since pending events last ran
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class QtPrintDialogs final : public PrintDialogs {
public:
    bool showPrintDialog(QWidget *parent, QPrinter &printer) override;
};

class BuiltInHelpViewer final : public HelpViewer {
public:
    void showHelp(QWidget *parent, const QString &helpFile, int context) override;
};

// A context with the interactive seams, the platform's settings store and the
// system locale.
std::unique_ptr<AppContext> makeInteractiveContext();
