// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the call window shows beside a typed customer code: the customer's name
// and token balance, each read on a connection of its own.

#include "data/LedgerSettings.h"

#include <QString>
#include <optional>

namespace CallCustomer {

// The name of the customer with `code` (empty text when there is none), or
// nullopt when the database cannot be read.
std::optional<QString> name(const QString &databasePath, const QString &code);

struct Reading {
    std::optional<QString> name; // nullopt: leave the shown name as it is
    std::optional<qint64> balance; // nullopt: leave the shown balance as it is
    LedgerSettings::LevelsReading levels; // the ledger's warning levels
};

// Name and balance; a code without customer or movements gives "" and 0.
Reading read(const QString &databasePath, const QString &code);

} // namespace CallCustomer
