// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search behind the code lookup window: which rows of a table hold a
// fragment of text (the "root") in any of the shown text fields. Nothing here
// touches a widget, so the window, the tests and the benchmark share it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;

namespace Lookup {

// Cuts a comma-separated list: every piece before a comma is an item, empty
// ones included; the piece after the last comma counts only when not empty.
QStringList splitList(const QString &list);

} // namespace Lookup

struct LookupQuery {
    QString table;
    QStringList fields; // exactly one per heading; the first is the value returned
    QString extraCondition; // fixed SQL from the calling window, never typed text
};

struct LookupStatement {
    QString sql;
    QVariantList binds;
};

struct LookupResult {
    bool ok = false;
    QString error; // engine text when !ok
    int columns = 0;
    QList<QStringList> rows; // each row: the fields' values as text, in field order
};

namespace LookupSearch {

// The SELECT for `root`: every field of text type must contain the root,
// letter case and accents ignored, "*" and "?" keeping their wildcard meaning;
// an empty root selects every row. The root is only ever a bound value.
LookupStatement statement(Database &db, const LookupQuery &query, const QString &root);

// Runs the search and reads every row found.
LookupResult run(Database &db, const LookupQuery &query, const QString &root);

} // namespace LookupSearch
