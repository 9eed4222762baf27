// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LedgerSettings.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <limits>
#include <optional>

namespace {

const QString kWarning = QStringLiteral("BalanceWarning");
const QString kStop = QStringLiteral("BalanceStop");

// The settings table as it stands in the ledger, whatever the letter case
// another tool gave its name; empty when there is none.
QString settingsTable(Database &db)
{
    const QString ours = QLatin1String(LedgerSettings::kTable);
    if (Schema::hasTableExactly(db, ours))
        return ours;
    for (const QString &t : Schema::tableNames(db))
        if (t.compare(ours, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

} // namespace

LedgerSettings::LevelsReading LedgerSettings::readBalanceLevels(Database &db)
{
    LevelsReading r;
    // The table and its names as another tool may have spelt them.
    const QString name = settingsTable(db);
    if (name.isEmpty())
        return r;
    Statement q = db.select(QStringLiteral("SELECT Name, Value FROM %1 WHERE lower(Name) IN (?, ?)")
                                .arg(Database::quoted(name)),
        { kWarning.toLower(), kStop.toLower() });
    std::optional<qint32> warning, stop;
    while (q.next()) {
        const QVariant v = q.value(1);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            continue; // a value some other tool wrote: the default stands
        std::optional<qint32> &level
            = q.value(0).toString().compare(kWarning, Qt::CaseInsensitive) == 0 ? warning : stop;
        if (level && *level != qint32(n))
            r.contradictory = true;
        level = qint32(n);
    }
    r.stored.warning = warning.value_or(BalanceLevels::kDefaultWarning);
    r.stored.stop = stop.value_or(BalanceLevels::kDefaultStop);
    if (r.stored.stop > r.stored.warning)
        r.contradictory = true;
    if (!r.contradictory)
        r.levels = r.stored;
    return r;
}

LedgerSettings::LevelsReading LedgerSettings::readBalanceLevels(const QString &databasePath)
{
    std::unique_ptr<Database> db = Database::open(databasePath);
    return db ? readBalanceLevels(*db) : LevelsReading {};
}

BalanceLevels LedgerSettings::balanceLevels(Database &db) { return readBalanceLevels(db).levels; }

BalanceLevels LedgerSettings::balanceLevels(const QString &databasePath)
{
    return readBalanceLevels(databasePath).levels;
}

bool LedgerSettings::setBalanceLevels(Database &db, const BalanceLevels &levels, QString *error)
{
    Transaction t(db);
    if (!t.isActive()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    return writeBalanceLevels(db, levels, error) && t.commit();
}

bool LedgerSettings::writeBalanceLevels(Database &db, const BalanceLevels &levels, QString *error)
{
    const QString found = settingsTable(db);
    const QString table = Database::quoted(found.isEmpty() ? QLatin1String(kTable) : found);
    // Every row of a level goes, however another tool spelt its name or
    // however often it stored it, and one row takes its place.
    const QString drop = QStringLiteral("DELETE FROM %1 WHERE lower(Name) IN (?, ?)").arg(table);
    const QString insert = QStringLiteral("INSERT INTO %1 (Name, Value) VALUES (?, ?)").arg(table);
    return db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                  "Name VARCHAR(40) NOT NULL PRIMARY KEY, Value INTEGER)")
                       .arg(table),
               {}, error)
        && db.exec(drop, { kWarning.toLower(), kStop.toLower() }, error)
        && db.exec(insert, { kWarning, levels.warning }, error)
        && db.exec(insert, { kStop, levels.stop }, error);
}
