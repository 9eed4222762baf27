// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The balance refresh of the customer list: every customer's token balance
// (sum of TokenPlus minus sum of TokenMinus over its movements, 0 without
// movements) written into Customers.RiepilogoGettoni. One read of the
// movements, one transaction for the writes, all values bound: either every
// balance is refreshed or none is.

#include "core/Seams.h"
#include "data/Engine.h"

#include <QString>

class AppContext;

namespace BalanceRefresh {

enum class Outcome {
    Done,
    CannotOpen, // the database cannot be opened
    CannotRead, // the Customers table cannot be read
    NoCustomers, // Customers holds no rows
    UpdateFailed, // reading the movements or writing failed; nothing was changed
    Cancelled, // the progress step asked to stop; nothing was changed
};

// `detail` receives the engine's text on a failure and `kind` its kind (a
// role without the right to write the balances: DbErrorKind::NoRights).
// `progress` is told how far the reading has come every few thousand movements.
Outcome run(const QString &databasePath, QString *detail = nullptr,
    const ProgressStep &progress = {}, DbErrorKind *kind = nullptr);

// What to tell of a refresh that failed because of the server (a role that
// may not write the balances, a server that does not answer, ...); empty for
// any other outcome, which the list words itself.
QString refusalMessage(const AppContext &ctx, Outcome outcome, DbErrorKind kind);

} // namespace BalanceRefresh
