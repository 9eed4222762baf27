// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-field lookup by key the windows use to show a code in words.

#include <QString>

class Database;

// Looks up `resultField` of the row of `table` whose `keyField` equals `value`.
// Empty text when nothing matches, when the key field's type is neither text nor
// a number, or when there is no database. The value is always a bound
// parameter, so a code holding quotes is simply looked up.
// *ok (when given) is false when the engine refuses the statement.
QString DecodificaCodice(Database *db, const QString &table, const QString &keyField,
    const QString &resultField, const QString &value, bool *ok = nullptr);
