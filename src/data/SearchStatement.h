// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search of the record windows: one term per box holding a key, joined by
// "and". Every key is a bound value, never statement text, so a key holding a
// quote or an apostrophe is simply looked for.
//
// Terms by field type:
//   Text       the text-search semantics ("*" any run, "?" one character,
//              case-insensitive; without wildcards the whole value must match)
//   Memo       equal text
//   Date/Time  a date box finds that day; a time-of-day box finds the
//              movements stored with that time (hh:mm finds every second of
//              that minute)
//   others     equal number

#include "data/Engine.h"
#include "data/FieldText.h"

#include <QList>
#include <QLocale>
#include <QString>

class Database;
struct SearchCondition;

struct SearchKey {
    FieldInfo field;
    BoxKind kind = BoxKind::Plain;
    QString text; // as typed; an empty text adds no term
};

// Builds the condition; false (and *badKey the index of the key) when a key
// is no value of its field's kind, e.g. a date key that is no date.
bool BuildSearch(const QList<SearchKey> &keys, const QLocale &regional, SqlDialect dialect,
    SearchCondition *out, int *badKey = nullptr);

// Whether the engine of `db` takes every text key as a pattern; false with the
// engine's text in *error when it refuses one (a pattern too complex), which
// it would otherwise only say when a row reached that key's comparison.
bool EngineAcceptsKeys(Database &db, const QList<SearchKey> &keys, QString *error = nullptr);
