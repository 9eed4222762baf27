// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CustomerPhones.h"

#include "data/Database.h"
#include "data/Schema.h"

namespace {

// The name is stored with its quotes, ready to be spliced into each statement below.
const QString kPhones = QStringLiteral("\"CustomerPhones\"");

} // namespace

// Every statement carries IF NOT EXISTS, so a second call on a ledger that has the table and
// indexes changes nothing. On a server the corvan_nocase collation must already exist, or the
// CREATE TABLE fails.
bool CustomerPhones::createTable(Database &db, QString *error)
{
    // The code compares as the ledger's codes do: without letter case (the
    // relation to Customers needs the same collation on a server).
    const QString code = db.isServer()
        ? QStringLiteral("Codice VARCHAR(7) COLLATE corvan_nocase NOT NULL")
        : QStringLiteral("Codice VARCHAR(7) NOT NULL COLLATE NOCASE");
    // The && chain stops at the first statement that fails, leaving that statement's message in
    // *error.
    return db.exec(
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                              "  %2,\n"
                              "  \"Numero\" VARCHAR(%3) NOT NULL,\n"
                              "  \"Normalizzato\" VARCHAR(15) NOT NULL,\n"
                              "  CONSTRAINT \"Customers_CustomerPhones\" FOREIGN KEY (Codice)"
                              " REFERENCES Customers (Codice) ON UPDATE CASCADE ON DELETE CASCADE"
                              "\n)")
                   .arg(kPhones, code)
                   .arg(CustomerPhones::kMaxTyped),
               {}, error)
        && db.exec(
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"CustomerPhones_CodiceNumero\""
                           " ON %1 (Codice, \"Normalizzato\")")
                .arg(kPhones),
            {}, error)
        && db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"CustomerPhones_Normalizzato\""
                                  " ON %1 (\"Normalizzato\")")
                       .arg(kPhones),
            {}, error);
}

bool CustomerPhones::exists(Database &db)
{
    // The table's plain name, without the quotes kPhones carries.
    return Schema::hasTableExactly(db, QLatin1String(kTable));
}

// A closed ledger gives an empty list with *ok false. An open one without the table gives an empty
// list with *ok true, since there is nothing to read yet.
QList<CustomerPhones::Owner> CustomerPhones::findByNumber(
    Database &db, const QString &normalized, bool *ok)
{
    QList<Owner> owners;
    bool read = db.isOpen();
    if (read && exists(db)) {
        // The join drops any number whose code has no row in Customers.
        Statement q = db.select(QStringLiteral("SELECT c.Codice, c.RagioneSociale FROM %1 p"
                                               " JOIN Customers c ON c.Codice = p.Codice"
                                               " WHERE p.\"Normalizzato\" = ? ORDER BY c.Codice")
                                    .arg(kPhones),
            { normalized }, &read);
        while (read && q.next())
            owners.append({ q.value(0).toString(), q.value(1).toString() });
    }
    if (ok)
        *ok = read;
    return owners;
}

QList<CustomerPhones::Number> CustomerPhones::numbersOf(Database &db, const QString &code, bool *ok)
{
    QList<Number> numbers;
    bool read = db.isOpen();
    if (read && exists(db)) {
        // The unique index on (Codice, Normalizzato) can serve both this WHERE and this ORDER BY.
        Statement q = db.select(
            QStringLiteral("SELECT \"Numero\", \"Normalizzato\" FROM %1 WHERE Codice = ?"
                           " ORDER BY \"Normalizzato\"")
                .arg(kPhones),
            { code }, &read);
        while (read && q.next())
            numbers.append({ q.value(0).toString(), q.value(1).toString() });
    }
    if (ok)
        *ok = read;
    return numbers;
}

bool CustomerPhones::setNumbers(
    Database &db, const QString &code, const QList<Number> &numbers, QString *error)
{
    // Every early return below leaves before commit(), so the delete and the inserts are never
    // committed in part.
    Transaction t(db);
    if (!t.isActive()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    // The table is made inside the same transaction on the first write. The customer's old rows
    // are then deleted and the whole list is written again.
    if (!CustomerPhones::createTable(db, error)
        || !db.exec(
            QStringLiteral("DELETE FROM %1 WHERE Codice = ?").arg(kPhones), { code }, error))
        return false;
    // Entries with equal normalized digits would break the unique index on (Codice, Normalizzato).
    // Only the first one is kept, with its typed form; later ones are skipped.
    QList<QString> seen;
    for (const Number &n : numbers) {
        if (seen.contains(n.normalized))
            continue;
        seen.append(n.normalized);
        if (!db.exec(QStringLiteral("INSERT INTO %1 (Codice, \"Numero\", \"Normalizzato\")"
                                    " VALUES (?, ?, ?)")
                         .arg(kPhones),
                { code, n.typed.left(kMaxTyped), n.normalized }, error))
            return false;
    }
    // A failed commit reports the connection's last error, not the one from the statements.
    if (!t.commit()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    return true;
}
