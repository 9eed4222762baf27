// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A statement of one customer for a period, through the report layer: the
// movements of the period (Statement.rpt, Statement_en.rpt in English) with a
// running balance that starts from the balance carried from before the
// period, the customer's name, code and period in the subtitle, and the
// closing balance in the summary.

#include "reports/ReportRun.h"

#include <QDate>
#include <QString>

class AppContext;

namespace CustomerStatement {

struct Prepared {
    enum class Result { Ready, UnknownCode, BadPeriod, CannotRead };
    Result result = Result::CannotRead;
    QString error;
    ReportRequest request;
    ReportOptions options;
};

// Everything a run needs, read from NomeDatabase.
Prepared prepare(
    AppContext &ctx, const QString &code, const QDate &from, const QDate &to, int destination);

// The selection of the period's movements of `code`.
QString formula(const QString &code, const QDate &from, const QDate &to);

} // namespace CustomerStatement
