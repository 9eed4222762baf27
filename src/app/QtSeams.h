/*
 * Declares the Qt-backed versions of the interfaces from app/Seams.h: message boxes, file dialogs,
 * a busy pointer, the system clock, print dialogs and the built-in help viewer. Each class is
 * final and only overrides its interface. QtBusyPointer alone keeps state: the nesting depth that
 * isBusy reports.
 */
#pragma once
// The real, interactive implementations of the seams.

#include "app/Seams.h"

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
    // Pushes not yet popped; pop never takes it below zero.
    int m_depth = 0;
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
