// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// A customer's token balance (BalanceRule) over the customer's movements, read
// from the ledger `databasePath`.
// A code without movements gives 0; nullopt when the database cannot be read.
std::optional<qint64> SaldoCliente(const QString &databasePath, const QString &code);
