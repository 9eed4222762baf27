// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/DecodificaCodice.h"

#include "data/Database.h"
#include "data/Schema.h"

QString DecodificaCodice(Database *db, const QString &table, const QString &keyField,
    const QString &resultField, const QString &value, bool *ok)
{
    if (ok)
        *ok = true;
    if (!db)
        return {};
    // The key field's declared type decides how value is bound.
    const FieldInfo key = Schema::field(*db, table, keyField);
    QVariant bound;
    switch (key.type) {
    case FieldType::Text:
        bound = value;
        break;
    case FieldType::Integer:
    case FieldType::Long:
    // Numbers are bound as double, so the text "12" matches a stored 12. Text that is no number
    // sets *ok to false. A key of any other type, handled below, returns empty text with *ok still
    // true.
    case FieldType::Double: {
        bool number = false;
        const double d = value.trimmed().toDouble(&number);
        if (!number) {
            if (ok)
                *ok = false;
            return {};
        }
        bound = d;
        break;
    }
    default:
        return {};
    }
    bool good = false;
    Statement q = db->select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                                 .arg(Database::quoted(resultField), Database::quoted(table),
                                     Database::quoted(keyField)),
        { bound }, &good);
    if (!good) {
        if (ok)
            *ok = false;
        return {};
    }
    // Only the first matching row is read. No match gives empty text with *ok true.
    return q.next() ? q.value(0).toString() : QString();
}
