#include "reports/BalanceRefresh.h"

#include "data/CustomerTotals.h"
#include "data/Database.h"

BalanceRefresh::Outcome BalanceRefresh::run(
    const QString &databasePath, QString *detail, const ProgressStep &progress)
{
    QString why;
    std::unique_ptr<Database> db = Database::open(databasePath, &why);
    if (!db) {
        if (detail)
            *detail = why;
        return Outcome::CannotOpen;
    }
    switch (
        CustomerTotals::write(*db, CustomerTotals::What::Balance, std::nullopt, detail, progress)) {
    case CustomerTotals::Outcome::Written:
        return Outcome::Done;
    case CustomerTotals::Outcome::CannotRead:
        return Outcome::CannotRead;
    case CustomerTotals::Outcome::NoCustomers:
        return Outcome::NoCustomers;
    case CustomerTotals::Outcome::Cancelled:
        return Outcome::Cancelled;
    case CustomerTotals::Outcome::Failed:
        break;
    }
    return Outcome::UpdateFailed;
}
