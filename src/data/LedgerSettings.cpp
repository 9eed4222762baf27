#include "data/LedgerSettings.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <limits>

namespace {

const QString kWarning = QStringLiteral("BalanceWarning");
const QString kStop = QStringLiteral("BalanceStop");

QString table() { return Database::quoted(QLatin1String(LedgerSettings::kTable)); }

} // namespace

BalanceLevels LedgerSettings::balanceLevels(Database &db)
{
    BalanceLevels levels;
    if (!Schema::hasTableExactly(db, QLatin1String(kTable)))
        return levels;
    Statement q
        = db.select(QStringLiteral("SELECT Name, Value FROM %1 WHERE Name IN (?, ?)").arg(table()),
            { kWarning, kStop });
    while (q.next()) {
        const QVariant v = q.value(1);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            continue; // a value some other tool wrote: the default stands
        if (q.value(0).toString() == kWarning)
            levels.warning = qint32(n);
        else
            levels.stop = qint32(n);
    }
    return levels;
}

BalanceLevels LedgerSettings::balanceLevels(const QString &databasePath)
{
    std::unique_ptr<Database> db = Database::open(databasePath);
    return db ? balanceLevels(*db) : BalanceLevels {};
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
    const QString upsert = QStringLiteral("INSERT INTO %1 (Name, Value) VALUES (?, ?) "
                                          "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value")
                               .arg(table());
    return db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                  "Name VARCHAR(40) NOT NULL PRIMARY KEY, Value INTEGER)")
                       .arg(table()),
               {}, error)
        && db.exec(upsert, { kWarning, levels.warning }, error)
        && db.exec(upsert, { kStop, levels.stop }, error);
}
