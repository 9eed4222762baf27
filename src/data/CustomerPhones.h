// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A customer's telephone numbers, in a table of their own beside the ledger's
// Customers and History (which stay as they are), made the first time a
// number is written:
//
//   CustomerPhones (
//     Codice        the customer's code; follows a change of the code and goes
//                   with the customer (ON UPDATE CASCADE, ON DELETE CASCADE)
//     Numero        the number as the operator typed it (up to 40 characters)
//     Normalizzato  its international digits (core/PhoneNumber.h), indexed
//   )
//
// A customer has a number once; two customers may share one (a switchboard).

#include <QList>
#include <QString>

class Database;

namespace CustomerPhones {

constexpr auto kTable = "CustomerPhones";
constexpr int kMaxTyped = 40;

struct Number {
    QString typed;
    QString normalized;
    bool operator==(const Number &) const = default;
};

struct Owner {
    QString code;
    QString name;
};

// The customers with the normalized number `normalized`, in code order (one
// indexed query); empty when none has it or the ledger has no numbers yet.
// *ok is false when the ledger could not be read.
QList<Owner> findByNumber(Database &db, const QString &normalized, bool *ok = nullptr);

// The numbers of the customer `code`, in the order of their digits.
QList<Number> numbersOf(Database &db, const QString &code, bool *ok = nullptr);

// Replaces the numbers of `code` with `numbers` (one transaction), making the
// table when it is not there yet.
bool setNumbers(
    Database &db, const QString &code, const QList<Number> &numbers, QString *error = nullptr);

// True when the ledger has the table.
bool exists(Database &db);

// Makes the table and its indexes (nothing when they are there).
bool createTable(Database &db, QString *error = nullptr);

} // namespace CustomerPhones
