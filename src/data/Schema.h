// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of a Corvan database: tables Customers and History, their indexes
// and the relation Customers_History, every rule enforced by the engine itself
// (NOT NULL, length and type checks, the case-insensitive unique code, foreign
// keys with cascading code changes), so that any SQLite client obeys them too.
// Only SQLite's built-in collations and functions appear in the schema. A
// server ledger has the same layout in PostgreSQL's own types and rules.

#include "data/AtomicFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;

namespace FieldType {
// Field type numbers as the program has always named them.
constexpr int Boolean = 1;
constexpr int Integer = 3;
constexpr int Long = 4;
constexpr int Double = 7;
constexpr int DateTime = 8;
constexpr int Text = 10;
constexpr int Memo = 12;
} // namespace FieldType

struct FieldInfo {
    QString name;
    int type = 0; // FieldType number, 0 when unknown
    bool required = false;
    int size = 0; // characters for Text, 0 otherwise
    bool autoIncrement = false;
};

struct IndexInfo {
    QString name; // logical name, e.g. "ChiaveSuCodice" or "NumeroRapportino  "
    bool primary = false;
    bool unique = false;
    QStringList fields;
};

namespace Schema {

// Builders, run in this order on a new database: each replaces a table of the
// same name. The relation is declared with History (SQLite keeps foreign keys
// inside the table definition) and checked by CreaRelazione.
bool CreaCustomers(Database &db, QString *error = nullptr);
bool CreaHistory(Database &db, QString *error = nullptr);
bool CreaRelazione(Database &db, QString *error = nullptr);

// Creates a complete new database at `path`. It is built in a temporary file
// beside the target and moved into place only when complete (AtomicFile), so
// a failure leaves any older file of that name untouched. `fill`, when given,
// writes the first rows in the same transaction as the tables; when it
// answers false the file is dropped and nothing is moved into place. On
// failure the result names the file and the reason (the system's or the
// engine's).
using FillFunction = std::function<bool(Database &db, QString *error)>;
// How the rows of `fill` are written. Checked: every rule is checked by the
// engine on every row as it comes. Bulk (a whole ledger brought over at once):
// the caller has checked every row against the CHECK rules itself and checks
// the relation over the finished tables before answering true (PRAGMA
// foreign_key_check); the engine then skips both while `fill` runs, and
// History's indexes are built once after the rows instead of row by row. The
// finished file is the same either way: same tables, indexes (in the same
// order), rules and settings.
enum class FillMode { Checked, Bulk };
WriteResult createDatabaseFile(
    const QString &path, const FillFunction &fill = {}, FillMode mode = FillMode::Checked);

// Gives an empty server database the ledger's tables, indexes and relation,
// all in one transaction.
bool createServerLedger(Database &db, QString *error = nullptr);

// Gives a ledger made before them the index the movement list reads in
// (History_ElencoMovimenti: code, date, start time) and, on a server, the
// index of a customer's statement (History_EstrattoConto: code, date, start
// time, Indice, with the tokens) and the figures on dates compared as text;
// nothing when it has them or cannot be written. They are the engine's own
// access paths, not part of the ledger's layout: indexes() leaves them out.
bool addListIndexes(Database &db, QString *error = nullptr);

// Names of the user tables in creation order (SQLite's own tables left out).
QStringList tableNames(Database &db);
// Case-sensitive test, as the program has always compared table names.
bool hasTableExactly(Database &db, const QString &table);
QList<FieldInfo> fields(Database &db, const QString &table);
// FieldInfo with type 0 when the table or field does not exist.
FieldInfo field(Database &db, const QString &table, const QString &fieldName);
QList<IndexInfo> indexes(Database &db, const QString &table);
bool hasFieldExactly(Database &db, const QString &table, const QString &fieldName);

// Upgrades a Customers table of the older layout (one that still has a field
// named Tipo): adds ClienteAttivo, drops Tipo, adds RiepilogoGettoni. All in
// one transaction: on failure the file is left exactly as it was.
bool AggiornaCustomers(
    Database &db, const QString &table = QStringLiteral("Customers"), QString *error = nullptr);

// Whether `column` (bare, quoted or with its table) is one of the two fields
// that hold a customer code, Customers.Codice and History.RifCliente: both
// indexed, and compared without regard to letter case by the engine itself.
bool isCodeField(QString column);

// A new row's Indice follows the highest one in its table, as in a file. A
// server numbers new rows from a counter of its own, which rows loaded with
// their own Indice (by a migration, by hand) leave behind: the counter is
// moved past them. Nothing to do on a file. False, with the reason, when the
// server refused.
bool followWrittenKeys(Database &db, QString *error = nullptr);

} // namespace Schema
