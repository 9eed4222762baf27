// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole ledger written into a new database file: every row of Customers and
// History inserted with all its fields, Indice included, through two prepared
// statements, in the one transaction of the file's creation. Used to bring a
// ledger over from another program's file.

#include "data/AtomicFile.h"
#include "data/Statement.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

class Database;

class LedgerWriter {
public:
    // Customers: Indice, RagioneSociale, Codice, ClienteAttivo, RiepilogoGettoni.
    static constexpr int kCustomerFields = 5;
    // History: Indice, RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus,
    // TokenMinus, Tipo, Autore, NumeroRapportino.
    static constexpr int kMovementFields = 11;

    using FillFunction = std::function<bool(LedgerWriter &writer, QString *error)>;

    // Builds a new, empty ledger at `path` in a temporary file beside it (see
    // Schema::createDatabaseFile), lets `fill` add the rows and moves the file
    // into place only when `fill` answers true and everything is committed.
    // Otherwise no file is left behind and an older file of that name stays.
    static WriteResult createLedgerFile(const QString &path, const FillFunction &fill);

    explicit LedgerWriter(Database &db);

    // Each inserts one row, the values bound in the order above (stored forms:
    // dates 'yyyy-MM-dd', times 'HH:mm:ss'). False with the engine's text in
    // *error when the engine refuses the row; nothing of it is then written
    // and the rows before it stay.
    bool addCustomer(const QVariantList &values, QString *error = nullptr);
    bool addMovement(const QVariantList &values, QString *error = nullptr);

    // Movements written together: one statement per kMovementGroup rows
    // (a statement's own work, not the rows, was most of a row's time).
    static constexpr int kMovementGroup = 64;
    struct Refusal {
        int row; // position in the group
        QString error; // the engine's text
    };
    // Inserts the movements of `values`, kMovementFields values a row one
    // after another. A group the engine refuses is written again row by row,
    // so only the rows it refuses stay out; they are listed in `refused`.
    void addMovements(const QVariantList &values, std::vector<Refusal> *refused);

private:
    static bool insert(Statement &statement, const QVariantList &values, QString *error);

    Statement m_customer;
    Statement m_movement;
    Statement m_movementGroup;
};
