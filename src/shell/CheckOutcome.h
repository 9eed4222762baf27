// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window shows and enables once a ledger has been checked
// (DatabaseCheck), the same at start-up, at a selection, for a ledger given on
// the command line and for a server ledger: one result, one message, one state
// of the buttons.

#include "core/Seams.h"

#include <QString>

class AppContext;
struct DatabaseCheck;

struct CheckOutcome {
    // The message to show; none when empty.
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    // The ledger can be worked on: the main window's buttons are enabled.
    bool usable = false;
    // Opened and in the current layout (upgraded if it had to be).
    bool ready = false;

    // The outcome of `check` made on `ledger` (a file's path or a server's
    // address).
    static CheckOutcome of(
        const AppContext &ctx, const DatabaseCheck &check, const QString &ledger);
};
