// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SaldoCliente.h"

#include "data/BalanceRule.h"
#include "data/Database.h"

std::optional<qint64> SaldoCliente(const QString &databasePath, const QString &code)
{
    // The database is opened for this one read and released when `db` goes out of scope; an open
    // failure, a refused statement or no row all give nullopt.
    std::unique_ptr<Database> db = Database::open(databasePath);
    if (!db)
        return std::nullopt;
    bool ok = false;
    Statement q = db->select(BalanceRule::ofCustomerSql(), { code }, &ok);
    if (!ok || !q.next())
        return std::nullopt;
    return q.int64(0);
}
