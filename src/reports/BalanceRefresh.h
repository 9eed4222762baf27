#pragma once
// The balance refresh of the customer list: every customer's token balance
// (sum of TokenPlus minus sum of TokenMinus over its movements, 0 without
// movements) written into Customers.RiepilogoGettoni. One read of the
// movements, one transaction for the writes, all values bound: either every
// balance is refreshed or none is.

#include "core/Seams.h"

#include <QString>

namespace BalanceRefresh {

enum class Outcome {
    Done,
    CannotOpen, // the database cannot be opened
    CannotRead, // the Customers table cannot be read
    NoCustomers, // Customers holds no rows
    UpdateFailed, // reading the movements or writing failed; nothing was changed
    Cancelled, // the progress step asked to stop; nothing was changed
};

// `detail` receives the engine's text on a failure. `progress` is told how far
// the reading has come every few thousand movements.
Outcome run(
    const QString &databasePath, QString *detail = nullptr, const ProgressStep &progress = {});

} // namespace BalanceRefresh
