// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/PhoneMatch.h"

#include "data/Database.h"

PhoneMatch::Result PhoneMatch::find(const QString &databasePath, const QString &normalized)
{
    Result r;
    std::unique_ptr<Database> db = Database::open(databasePath);
    // When the ledger cannot be opened, the result stays read = false with no owners, which
    // callers can tell apart from a number nobody owns.
    if (!db)
        return r;
    // findByNumber sets `read` itself, so a query failure also shows as read = false.
    r.owners = CustomerPhones::findByNumber(*db, normalized, &r.read);
    return r;
}
