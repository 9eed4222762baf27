// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/MovementWriter.h"

#include "data/Database.h"

// TokenPlus and Tipo are fixed in the statement text, so the caller's seven values fill the seven
// placeholders in column order.
bool MovementWriter::insertCall(Database &db, const QVariantList &values, QString *error)
{
    return db.exec(
        QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, "
                       "TokenPlus, TokenMinus, Tipo, Autore) "
                       "VALUES (?, ?, ?, ?, ?, 0, ?, 'T', ?)"),
        values, error);
}
