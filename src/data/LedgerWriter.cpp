// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LedgerWriter.h"

#include "data/Database.h"
#include "data/Schema.h"

WriteResult LedgerWriter::createLedgerFile(const QString &path, const FillFunction &fill)
{
    return Schema::createDatabaseFile(path, [&fill](Database &db, QString *why) {
        // The movements' indexes take their rows in no order: a larger page
        // cache (bounded, 32 MB) keeps them from being written out and read
        // back while a big ledger is filled.
        db.exec(QStringLiteral("PRAGMA cache_size = -32768"));
        // The indexes are kept up as the rows come: the movements are read on
        // a thread of their own meanwhile, and making History's indexes
        // afterwards took longer than that wait.
        LedgerWriter writer(db);
        return fill(writer, why);
    });
}

LedgerWriter::LedgerWriter(Database &db) :
      m_customer(db.query()), m_movement(db.query()), m_movementGroup(db.query())
{
    m_customer.prepare(QStringLiteral("INSERT INTO Customers (Indice, RagioneSociale, Codice, "
                                      "ClienteAttivo, RiepilogoGettoni) VALUES (?, ?, ?, ?, ?)"));
    const QString movement = QStringLiteral(
        "INSERT INTO History (Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
        "TokenMinus, Tipo, Autore, NumeroRapportino) VALUES ");
    const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m_movement.prepare(movement + row);
    QStringList rows;
    for (int i = 0; i < kMovementGroup; ++i)
        rows << row;
    m_movementGroup.prepare(movement + rows.join(QLatin1Char(',')));
}

void LedgerWriter::addMovements(const QVariantList &values, std::vector<Refusal> *refused)
{
    const qsizetype count = values.size() / kMovementFields;
    if (count == kMovementGroup && insert(m_movementGroup, values, nullptr))
        return;
    // A refused statement undoes only its own rows.
    for (qsizetype i = 0; i < count; ++i) {
        QString error;
        if (!insert(m_movement, values.mid(i * kMovementFields, kMovementFields), &error))
            refused->push_back({ int(i), error });
    }
}

bool LedgerWriter::insert(Statement &statement, const QVariantList &values, QString *error)
{
    const bool ok = statement.reset(values) && statement.run();
    if (!ok && error)
        *error = statement.error();
    return ok;
}

bool LedgerWriter::addCustomer(const QVariantList &values, QString *error)
{
    return insert(m_customer, values, error);
}

bool LedgerWriter::addMovement(const QVariantList &values, QString *error)
{
    return insert(m_movement, values, error);
}
