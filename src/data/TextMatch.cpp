// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/TextMatch.h"

#include "data/Database.h"
#include "data/Schema.h"

namespace {

bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// Iterative glob match with backtracking to the last "*".
bool globMatch(QStringView p, QStringView v)
{
    qsizetype pi = 0, vi = 0, starP = -1, starV = 0;
    while (vi < v.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == v[vi])) {
            ++pi;
            ++vi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            starP = pi++;
            starV = vi;
        } else if (starP >= 0) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

} // namespace

TextPattern::TextPattern(const QString &pattern) :
      m_folded(pattern.toCaseFolded()),
      m_wild(pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?')))
{ }

bool TextPattern::matches(const QString &value) const
{
    const QString v = value.toCaseFolded();
    if (!m_wild)
        return v == m_folded;
    return globMatch(m_folded, v);
}

namespace {

// `key` as a LIKE pattern: "*" and "?" become "%" and "_", the engine's own
// wildcards and its escape character are escaped.
QString likePattern(const QString &key)
{
    QString like;
    like.reserve(key.size() + 4);
    for (QChar c : key) {
        if (c == QLatin1Char('*'))
            like += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            like += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            like += QLatin1Char('\\') + c;
        else
            like += c;
    }
    return like;
}

} // namespace

QString TextMatch::condition(
    const QString &column, const QString &key, QVariantList &binds, SqlDialect dialect)
{
    const bool wild = key.contains(QLatin1Char('*')) || key.contains(QLatin1Char('?'));
    if (!wild && Schema::isCodeField(column)) {
        // A whole code names a customer by the ledger's one rule for codes,
        // its code fields' own collation (on a file NOCASE, which folds only
        // A-Z; on a server the case-insensitive ICU one), as the balance, the
        // relation and the unique index compare them; its index answers.
        binds << key;
        return column + QStringLiteral(" = ?");
    }
    if (dialect == SqlDialect::Postgres) {
        // ILIKE needs a deterministic collation (codes have none), and the
        // database's own may fold only plain letters: ICU's folds them all,
        // whatever the database was made with.
        const QString text = QStringLiteral("(CAST(%1 AS TEXT) COLLATE \"und-x-icu\")").arg(column);
        binds << likePattern(key);
        return text + QStringLiteral(" ILIKE ? ESCAPE '\\'");
    }
    if (isAscii(key)) {
        if (!wild) {
            binds << key;
            return column + QStringLiteral(" = ? COLLATE NOCASE");
        }
        binds << likePattern(key);
        return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    binds << key;
    return QStringLiteral("corvan_like(?, ") + column + QStringLiteral(") = 1");
}

bool TextMatch::accepts(Database &db, const QString &key, QString *error)
{
    // The key's own condition, compared once with an empty text.
    QVariantList binds;
    const QString test = condition(QStringLiteral("''"), key, binds, db.dialect());
    Statement q = db.query();
    bool ok = q.prepare(QStringLiteral("SELECT ") + test);
    for (const QVariant &v : std::as_const(binds))
        q.addBindValue(v);
    ok = ok && q.exec() && q.next();
    if (!ok && error)
        *error = q.error();
    return ok;
}
