#include "data/Schema.h"

#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <filesystem>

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

bool Schema::CreaCustomers(Database &db, QString *error)
{
    return runAll(db,
        { QStringLiteral("DROP TABLE IF EXISTS Customers"),
            QStringLiteral("CREATE TABLE Customers (\n"
                           "  Indice INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                           "  RagioneSociale VARCHAR(40) NOT NULL"
                           " CHECK (typeof(RagioneSociale) = 'text' AND length(RagioneSociale) "
                           "BETWEEN 1 AND 40),\n"
                           "  Codice VARCHAR(7) NOT NULL COLLATE NOCASE"
                           " CHECK (typeof(Codice) = 'text' AND length(Codice) BETWEEN 1 AND 7),\n"
                           "  ClienteAttivo BOOLEAN CHECK (ClienteAttivo IS NULL OR ClienteAttivo "
                           "IN (0, 1)),\n"
                           "  RiepilogoGettoni INTEGER ")
                + longCheck(QStringLiteral("RiepilogoGettoni"), true) + QStringLiteral("\n)"),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON Customers (Indice)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("Customers"), QStringLiteral("ChiavePrimaria")))),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON Customers (Codice)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("Customers"), QStringLiteral("ChiaveSuCodice")))) },
        error);
}

bool Schema::CreaHistory(Database &db, QString *error)
{
    const QString dateCheck = QStringLiteral("CHECK (date(%1, '+0 days') IS %1)");
    const QString timeCheck = QStringLiteral("CHECK (%1 IS NULL OR time(%1, '+0 seconds') IS %1)");
    return runAll(db,
        { QStringLiteral("DROP TABLE IF EXISTS History"),
            QStringLiteral(
                "CREATE TABLE History (\n"
                "  Indice INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                "  RifCliente VARCHAR(7) NOT NULL COLLATE NOCASE"
                " CHECK (typeof(RifCliente) = 'text' AND length(RifCliente) BETWEEN 1 AND 7),\n"
                "  Descrizione VARCHAR(255) NOT NULL"
                " CHECK (typeof(Descrizione) = 'text' AND length(Descrizione) BETWEEN 1 AND 255),\n"
                "  Data DATETIME NOT NULL ")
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
                    " REFERENCES Customers (Codice) ON UPDATE CASCADE ON DELETE RESTRICT\n)"),
            QStringLiteral("CREATE UNIQUE INDEX %1 ON History (Indice)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("History"), QStringLiteral("ChiavePrimaria")))),
            // The token columns ride along in the customer index, so a customer's
            // balance is summed from the index alone, without reading the rows.
            QStringLiteral("CREATE INDEX %1 ON History (RifCliente, TokenPlus, TokenMinus)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("History"), QStringLiteral("ChiaveSuRifCli")))),
            QStringLiteral("CREATE INDEX %1 ON History (NumeroRapportino)")
                .arg(Database::quoted(physicalIndexName(
                    QStringLiteral("History"), QStringLiteral("NumeroRapportino  ")))) },
        error);
}

bool Schema::CreaRelazione(Database &db, QString *error)
{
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

namespace {

// The files SQLite keeps beside a database while it is written to.
const QStringList kCompanionSuffixes
    = { QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") };

void removeCompanions(const QString &database)
{
    for (const QString &suffix : kCompanionSuffixes)
        QFile::remove(database + suffix);
}

// Temporary files left by a creation that was interrupted (".NAME.mdb.*.part").
void removeInterruptedCreations(const QFileInfo &target)
{
    const QDir dir = target.absoluteDir();
    const QString prefix = QLatin1Char('.') + target.fileName() + QLatin1Char('.');
    static const QRegularExpression partName(QStringLiteral("^[0-9a-f]{8}\\.part$"));
    const QStringList found = dir.entryList(
        { prefix + QStringLiteral("*") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : found) {
        QString rest = name.mid(prefix.size());
        for (const QString &suffix : kCompanionSuffixes)
            if (rest.endsWith(suffix))
                rest.chop(suffix.size());
        if (partName.match(rest).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

bool Schema::createDatabaseFile(const QString &path, QString *error, const FillFunction &fill)
{
    const QFileInfo target(path);
    removeInterruptedCreations(target);
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QStringLiteral(".%1.part")
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    bool ok = false;
    {
        std::unique_ptr<Database> db = Database::createFile(temp, error);
        if (db) {
            // The new file must not depend on a journal beside it once moved.
            ok = db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"), {}, error);
            if (ok) {
                Transaction t(*db);
                ok = t.isActive() && CreaCustomers(*db, error) && CreaHistory(*db, error)
                    && CreaRelazione(*db, error) && (!fill || fill(*db, error)) && t.commit();
            }
            if (!ok && error && error->isEmpty())
                *error = db->engine()->lastError();
        }
    }
    if (ok) {
        // A journal or log left beside the target by a crash belongs to the
        // file being replaced; the engine would roll it into the new one.
        Database::letGo(path);
        removeCompanions(path);
        std::error_code ec;
        std::filesystem::rename(
            QFile::encodeName(temp).toStdString(), QFile::encodeName(path).toStdString(), ec);
        if (ec) {
            ok = false;
            if (error)
                *error = QString::fromStdString(ec.message());
        }
    }
    if (!ok) {
        QFile::remove(temp);
        removeCompanions(temp);
    }
    return ok;
}

QStringList Schema::tableNames(Database &db)
{
    QStringList names;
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
    Statement q = db.select(
        QStringLiteral(
            "SELECT il.name, il.\"unique\" FROM pragma_index_list(?) AS il "
            "JOIN sqlite_master AS m ON m.type = 'index' AND m.name = il.name ORDER BY m.rowid"),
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
