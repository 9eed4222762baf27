// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSeams.h"

MsgAnswer ScriptedMessageBoxes::show(QWidget *, const QString &text, const QString &title,
    MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton)
{
    // The message is appended before onShow runs, so onShow already sees it in shown; queued
    // answers come first, then Yes for YesNo and YesNoCancel buttons, or else Ok.
    const ShownMessage m { text, title, icon, buttons, defaultButton };
    shown.append(m);
    if (onShow)
        onShow(m);
    if (!answers.isEmpty())
        return answers.dequeue();
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes
                                                                              : MsgAnswer::Ok;
}

QString ScriptedFileDialogs::getSaveFileName(
    QWidget *, const QString &title, const QString &filter, const QString &initialPath)
{
    // Open and save dialogs share one names queue; the save flag in calls tells which dialog
    // asked.
    calls.append({ true, title, filter, initialPath });
    return names.isEmpty() ? QString() : names.dequeue();
}

QString ScriptedFileDialogs::getOpenFileName(
    QWidget *, const QString &title, const QString &filter, const QString &initialPath)
{
    calls.append({ false, title, filter, initialPath });
    return names.isEmpty() ? QString() : names.dequeue();
}
