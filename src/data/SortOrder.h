// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sorting that gives one order on both engines. A file and a server ledger
// with the same rows list them in the same order, ties and empty values
// included, as the file always has:
// - the codes (Customers.Codice, History.RifCliente) sort by their bytes
//   with the case of their letters folded by the ledger's rule (CodeIndex):
//   plain codes in the same order on both engines;
// - other texts by their bytes;
// - an empty value (NULL) comes before every other in an ascending order and
//   after them in a descending one.

#include <QString>

class Database;

namespace SortOrder {

// True for the fields that hold a customer's code.
bool isCode(const QString &table, const QString &field);

// One ORDER BY term for `columnSql` (the field `field` of `table`, as the
// statement names it), for the engine of `db`.
QString term(const Database &db, const QString &table, const QString &field,
    const QString &columnSql, bool descending = false);

} // namespace SortOrder
