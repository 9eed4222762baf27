// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window shows and enables once a ledger has been checked
// (DatabaseCheck). Every answer the main window gives to a check is written
// here, in one table; where the answer depends on the moment the ledger is
// met, the moment is a column of that table:
//
//   result            start-up                  selection / command line   server choice
//   ready, upgraded   (400 when read-only)      (400 when read-only)       400 when read-only; on
//   cannot be opened  820+path+821 "Corvan"; off 820+path+821 no title     493 and the reason
//                     (a server: 493 and why)   (a server: 493 and why)
//   upgrade refused   820+path+821 "Corvan"     820+path+821 no title      820+path+821 no title
//   no Customers      20 " Customers" no title  822 "Corvan"               822 "Corvan"
//   wrong layout,     822 "Corvan"; off         822 "Corvan"; off          822 "Corvan"
//   empty server
//
// At a selection the buttons are switched on before the check (the choice
// stands whatever the file turns out to be); a server ledger that is not
// ready never becomes current, so the buttons stay as they were.

#include "core/Seams.h"

#include <QString>

class AppContext;
struct DatabaseCheck;

// Where the ledger is met.
enum class CheckMoment {
    StartUp, // database.ini names it
    Selection, // chosen with the File menu, or given on the command line
    ServerChoice, // chosen in the server ledger window
};

struct CheckOutcome {
    enum class Buttons { Keep, Enable, Disable };

    // The message to show; none when empty.
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    // What becomes of the main window's three buttons.
    Buttons buttons = Buttons::Keep;
    // Opened and in the current layout (upgraded if it had to be).
    bool ready = false;

    // The outcome of `check` made on `ledger` (a file's path or a server's
    // address) at `moment`.
    static CheckOutcome of(const AppContext &ctx, const DatabaseCheck &check, const QString &ledger,
        CheckMoment moment);
};
