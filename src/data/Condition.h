// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A row condition built from parts: columns, bound values, comparisons, ranges,
// NOT and runs of AND / OR, and text matches as the users type them. The
// parts come out as the engine's text with every constant bound ("?"), never
// spliced; identifiers are quoted.

#include <QString>
#include <QVariant>
#include <QVariantList>

class Condition {
public:
    enum class Comparison { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    enum class Logic { And, Or };

    Condition() = default; // no condition: every row

    // "table"."field"
    static Condition column(const QString &table, const QString &field);
    // The column read as text (dates are stored as ISO text; compared as
    // text, the engine does not first try each one as a number).
    static Condition columnAsText(const QString &table, const QString &field);
    // A constant, always bound.
    static Condition value(const QVariant &value);

    // A yes/no value tested on its own: true when not 0.
    static Condition isTrue(const Condition &flag);
    static Condition compare(const Condition &left, Comparison op, const Condition &right);
    // low <= tested <= high; the tested value (and what it binds) is used twice.
    static Condition between(const Condition &tested, const Condition &low, const Condition &high);
    static Condition negated(const Condition &inner);
    // The condition in parentheses of its own.
    static Condition parenthesized(const Condition &inner);
    // A text column matched against a typed search key (see TextMatch.h).
    static Condition matches(const QString &table, const QString &field, const QString &key);

    bool isEmpty() const { return m_sql.isEmpty(); }
    // The engine's text and the values for its "?", in order.
    const QString &sql() const { return m_sql; }
    const QVariantList &binds() const { return m_binds; }

private:
    friend class ConditionRun;

    QString m_sql;
    QVariantList m_binds;
};

// Conditions joined by one operator, "(a OR b OR c)": the text grows by one
// term at a time, never copied whole.
class ConditionRun {
public:
    ConditionRun(Condition::Logic logic, Condition first);
    void add(const Condition &next);
    // The length the joined text has so far.
    qsizetype length() const { return m_joined.m_sql.size(); }
    Condition finished() &&;

private:
    Condition::Logic m_logic;
    Condition m_joined;
};
