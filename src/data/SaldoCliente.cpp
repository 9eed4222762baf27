// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SaldoCliente.h"

#include "data/Database.h"

std::optional<qint32> SaldoCliente(const QString &databasePath, const QString &code)
{
    std::unique_ptr<Database> db = Database::open(databasePath);
    if (!db)
        return std::nullopt;
    bool ok = false;
    Statement q = db->select(QStringLiteral("SELECT coalesce(sum(TokenPlus), 0) - "
                                            "coalesce(sum(TokenMinus), 0) FROM History "
                                            "WHERE RifCliente = ?"),
        { code }, &ok);
    if (!ok || !q.next())
        return std::nullopt;
    // The balance is kept in 32 bits, as it is everywhere else in the program.
    return static_cast<qint32>(q.value(0).toLongLong());
}
