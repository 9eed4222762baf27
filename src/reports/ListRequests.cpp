// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ListRequests.h"

QString ListRequests::customerFile(int option, qint16 language)
{
    // An option outside 1 to 3 falls back to 1, so option 7 gives Cli1.rpt. Option 2 in English
    // (1000) gives Cli2_en.rpt.
    const int n = option >= 1 && option <= 3 ? option : 1;
    return QStringLiteral("Cli%1%2.rpt")
        .arg(n)
        .arg(language == 1000 ? QStringLiteral("_en") : QString());
}

QString ListRequests::customerFormula(int option, bool limitTicked, const QString &limitText)
{
    QString formula;
    // Option 1 leaves the formula empty, which selects every customer.
    if (option == 2)
        formula = QStringLiteral("{Customers.ClienteAttivo}=true ");
    else if (option == 3)
        formula = QStringLiteral("{Customers.ClienteAttivo}=false ");
    if (limitTicked) {
        // AND is put in only when a status part exists. With option 1 and limit " 50 ", the
        // formula is "{Customers.RiepilogoGettoni}<= 50".
        if (!formula.trimmed().isEmpty())
            formula += QStringLiteral(" AND ");
        formula += QStringLiteral("{Customers.RiepilogoGettoni}<= ") + limitText.trimmed();
    }
    return formula;
}

QString ListRequests::movementFile(bool oneCustomer, qint16 language)
{
    if (language == 1000)
        return oneCustomer ? QStringLiteral("mov_en1.rpt") : QStringLiteral("mov_en.rpt");
    return oneCustomer ? QStringLiteral("mov1.rpt") : QStringLiteral("mov.rpt");
}

QString ListRequests::movementFormula(
    const QDate &from, const QDate &to, bool oneCustomer, const QString &code)
{
    auto date = [](const QDate &d) {
        // The year is padded to four digits, so year 999 reads as 0999.
        return QStringLiteral("date(%1,%2,%3)")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month())
            .arg(d.day());
    };
    QString formula
        = QStringLiteral("{History.data} in ") + date(from) + QStringLiteral(" to ") + date(to);
    // The code is trimmed and its quotes doubled before it is wrapped in single quotes.
    if (oneCustomer)
        formula += QStringLiteral(" AND {History.RifCliente}='")
            + code.trimmed().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return formula;
}
