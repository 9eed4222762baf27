// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Per-customer token totals written into the work column
// Customers.RiepilogoGettoni: the all-time balance (TokenPlus - TokenMinus) of
// the customer list, or the tokens bought (TokenPlus) or used (TokenMinus) in a
// period for the statistics. All of a customer's movements are summed by the
// engine along the customer index; a period's are read in one pass and summed
// per customer in memory, then written with one UPDATE of the whole column.
// Always in one transaction: either every customer gets its total or none
// does; customers without movements get 0.

#include "core/Seams.h"

#include <QDate>
#include <QString>
#include <optional>

class Database;

namespace CustomerTotals {

enum class What {
    Balance, // TokenPlus - TokenMinus
    Purchases, // TokenPlus
    Usage, // TokenMinus
};

// Both ends included; a from-date after the to-date selects no movement.
struct Period {
    QDate from;
    QDate to;
};

enum class Outcome {
    Written, // every customer has its total
    CannotRead, // the Customers table cannot be read
    NoCustomers, // Customers holds no rows; nothing written
    Failed, // reading the movements or writing failed; nothing was changed
    Cancelled, // the progress step asked to stop; nothing was changed
};

// Sums the movements of `period` (all of them without one) per customer and
// writes the totals. A total outside the column's 32-bit range is refused by
// the column's own check, and the whole write with it. `error` receives the
// engine's text on a failure. `progress` is told how far the reading has come
// every few thousand movements (every few hundred customers when the engine
// sums them), and once more just before the commit. On a failure the kind of
// it is the connection's lastErrorKind(). The work is long work (see
// Database::setLongWork) on any connection.
Outcome write(Database &db, What what, const std::optional<Period> &period = std::nullopt,
    QString *error = nullptr, const ProgressStep &progress = {});

} // namespace CustomerTotals
