// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/DatabaseCheck.h"

#include "data/Database.h"
#include "data/Schema.h"

namespace {

// The first field of `required` that `table` lacks, or an empty text.
QString missingField(Database &db, const QString &table, const QStringList &required)
{
    QStringList present;
    for (const FieldInfo &f : Schema::fields(db, table))
        present << f.name;
    for (const QString &name : required)
        if (!present.contains(name, Qt::CaseInsensitive))
            return name;
    return {};
}

QString layoutFault(Database &db)
{
    const QStringList customers
        = { QStringLiteral("Indice"), QStringLiteral("RagioneSociale"), QStringLiteral("Codice"),
              QStringLiteral("ClienteAttivo"), QStringLiteral("RiepilogoGettoni") };
    const QStringList history = { QStringLiteral("Indice"), QStringLiteral("RifCliente"),
        QStringLiteral("Descrizione"), QStringLiteral("Data"), QStringLiteral("Dalle"),
        QStringLiteral("Alle"), QStringLiteral("TokenPlus"), QStringLiteral("TokenMinus"),
        QStringLiteral("Tipo"), QStringLiteral("Autore"), QStringLiteral("NumeroRapportino") };
    if (!Schema::hasTableExactly(db, QStringLiteral("History")))
        return QStringLiteral("History");
    QString missing = missingField(db, QStringLiteral("Customers"), customers);
    if (!missing.isEmpty())
        return QStringLiteral("Customers.") + missing;
    missing = missingField(db, QStringLiteral("History"), history);
    if (!missing.isEmpty())
        return QStringLiteral("History.") + missing;
    return {};
}

} // namespace

DatabaseCheck DatabaseCheck::run(const QString &path)
{
    DatabaseCheck check;
    std::unique_ptr<Database> db = Database::open(path, &check.error, &check.needsPassword);
    if (!db) {
        check.result = Result::OpenFailed;
        return check;
    }
    check.readOnly = db->isReadOnly();
    if (db->isServer() && !Schema::hasTableExactly(*db, QStringLiteral("Customers"))) {
        // A server database is made by its administrator: an empty one is
        // for a new ledger, one with other tables belongs to something else.
        const QStringList tables = Schema::tableNames(*db);
        check.result = tables.isEmpty() ? Result::EmptyServer : Result::WrongLayout;
        if (!tables.isEmpty())
            check.error = QStringLiteral("missing: Customers");
        return check;
    }
    if (!Schema::hasTableExactly(*db, QStringLiteral("Customers"))) {
        check.result = Result::NoCustomers;
        return check;
    }
    check.result = Result::Ready;
    if (Schema::hasFieldExactly(*db, QStringLiteral("Customers"), QStringLiteral("Tipo"))) {
        if (!Schema::AggiornaCustomers(*db, QStringLiteral("Customers"), &check.error)) {
            check.result = Result::UpgradeFailed;
            return check;
        }
        check.result = Result::Upgraded;
    }
    const QString fault = layoutFault(*db);
    if (!fault.isEmpty()) {
        check.result = Result::WrongLayout;
        check.error = QStringLiteral("missing: ") + fault;
        return check;
    }
    // Rows a server ledger was loaded with keep their Indice; new ones follow.
    // A server too busy to let it happen now is left for the next start.
    Schema::followWrittenKeys(*db);
    Schema::addListIndexes(*db);
    return check;
}

QString nameWithMdbExtension(const QString &name)
{
    QString n = name;
    const QString last4 = n.right(4);
    if (last4 == QLatin1String(".mdb") || last4 == QLatin1String(".MDB"))
        return n;
    const qsizetype len = n.size();
    for (qsizetype i = 1; i <= 4; ++i) {
        const qsizetype pos = len - i; // 0-based position of character L - i + 1
        if (pos >= 0 && pos < n.size() && n.at(pos) == QLatin1Char('.'))
            n.truncate(len - i);
    }
    return n + QStringLiteral(".mdb");
}
