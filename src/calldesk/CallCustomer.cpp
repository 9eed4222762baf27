// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/CallCustomer.h"

#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/DecodificaCodice.h"
#include "data/SaldoCliente.h"

// Opens a connection for this lookup alone, closed when db goes out of scope. A failed open and a
// lookup that reports ok false both give nullopt.
std::optional<QString> CallCustomer::name(const QString &databasePath, const QString &code)
{
    std::unique_ptr<Database> db = Database::open(databasePath);
    if (!db)
        return std::nullopt;
    bool ok = false;
    const QString found = DecodificaCodice(db.get(), QStringLiteral("Customers"),
        QStringLiteral("Codice"), QStringLiteral("RagioneSociale"), code, &ok);
    if (!ok)
        return std::nullopt;
    return found;
}

CallCustomer::Reading CallCustomer::read(const QString &databasePath, const QString &code)
{
    Reading r;
    r.name = name(databasePath, code);
    // Balance and levels are read only once the name was read; otherwise both keep their defaults,
    // and the balance stays nullopt.
    if (r.name) {
        r.balance = SaldoCliente(databasePath, code);
        r.levels = LedgerSettings::readBalanceLevels(databasePath);
    }
    return r;
}
