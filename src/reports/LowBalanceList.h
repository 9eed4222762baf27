// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printed list of the customers at or below the ledger's warning level:
// every balance refreshed as the customer list does it, then the list of
// LowBalance.rpt (LowBalance_en.rpt in English) in the preview window.

#include <QString>

class AppContext;
class QWidget;
struct BalanceLevels;

namespace LowBalanceList {

QString reportFile(qint16 language);
// The selection: a balance at or below the warning level.
QString formula(const BalanceLevels &levels);
// Refreshes the balances and shows the list; false when it could not run
// (the caller's message then follows, *error holds the reason). A refresh the
// server refused (see BalanceRefresh::refusalMessage) is said here, and true
// returned.
bool run(AppContext &ctx, QWidget *parent, int destination = 0, QString *error = nullptr);

} // namespace LowBalanceList
