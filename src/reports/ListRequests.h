// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two list windows hand the report engine: the definition file for
// the chosen option and language, and the selection formula built from the
// boxes as they stand.

#include <QDate>
#include <QString>

namespace ListRequests {

// Customer list. `option` 1 all customers, 2 active only, 3 inactive only.
QString customerFile(int option, qint16 language);
// The limit is appended as typed (trimmed): the formula parser judges it.
QString customerFormula(int option, bool limitTicked, const QString &limitText);

// Movement list, all customers or one.
QString movementFile(bool oneCustomer, qint16 language);
// The code is trimmed and carried as a formula text (quotes doubled), so a
// code holding an apostrophe selects that customer like any other.
QString movementFormula(const QDate &from, const QDate &to, bool oneCustomer, const QString &code);

} // namespace ListRequests
