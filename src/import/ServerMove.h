// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ledger file moved onto a database server as the person meets it: the
// progress with Cancel, the rows the server would refuse (listed before
// anything is written, to save, leave out or cancel), the messages, and at
// the end the question whether the server ledger is to be used from now on.
// The main window asks for the server (its connection window) and makes the
// server ledger current when the answer is yes.

#include <QString>

class AppContext;
class QWidget;

namespace ServerMove {

// Moves the ledger file `file` into the server database `uri` (its password
// already remembered for the run). True when the ledger was moved and the
// person wants the server ledger to be the one in use; every other ending
// has had its message, and the server database is then as it was.
bool move(AppContext &ctx, QWidget *parent, const QString &file, const QString &uri);

} // namespace ServerMove
