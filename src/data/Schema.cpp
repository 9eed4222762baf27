// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Schema.h"

#include "data/CodeIndex.h"
#include "data/Database.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString kLongCheck
    = QStringLiteral("(typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647)");

QString longCheck(const QString &f, bool nullable)
{
    const QString c = kLongCheck.arg(f);
    return nullable ? QStringLiteral("CHECK (%1 IS NULL OR %2)").arg(f, c)
                    : QStringLiteral("CHECK %1").arg(c);
}

bool run(Database &db, const QString &sql, QString *error) { return db.exec(sql, {}, error); }

bool runAll(Database &db, const QStringList &statements, QString *error)
{
    for (const QString &s : statements)
        if (!run(db, s, error))
            return false;
    return true;
}

// Index names must be unique across a SQLite file; the physical name is the
// table name, an underscore and the logical name.
QString physicalIndexName(const QString &table, const QString &logical)
{
    return table + QLatin1Char('_') + logical;
}

// The type of a column from its declaration. The program's own kinds
// (yes/no, dates and times, memos) are recognised by name first; every other
// declaration follows SQLite's rules of type affinity, so any spelling SQLite
// accepts ("NVARCHAR(40)", "TEXT(40)", "CHARACTER(7)", "BIGINT", none at all)
// gets the kind the engine itself gives it.
FieldInfo fieldFromDeclaration(const QString &name, const QString &declared, bool notNull, bool pk)
{
    FieldInfo f;
    f.name = name;
    f.required = notNull;
    const QString d = declared.simplified().toUpper();
    static const QRegularExpression word(QStringLiteral("^([A-Z_ ]*[A-Z_])"));
    const QString base = word.match(d).captured(1).simplified();
    static const QRegularExpression sizeSuffix(QStringLiteral("\\(\\s*(\\d+)"));
    const auto sizeMatch = sizeSuffix.match(d);
    const int declaredSize = sizeMatch.hasMatch() ? sizeMatch.captured(1).toInt() : 0;

    if (base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL")
        || base == QLatin1String("BIT") || base == QLatin1String("YESNO")) {
        f.type = FieldType::Boolean;
    } else if (base == QLatin1String("DATETIME") || base == QLatin1String("DATE")
        || base == QLatin1String("TIME") || base == QLatin1String("TIMESTAMP")) {
        f.type = FieldType::DateTime;
    } else if (base == QLatin1String("MEMO") || base == QLatin1String("LONGTEXT")
        || base == QLatin1String("NOTE") || base == QLatin1String("CLOB")) {
        f.type = FieldType::Memo;
    } else if (base == QLatin1String("LONG") || base == QLatin1String("COUNTER")) {
        f.type = FieldType::Long;
    } else if (d.contains(QLatin1String("INT"))) {
        f.type = (base == QLatin1String("SMALLINT") || base == QLatin1String("TINYINT"))
            ? FieldType::Integer
            : FieldType::Long;
    } else if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB"))
        || d.contains(QLatin1String("TEXT"))) {
        f.type = FieldType::Text;
        f.size = declaredSize > 0 ? declaredSize : 255;
    } else if (d.isEmpty() || d.contains(QLatin1String("BLOB"))) {
        // No affinity: the engine keeps what it is given; shown and stored as text.
        f.type = FieldType::Memo;
    } else {
        // REAL affinity ("DOUBLE", "FLOAT") and NUMERIC ("DECIMAL(10,2)", "MONEY", ...).
        f.type = FieldType::Double;
    }
    f.autoIncrement = pk && f.type == FieldType::Long;
    return f;
}

} // namespace

namespace {

// The server ledger's layout: the same tables, fields, sizes, required flags,
// indexes and relation as a file, in the server's own types. Codes compare
// without regard to letter case by their collation, in the unique index and
// in the relation alike; every other text compares as the file compares it,
// byte by byte.
const QString kServerCollation = CodeIndex::serverCollationSql();

// The movement list's order (customer code as the server sorts codes, then
// date, start time and row), so its first rows come without sorting the whole
// table first.
const QString kServerListIndex
    = QStringLiteral("CREATE INDEX IF NOT EXISTS \"History_ElencoMovimenti\" ON History ("
                     "(lower(CAST(RifCliente AS TEXT) COLLATE \"und-x-icu\") COLLATE \"C\"), Data, "
                     "Dalle NULLS FIRST, Indice)");

// The same order in a file, whose code field compares as NOCASE by itself
// (Indice, the row's own key, ends every index of a file anyway). The tokens
// ride along: a customer's statement counts and sums its rows, and finds the
// balance before its first date, from the index alone.
const QStringList kFileListColumns
    = { QStringLiteral("RifCliente"), QStringLiteral("Data"), QStringLiteral("Dalle"),
          QStringLiteral("Indice"), QStringLiteral("TokenPlus"), QStringLiteral("TokenMinus") };
const QString kFileListIndex
    = QStringLiteral("CREATE INDEX IF NOT EXISTS History_ElencoMovimenti ON History (%1)")
          .arg(kFileListColumns.join(QStringLiteral(", ")));

// One customer's movements on a server, in the statement's order, by the code
// as the code field compares it (the list index above compares a folded
// copy), with the tokens alongside: the balance before a date, the statement's
// count and totals and a search by code read the index alone, and the
// statement's first page reads its rows without sorting all of the customer's.
const QString kServerStatementIndexName = QStringLiteral("History_EstrattoConto");
const QString kServerStatementIndex
    = QStringLiteral("CREATE INDEX IF NOT EXISTS \"History_EstrattoConto\" ON History (RifCliente, "
                     "Data, Dalle NULLS FIRST, Indice) INCLUDE (TokenPlus, TokenMinus)");
// The reports compare dates as text (the same on both engines); without
// figures for that text the server takes any date range for a tiny part of
// the rows and sorts all of a customer's rows to show the first few.
// Statistics on an expression need PostgreSQL 14; an older server goes without.
// (The names inside the quoted statement are spelt as the server holds them.)
const QString kServerDateTextStatisticsName = QStringLiteral("History_DataComeTesto");
const QString kServerDateTextStatistics
    = QStringLiteral("DO $$BEGIN IF current_setting('server_version_num')::int >= 140000 THEN "
                     "EXECUTE 'CREATE STATISTICS IF NOT EXISTS \"History_DataComeTesto\" ON "
                     "(CAST(\"Data\" AS TEXT)) FROM \"History\"'; END IF; END$$");

bool createServerCustomers(Database &db, QString *error)
{
    return runAll(db,
        { kServerCollation, QStringLiteral("DROP TABLE IF EXISTS Customers"),
            QStringLiteral("CREATE TABLE Customers (\n"
                           "  Indice INTEGER GENERATED BY DEFAULT AS IDENTITY,\n"
                           "  RagioneSociale VARCHAR(40) COLLATE \"C\" NOT NULL"
                           " CHECK (length(RagioneSociale) >= 1),\n"
                           "  Codice VARCHAR(7) COLLATE %1 NOT NULL CHECK (length(Codice) >= 1),\n"
                           "  ClienteAttivo BOOLEAN,\n"
                           "  RiepilogoGettoni INTEGER,\n"
                           "  CONSTRAINT \"Customers_ChiavePrimaria\" PRIMARY KEY (Indice)\n)")
                .arg(CodeIndex::collation(SqlDialect::Postgres)),
            QStringLiteral(
                "CREATE UNIQUE INDEX \"Customers_ChiaveSuCodice\" ON Customers (Codice)") },
        error);
}

bool createServerHistory(Database &db, QString *error)
{
    return runAll(db,
        { QStringLiteral("DROP TABLE IF EXISTS History"),
            QStringLiteral("CREATE TABLE History (\n"
                           "  Indice INTEGER GENERATED BY DEFAULT AS IDENTITY,\n"
                           "  RifCliente VARCHAR(7) COLLATE %1 NOT NULL"
                           " CHECK (length(RifCliente) >= 1),\n"
                           "  Descrizione VARCHAR(255) COLLATE \"C\" NOT NULL"
                           " CHECK (length(Descrizione) >= 1),\n"
                           "  Data DATE NOT NULL,\n"
                           "  Dalle TIME(0),\n"
                           "  Alle TIME(0),\n"
                           "  TokenPlus INTEGER NOT NULL,\n"
                           "  TokenMinus INTEGER NOT NULL,\n"
                           "  Tipo VARCHAR(1) COLLATE \"C\",\n"
                           "  Autore VARCHAR(15) COLLATE \"C\",\n"
                           "  NumeroRapportino INTEGER,\n"
                           "  CONSTRAINT \"History_ChiavePrimaria\" PRIMARY KEY (Indice),\n"
                           "  CONSTRAINT \"Customers_History\" FOREIGN KEY (RifCliente)"
                           " REFERENCES Customers (Codice) ON UPDATE CASCADE ON DELETE RESTRICT\n)")
                .arg(CodeIndex::collation(SqlDialect::Postgres)),
            QStringLiteral("CREATE INDEX \"History_ChiaveSuRifCli\" ON History "
                           "(RifCliente, TokenPlus, TokenMinus)"),
            QStringLiteral(
                "CREATE INDEX \"History_NumeroRapportino  \" ON History (NumeroRapportino)"),
            kServerListIndex, kServerStatementIndex, kServerDateTextStatistics },
        error);
}

} // namespace

bool Schema::CreaCustomers(Database &db, QString *error)
{
    if (db.isServer())
        return createServerCustomers(db, error);
    return runAll(db,
        { QStringLiteral("DROP TABLE IF EXISTS Customers"),
            QStringLiteral("CREATE TABLE Customers (\n"
                           "  Indice INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                           "  RagioneSociale VARCHAR(40) NOT NULL"
                           " CHECK (typeof(RagioneSociale) = 'text' AND length(RagioneSociale) "
                           "BETWEEN 1 AND 40),\n"
                           "  Codice VARCHAR(7) NOT NULL COLLATE %1"
                           " CHECK (typeof(Codice) = 'text' AND length(Codice) BETWEEN 1 AND 7),\n"
                           "  ClienteAttivo BOOLEAN CHECK (ClienteAttivo IS NULL OR ClienteAttivo "
                           "IN (0, 1)),\n"
                           "  RiepilogoGettoni INTEGER ")
                    .arg(CodeIndex::collation(SqlDialect::Sqlite))
                + longCheck(QStringLiteral("RiepilogoGettoni"), true) + QStringLiteral("\n)"),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON Customers (Indice)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("Customers"), QStringLiteral("ChiavePrimaria")))),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON Customers (Codice)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("Customers"), QStringLiteral("ChiaveSuCodice")))) },
        error);
}

namespace {

// History's indexes on a file.
QStringList historyIndexes()
{
    return { QStringLiteral("CREATE UNIQUE INDEX %1 ON History (Indice)")
                 .arg(Database::quoted(physicalIndexName(
                     QStringLiteral("History"), QStringLiteral("ChiavePrimaria")))),
        // The token columns ride along in the customer index, so a customer's
        // balance is summed from the index alone, without reading the rows.
        QStringLiteral("CREATE INDEX %1 ON History (RifCliente, TokenPlus, TokenMinus)")
            .arg(Database::quoted(
                physicalIndexName(QStringLiteral("History"), QStringLiteral("ChiaveSuRifCli")))),
        QStringLiteral("CREATE INDEX %1 ON History (NumeroRapportino)")
            .arg(Database::quoted(physicalIndexName(
                QStringLiteral("History"), QStringLiteral("NumeroRapportino  ")))),
        kFileListIndex };
}

// History without its indexes on a file.
bool createHistoryTable(Database &db, QString *error)
{
    const QString dateCheck = QStringLiteral("CHECK (date(%1, '+0 days') IS %1)");
    const QString timeCheck = QStringLiteral("CHECK (%1 IS NULL OR time(%1, '+0 seconds') IS %1)");
    return runAll(db,
        { QStringLiteral("DROP TABLE IF EXISTS History"),
            QStringLiteral(
                "CREATE TABLE History (\n"
                "  Indice INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                "  RifCliente VARCHAR(7) NOT NULL COLLATE %1"
                " CHECK (typeof(RifCliente) = 'text' AND length(RifCliente) BETWEEN 1 AND 7),\n"
                "  Descrizione VARCHAR(255) NOT NULL"
                " CHECK (typeof(Descrizione) = 'text' AND length(Descrizione) BETWEEN 1 AND 255),\n"
                "  Data DATETIME NOT NULL ")
                    .arg(CodeIndex::collation(SqlDialect::Sqlite))
                + dateCheck.arg(QStringLiteral("Data")) + QStringLiteral(",\n  Dalle DATETIME ")
                + timeCheck.arg(QStringLiteral("Dalle")) + QStringLiteral(",\n  Alle DATETIME ")
                + timeCheck.arg(QStringLiteral("Alle"))
                + QStringLiteral(",\n  TokenPlus INTEGER NOT NULL ")
                + longCheck(QStringLiteral("TokenPlus"), false)
                + QStringLiteral(",\n  TokenMinus INTEGER NOT NULL ")
                + longCheck(QStringLiteral("TokenMinus"), false)
                + QStringLiteral(
                    ",\n  Tipo VARCHAR(1) CHECK (Tipo IS NULL OR length(Tipo) <= 1),\n"
                    "  Autore VARCHAR(15) CHECK (Autore IS NULL OR length(Autore) <= 15),\n"
                    "  NumeroRapportino INTEGER ")
                + longCheck(QStringLiteral("NumeroRapportino"), true)
                + QStringLiteral(
                    ",\n  CONSTRAINT Customers_History FOREIGN KEY (RifCliente)"
                    " REFERENCES Customers (Codice) ON UPDATE CASCADE ON DELETE RESTRICT\n)") },
        error);
}

} // namespace

bool Schema::CreaHistory(Database &db, QString *error)
{
    if (db.isServer())
        return createServerHistory(db, error);
    return createHistoryTable(db, error) && runAll(db, historyIndexes(), error);
}

bool Schema::CreaRelazione(Database &db, QString *error)
{
    if (db.isServer()) {
        Statement c = db.select(
            QStringLiteral("SELECT 1 FROM pg_constraint WHERE contype = 'f' AND confupdtype = 'c'"
                           " AND conrelid = to_regclass(current_schema() || '.\"History\"')"
                           " AND confrelid = to_regclass(current_schema() || '.\"Customers\"')"));
        if (c.next())
            return true;
        if (error)
            *error = c.ok() ? QStringLiteral("relation Customers_History missing") : c.error();
        return false;
    }
    Statement q = db.select(QStringLiteral("PRAGMA foreign_key_list(History)"));
    while (q.next()) {
        if (q.value(QStringLiteral("table")).toString() == QLatin1String("Customers")
            && q.value(QStringLiteral("from")).toString() == QLatin1String("RifCliente")
            && q.value(QStringLiteral("to")).toString() == QLatin1String("Codice")
            && q.value(QStringLiteral("on_update")).toString() == QLatin1String("CASCADE"))
            return true;
    }
    if (error)
        *error = QStringLiteral("relation Customers_History missing");
    return false;
}

WriteResult Schema::createDatabaseFile(const QString &path, const FillFunction &fill, FillMode mode)
{
    AtomicFile file(path);
    if (const WriteResult opened = file.open(AtomicFile::Filler::Engine); !opened)
        return opened;
    QString error;
    bool ok = false;
    {
        std::unique_ptr<Database> db = Database::createFile(file.temporaryPath(), &error);
        if (db) {
            // The new file must not depend on a journal beside it once moved.
            ok = db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"), {}, &error);
            const bool bulk = mode == FillMode::Bulk && fill;
            // The relation's switch holds only outside a transaction.
            if (ok && bulk)
                ok = db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"), {}, &error)
                    && db->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"), {}, &error);
            if (ok) {
                Transaction t(*db);
                ok = t.isActive() && CreaCustomers(*db, &error)
                    && (bulk ? createHistoryTable(*db, &error) : CreaHistory(*db, &error))
                    && CreaRelazione(*db, &error) && (!fill || fill(*db, &error))
                    && (!bulk
                        || (runAll(*db, historyIndexes(), &error)
                            && db->exec(QStringLiteral("PRAGMA ignore_check_constraints = OFF"), {},
                                &error)))
                    && t.commit();
            }
            if (ok && bulk)
                ok = db->exec(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &error);
            if (!ok && error.isEmpty())
                error = db->engine()->lastError();
        }
    }
    if (!ok)
        return WriteResult::failed(WriteResult::Problem::CannotWrite, file.targetPath(), error);
    return file.commit();
}

namespace {

// Whether the server's statement index is there and usable, and whether a
// desk is building it now.
struct IndexState {
    bool exists = false;
    bool valid = false;
    bool building = false;
};

IndexState serverIndexState(Database &db, const QString &name)
{
    IndexState state;
    Statement q = db.select(
        QStringLiteral("SELECT CAST(x.indisvalid AS INTEGER), CAST(EXISTS (SELECT 1 FROM "
                       "pg_stat_progress_create_index p WHERE p.index_relid = i.oid) AS INTEGER)"
                       " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
                       " JOIN pg_namespace n ON n.oid = i.relnamespace"
                       " WHERE n.nspname = current_schema() AND i.relname = ?"),
        { name });
    if (q.next()) {
        state.exists = true;
        state.valid = q.int64(0) != 0;
        state.building = q.int64(1) != 0;
    }
    return state;
}

// An older server ledger gets the statement's index without holding up the
// other desks (it is built alongside their writes; the desk opening the
// ledger waits for it once), and the figures on dates as text. One that
// cannot be made now (the server busy, a build left unfinished by a desk
// that went away) is made at a later start.
bool addServerStatementPaths(Database &db, QString *error)
{
    const IndexState index = serverIndexState(db, kServerStatementIndexName);
    const bool makeIndex = !index.exists || (!index.valid && !index.building);
    Statement stats = db.select(
        QStringLiteral("SELECT 1 FROM pg_statistic_ext s JOIN pg_namespace n ON n.oid = "
                       "s.stxnamespace WHERE n.nspname = current_schema() AND s.stxname = ?"),
        { kServerDateTextStatisticsName });
    const bool makeStatistics = stats.ok() && !stats.next();
    stats.finish();
    if (!makeIndex && !makeStatistics)
        return true; // the usual case: two looks at the catalogue
    LongWork longWork(db);
    bool ok = true;
    if (makeIndex) {
        ok = (!index.exists
                 || run(db,
                     QStringLiteral("DROP INDEX CONCURRENTLY IF EXISTS %1")
                         .arg(Database::quoted(kServerStatementIndexName)),
                     error))
            && run(db,
                QString(kServerStatementIndex)
                    .replace(QStringLiteral("CREATE INDEX"),
                        QStringLiteral("CREATE INDEX CONCURRENTLY")),
                error);
    }
    // Made now, the figures are gathered at once: the server's own gathering
    // waits for a tenth of the rows to change.
    if (makeStatistics)
        ok = run(db, kServerDateTextStatistics, error)
            && run(db, QStringLiteral("ANALYZE History"), error) && ok;
    return ok;
}

// A file's list index as an earlier version made it (code, date, start time)
// is made again with the tokens, in one transaction: the old one serves until
// the new one is there, and stays when the file is busy.
bool addFileListIndex(Database &db, QString *error)
{
    QStringList columns;
    Statement q = db.select(QStringLiteral(
        "SELECT name FROM pragma_index_info('History_ElencoMovimenti') ORDER BY seqno"));
    while (q.next())
        columns << q.value(0).toString();
    q.finish();
    if (columns == kFileListColumns)
        return true;
    if (columns.isEmpty())
        return run(db, kFileListIndex, error);
    Transaction transaction(db);
    return transaction.isActive()
        && run(db, QStringLiteral("DROP INDEX History_ElencoMovimenti"), error)
        && run(db, kFileListIndex, error) && transaction.commit();
}

} // namespace

bool Schema::addListIndexes(Database &db, QString *error)
{
    if (db.isReadOnly())
        return true;
    if (!db.isServer())
        return addFileListIndex(db, error);
    return run(db, kServerListIndex, error) && addServerStatementPaths(db, error);
}

bool Schema::createServerLedger(Database &db, QString *error)
{
    Transaction t(db);
    const bool ok = t.isActive() && run(db, QStringLiteral("DROP TABLE IF EXISTS History"), error)
        && CreaCustomers(db, error) && CreaHistory(db, error) && CreaRelazione(db, error)
        && t.commit();
    if (!ok && error && error->isEmpty())
        *error = db.lastError();
    return ok;
}

QStringList Schema::tableNames(Database &db)
{
    QStringList names;
    if (db.isServer()) {
        // The server's own schemas (pg_catalog, information_schema) are left out.
        Statement q = db.select(QStringLiteral(
            "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
            " WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.oid"));
        while (q.next())
            names << q.string(0);
        return names;
    }
    Statement q = db.select(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY rowid"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool Schema::hasTableExactly(Database &db, const QString &table)
{
    return tableNames(db).contains(table, Qt::CaseSensitive);
}

QList<FieldInfo> Schema::fields(Database &db, const QString &table)
{
    QList<FieldInfo> out;
    if (db.isServer()) {
        Statement q = db.select(
            QStringLiteral(
                "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull,"
                " a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE "
                "'nextval(%'"
                " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
                " JOIN pg_namespace n ON n.oid = c.relnamespace"
                " LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
                " WHERE n.nspname = current_schema() AND c.relname = ? AND a.attnum > 0"
                " AND NOT a.attisdropped ORDER BY a.attnum"),
            { table });
        while (q.next()) {
            // The server's names for its types, in the words the file's
            // declarations use: "text" has no size, it is a memo.
            QString type = q.string(1);
            if (type == QLatin1String("text"))
                type = QStringLiteral("MEMO");
            else if (type.startsWith(QLatin1String("timestamp"))
                || type.startsWith(QLatin1String("time")))
                type = QStringLiteral("DATETIME");
            // A number the server gives by itself is not one the user must give.
            const bool generated = q.int64(3) != 0;
            out << fieldFromDeclaration(
                q.string(0), type, q.int64(2) != 0 && !generated, generated);
        }
        return out;
    }
    Statement q = db.select(
        QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"), { table });
    while (q.next())
        out << fieldFromDeclaration(q.value(0).toString(), q.value(1).toString(),
            q.value(2).toInt() != 0, q.value(3).toInt() != 0);
    return out;
}

FieldInfo Schema::field(Database &db, const QString &table, const QString &fieldName)
{
    for (const FieldInfo &f : fields(db, table))
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

bool Schema::hasFieldExactly(Database &db, const QString &table, const QString &fieldName)
{
    for (const FieldInfo &f : fields(db, table))
        if (f.name == fieldName)
            return true;
    return false;
}

QList<IndexInfo> Schema::indexes(Database &db, const QString &table)
{
    QList<IndexInfo> out;
    QString pkField;
    for (const FieldInfo &f : fields(db, table))
        if (f.autoIncrement)
            pkField = f.name;
    const QString prefix = table + QLatin1Char('_');
    if (db.isServer()) {
        Statement q = db.select(
            QStringLiteral("SELECT i.relname, x.indisunique, x.indisprimary,"
                           " (SELECT string_agg(a.attname, ',' ORDER BY k.ord)"
                           "  FROM unnest(x.indkey::int2[]) WITH ORDINALITY AS k(num, ord)"
                           "  JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.num)"
                           " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
                           " JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = "
                           "t.relnamespace"
                           " WHERE n.nspname = current_schema() AND t.relname = ?"
                           // the server's own access paths of the lists
                           " AND i.relname NOT IN ('History_ElencoMovimenti', "
                           "'History_EstrattoConto') ORDER BY i.oid"),
            { table });
        while (q.next()) {
            IndexInfo info;
            const QString physical = q.string(0);
            info.name = physical.startsWith(prefix) ? physical.mid(prefix.size()) : physical;
            info.unique = q.int64(1) != 0;
            info.primary = q.int64(2) != 0;
            info.fields = q.string(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            out << info;
        }
        return out;
    }
    Statement q = db.select(
        QStringLiteral("SELECT il.name, il.\"unique\" FROM pragma_index_list(?) AS il "
                       "JOIN sqlite_master AS m ON m.type = 'index' AND m.name = il.name"
                       " WHERE il.name <> 'History_ElencoMovimenti' ORDER BY m.rowid"),
        { table });
    while (q.next()) {
        IndexInfo info;
        const QString physical = q.value(0).toString();
        info.name = physical.startsWith(prefix) ? physical.mid(prefix.size()) : physical;
        info.unique = q.value(1).toInt() != 0;
        Statement cols = db.select(
            QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), { physical });
        while (cols.next())
            info.fields << cols.value(0).toString();
        info.primary = info.unique && info.fields == QStringList { pkField } && !pkField.isEmpty();
        out << info;
    }
    return out;
}

bool Schema::AggiornaCustomers(Database &db, const QString &table, QString *error)
{
    Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = QStringLiteral("cannot start a transaction");
        return false;
    }
    const QString t = Database::quoted(table);
    if (db.isServer()) {
        const bool ok = runAll(db,
            { QStringLiteral("ALTER TABLE %1 ADD COLUMN ClienteAttivo BOOLEAN").arg(t),
                QStringLiteral("ALTER TABLE %1 DROP COLUMN Tipo").arg(t),
                QStringLiteral("ALTER TABLE %1 ADD COLUMN RiepilogoGettoni INTEGER").arg(t) },
            error);
        return ok && transaction.commit();
    }
    const bool ok = runAll(db,
        { QStringLiteral("ALTER TABLE %1 ADD COLUMN ClienteAttivo BOOLEAN "
                         "CHECK (ClienteAttivo IS NULL OR ClienteAttivo IN (0, 1))")
                .arg(t),
            QStringLiteral("ALTER TABLE %1 DROP COLUMN Tipo").arg(t),
            QStringLiteral("ALTER TABLE %1 ADD COLUMN RiepilogoGettoni INTEGER ").arg(t)
                + longCheck(QStringLiteral("RiepilogoGettoni"), true) },
        error);
    return ok && transaction.commit();
}

bool Schema::followWrittenKeys(Database &db, QString *error)
{
    if (!db.isServer())
        return true;
    for (const char *name : { "Customers", "History" }) {
        const QString table = QString::fromLatin1(name);
        const QString counter
            = QStringLiteral("pg_get_serial_sequence('\"%1\"', 'Indice')::regclass").arg(table);
        const QString behind
            = QStringLiteral("SELECT max(Indice) > coalesce(pg_sequence_last_value(%1), 0) FROM %2")
                  .arg(counter, table);
        Statement check = db.select(behind);
        if (!check.next() || check.int64(0) == 0)
            continue; // the usual case: nothing to lock
        // Inserts wait meanwhile, so the highest Indice read is final and the
        // counter only ever moves forward.
        Transaction transaction(db);
        if (!transaction.isActive()
            || !db.exec(
                QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table), {}, error)
            || !db.exec(
                QStringLiteral("SELECT setval(%1, m) FROM (SELECT max(Indice) AS m FROM %2) "
                               "AS t WHERE m > coalesce(pg_sequence_last_value(%1), 0)")
                    .arg(counter, table),
                {}, error)
            || !transaction.commit())
            return false;
    }
    return true;
}

bool Schema::isCodeField(QString column)
{
    column = column.section(QLatin1Char('.'), -1).remove(QLatin1Char('"'));
    return column.compare(QLatin1String("RifCliente"), Qt::CaseInsensitive) == 0
        || column.compare(QLatin1String("Codice"), Qt::CaseInsensitive) == 0;
}
