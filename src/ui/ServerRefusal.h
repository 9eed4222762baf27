// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window says when the ledger's engine refused an operation for a
// reason other than the typed values: each kind of failure has a message of
// its own that says what happened and what to do.

#include "data/Engine.h"

#include <QString>

class AppContext;

namespace ServerRefusal {

// The string-table entry that says what a failure of `kind` was; 0 for the
// kinds a window words itself (none, a refusal of the values).
int textOf(DbErrorKind kind);

// The message for a save refused for `kind`, which also tells that nothing
// was saved and the typed values stay; empty for the kinds textOf() leaves
// to the window.
QString saveMessage(const AppContext &ctx, DbErrorKind kind);

// The message for any other operation refused for `kind` (a read, a list);
// empty for the kinds textOf() leaves to the window.
QString message(const AppContext &ctx, DbErrorKind kind);

// The same for a deletion, which also names a row that others still refer
// to (a customer with movements).
QString deleteMessage(const AppContext &ctx, DbErrorKind kind);

} // namespace ServerRefusal
