#include "data/ReportQuery.h"

#include "data/Database.h"

#include <QSqlQuery>

namespace ReportQuery {

Found customerName(Database &db, const QString &code, QString *name)
{
    bool ok = false;
    QSqlQuery q = db.select(
        QStringLiteral("SELECT RagioneSociale FROM Customers WHERE Codice = ?"), { code }, &ok);
    if (!ok)
        return Found::Failed;
    if (!q.next())
        return Found::No;
    if (name)
        *name = q.value(0).toString();
    return Found::Yes;
}

} // namespace ReportQuery
