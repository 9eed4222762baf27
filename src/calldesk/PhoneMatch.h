// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The customers a caller's number belongs to (CustomerPhones), for the call
// desk: none, one, or several sharing a switchboard.

#include "data/CustomerPhones.h"

#include <QList>
#include <QString>

namespace PhoneMatch {

struct Result {
    bool read = false; // false: the ledger could not be read
    QList<CustomerPhones::Owner> owners;
};

Result find(const QString &databasePath, const QString &normalized);

} // namespace PhoneMatch
