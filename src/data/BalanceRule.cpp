// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/BalanceRule.h"

namespace BalanceRule {

QString overRowsSql(const QString &plus, const QString &minus)
{
    return QStringLiteral("coalesce(sum(%1), 0) - coalesce(sum(%2), 0)").arg(plus, minus);
}

QString ofMovementSql() { return QStringLiteral("TokenPlus - TokenMinus"); }

QString ofCustomerSql(const QString &condition)
{
    // The code is compared in the code field's own collation: the ledger's
    // one rule for the same code (CodeIndex).
    QString sql = QStringLiteral("SELECT ") + overRowsSql()
        + QStringLiteral(" FROM History WHERE RifCliente = ?");
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    return sql;
}

} // namespace BalanceRule
