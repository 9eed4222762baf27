// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Record selection formulas of the printed lists and statistics, e.g.
//   {History.data} in date(1997,4,1) to date(1997,4,30) AND {History.RifCliente}='C01'
//   {Customers.ClienteAttivo}=true  AND {Customers.RiepilogoGettoni}<= 3
//
// A formula is parsed completely and compiled into a row condition (see
// data/Condition.h) whose fields come from the database's own table layout and
// whose constants are bound values: no piece of the formula text is spliced in.
//
// Language: {Table.Field} (names without regard to letter case), numbers,
// 'texts' or "texts" (a quote doubled inside stands for itself), true, false,
// date(y,m,d); comparisons = <> < <= > >=, "x in a to b" (both ends included);
// NOT, AND, OR (binding in that order) and parentheses. Keywords ignore case.
// Both sides of a comparison must be of one kind (number, text, date, boolean).
// Parentheses and NOT nest at most 200 levels deep; deeper is a formula error.

#include "data/Condition.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct FormulaField {
    QString table; // the table's name as the database spells it
    QString field; // the field's name as the database spells it
    int type = 0; // FieldType number
};

// Finds {table.field} among the tables a report reads; false when unknown.
using FormulaFieldResolver
    = std::function<bool(const QString &table, const QString &field, FormulaField *out)>;

struct CompiledFormula {
    Condition condition; // empty when the formula selects every record
    QStringList tables; // tables the formula reads (database spelling)
};

namespace SelectionFormula {

// Compiles `text`; false with a reason in *error when it cannot be parsed or
// names an unknown field. An empty or blank formula compiles to no condition.
bool compile(const QString &text, const FormulaFieldResolver &resolve, CompiledFormula *out,
    QString *error = nullptr);

// The formula as a reader would write it: `words` replaces and, or, not, in,
// to, true, false (in that order; missing ones stay as they are), `fieldName`
// names a field (table, field) for the reader, dates come out as `dateText`
// writes them. Only meant for a formula that compiles.
QString describe(const QString &text, const QStringList &words,
    const std::function<QString(const QString &, const QString &)> &fieldName,
    const std::function<QString(int, int, int)> &dateText);

} // namespace SelectionFormula
