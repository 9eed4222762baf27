// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// A customer's token balance: the sum of TokenPlus minus the sum of TokenMinus
// over the customer's movements, read from the database file `databasePath`.
// A code without movements gives 0; nullopt when the database cannot be read.
std::optional<qint32> SaldoCliente(const QString &databasePath, const QString &code);
