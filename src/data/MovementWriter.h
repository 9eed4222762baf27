// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Movements written into the archive (History) outside the record windows.

#include <QString>
#include <QVariantList>

class Database;

namespace MovementWriter {

// Inserts one support call: a History row of type "T" that adds no tokens.
// `values` are bound in the order RifCliente, Descrizione, Data, Dalle, Alle,
// TokenMinus, Autore. False with the engine's text in *error when it refuses
// (db.lastErrorKind() then says why).
bool insertCall(Database &db, const QVariantList &values, QString *error = nullptr);

} // namespace MovementWriter
