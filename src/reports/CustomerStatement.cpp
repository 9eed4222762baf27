// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/CustomerStatement.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/ReportQuery.h"
#include "data/StatementQueries.h"

namespace {

// The date goes into the formula as plain numbers with no zero padding. Day 5 of month 3 of year
// 2024 gives date(2024,3,5).
QString dateTerm(const QDate &d)
{
    return QStringLiteral("date(%1,%2,%3)").arg(d.year()).arg(d.month()).arg(d.day());
}

} // namespace

QString CustomerStatement::formula(const QString &code, const QDate &from, const QDate &to)
{
    QString quoted = code;
    // Each single quote is doubled so the code stays one formula literal. The code ab'c is written
    // as 'ab''c'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("{History.RifCliente} = '%1' AND {History.Data} in %2 to %3")
        .arg(quoted, dateTerm(from), dateTerm(to));
}

CustomerStatement::Prepared CustomerStatement::prepare(
    AppContext &ctx, const QString &code, const QDate &from, const QDate &to, int destination)
{
    Prepared p;
    // A period of one day (from equal to to) is accepted. A missing or reversed date is refused
    // before the database is opened.
    if (!from.isValid() || !to.isValid() || to < from) {
        p.result = Prepared::Result::BadPeriod;
        return p;
    }
    std::unique_ptr<Database> db = Database::open(ctx.NomeDatabase(), &p.error);
    // Open has already put its reason in p.error, and result keeps its default, CannotRead.
    if (!db)
        return p;
    QString name;
    // A code that is not found (UnknownCode) is kept apart from a failed read, which keeps
    // CannotRead and carries the engine's text.
    switch (ReportQueries::customerName(*db, code, &name)) {
    case ReportQueries::Found::Yes:
        break;
    case ReportQueries::Found::No:
        p.result = Prepared::Result::UnknownCode;
        return p;
    case ReportQueries::Found::Failed:
        p.error = db->lastError();
        return p;
    }
    const std::optional<qint64> opening = StatementQueries::balanceBefore(*db, code, from);
    // An empty optional means the read of the earlier movements failed.
    if (!opening) {
        p.error = db->lastError();
        return p;
    }
    p.result = Prepared::Result::Ready;
    p.request.reportFile = ctx.LinguaCorrente() == 1000 ? QStringLiteral("Statement_en.rpt")
                                                        : QStringLiteral("Statement.rpt");
    p.request.windowTitle = ctx.Testo(551);
    // A file of it is proposed under the window's own words, in its language.
    p.request.fileName = ctx.Testo(551) + QLatin1Char(' ') + code.trimmed();
    p.request.destination = destination;
    p.request.selectionFormula = formula(code, from, to);
    p.options.openingBalance = *opening;
    // The placeholders are filled in order: name, code, first day, last day, then the carried
    // balance in the regional number format.
    p.options.subtitle = ctx.Testo(559).arg(name, code, shortDateText(from, ctx.regional()),
        shortDateText(to, ctx.regional()), ctx.regional().toString(*opening));
    return p;
}
