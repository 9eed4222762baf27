// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SearchStatement.h"

#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/TextMatch.h"

namespace {

// Builds one condition and appends its values to `binds` in the order of its "?" marks;
// BuildSearch joins the terms in that same order, so each bound value lines up with its mark.
bool term(const SearchKey &key, const QLocale &regional, SqlDialect dialect, QString *sql,
    QVariantList &binds)
{
    const QString f = Database::quoted(key.field.name);
    switch (key.field.type) {
    case FieldType::Text:
        *sql = TextMatch::condition(f, key.text, binds, dialect);
        return true;
    case FieldType::Memo:
        *sql = f + QStringLiteral(" = ?");
        // Each typed line break becomes CR LF, so a multi-line key equals a stored text whose
        // lines end that way.
        binds << QString(key.text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return true;
    case FieldType::DateTime: {
        if (key.kind == BoxKind::TimeOfDay) {
            const QTime t = typedTime(key.text);
            if (!t.isValid())
                return false;
            // Counts separators: "12:30:15" has two, so it matches that exact second; "12:30" has
            // one, so it matches 12:30:00 through 12:30:59.
            const bool withSeconds
                = key.text.count(QLatin1Char(':')) + key.text.count(QLatin1Char('.')) > 1;
            if (withSeconds) {
                *sql = f + QStringLiteral(" = ?");
                binds << t.toString(QStringLiteral("HH:mm:ss"));
            } else {
                *sql = f + QStringLiteral(" BETWEEN ? AND ?");
                binds << t.toString(QStringLiteral("HH:mm:00"))
                      << t.toString(QStringLiteral("HH:mm:59"));
            }
            return true;
        }
        const QDate d = FieldText::typedDate(key.text, regional);
        if (!d.isValid())
            return false;
        *sql = f + QStringLiteral(" = ?");
        binds << d.toString(Qt::ISODate);
        return true;
    }
    default: {
        QVariant v;
        // A key that parses to an empty value is refused like one that does not parse.
        if (!FieldText::parse(key.text, key.field, key.kind, regional, &v) || v.isNull())
            return false;
        *sql = f + QStringLiteral(" = ?");
        binds << v;
        return true;
    }
    }
}

} // namespace

bool BuildSearch(const QList<SearchKey> &keys, const QLocale &regional, SqlDialect dialect,
    SearchCondition *out, int *badKey)
{
    QStringList terms;
    QVariantList binds;
    for (int i = 0; i < keys.size(); ++i) {
        const SearchKey &k = keys.at(i);
        // Empty boxes add nothing; with every key empty the condition is an empty string with no
        // binds, and the call still succeeds.
        if (k.text.isEmpty())
            continue;
        QString sql;
        if (!term(k, regional, dialect, &sql, binds)) {
            if (badKey)
                *badKey = i;
            return false;
        }
        terms << sql;
    }
    out->where = terms.join(QStringLiteral(" AND "));
    out->binds = binds;
    return true;
}

bool EngineAcceptsKeys(Database &db, const QList<SearchKey> &keys, QString *error)
{
    // Only non-empty Text keys become patterns; the check stops at the first one the engine
    // refuses.
    for (const SearchKey &k : keys)
        if (k.field.type == FieldType::Text && !k.text.isEmpty()
            && !TextMatch::accepts(db, k.text, error))
            return false;
    return true;
}
