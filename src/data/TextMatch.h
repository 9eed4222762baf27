// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text search as the users know it: "*" stands for any run of characters, "?"
// for exactly one, every other character stands for itself, and letters match
// without regard to case, accented ones included (è finds È). A typed key never
// becomes SQL text: it is always a bound value.

#include "data/Engine.h"

#include <QString>
#include <QVariantList>

class Database;

class TextPattern {
public:
    explicit TextPattern(const QString &pattern);
    bool matches(const QString &value) const;
    bool hasWildcards() const { return m_wild; }

private:
    QString m_folded;
    bool m_wild = false;
};

namespace TextMatch {

// The SQL condition that matches `column` against the typed `key`, with the
// value(s) to bind appended to `binds`. Keys of plain ASCII become a LIKE the
// engine can answer from a NOCASE index; others use the corvan_like() function
// registered on every connection. On a server ledger both become an ILIKE on
// the column's text, which folds letter case throughout.
QString condition(const QString &column, const QString &key, QVariantList &binds,
    SqlDialect dialect = SqlDialect::Sqlite);

// Whether the engine of `db` takes `key` as a search key at all. The engine
// judges a pattern only when it compares it with a row, so a key it refuses
// (a pattern too long or too complex) could otherwise pass for a search that
// found nothing whenever no row reached the comparison. False with the
// engine's own text in *error.
bool accepts(Database &db, const QString &key, QString *error = nullptr);

} // namespace TextMatch
