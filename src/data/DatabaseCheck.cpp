#include "data/DatabaseCheck.h"

#include "data/Database.h"
#include "data/Schema.h"

DatabaseCheck DatabaseCheck::run(const QString &path)
{
    DatabaseCheck check;
    std::unique_ptr<Database> db = Database::open(path, &check.error);
    if (!db) {
        check.result = Result::OpenFailed;
        return check;
    }
    if (!Schema::hasTableExactly(*db, QStringLiteral("Customers"))) {
        check.result = Result::NoCustomers;
        return check;
    }
    if (Schema::hasFieldExactly(*db, QStringLiteral("Customers"), QStringLiteral("Tipo"))) {
        check.result = Schema::AggiornaCustomers(*db, QStringLiteral("Customers"), &check.error)
                           ? Result::Upgraded
                           : Result::UpgradeFailed;
        return check;
    }
    check.result = Result::Ready;
    return check;
}

QString NomeConEstensioneMdb(const QString &name)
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
