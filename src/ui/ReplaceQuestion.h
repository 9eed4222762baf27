// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way a window asks before a file it writes takes the place of
// another: never the current ledger, one a window has open, or their log
// files (`ledgerRefusal` is the message shown then); never anything but a
// regular file; otherwise the overwrite question when something is there.

#include <QString>

class AppContext;
class QWidget;

bool mayReplaceFile(AppContext &ctx, QWidget *parent, const QString &name, int ledgerRefusal);
