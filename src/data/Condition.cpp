// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Condition.h"

#include "data/Database.h"
#include "data/TextMatch.h"

namespace {

// Turns a comparison into the engine's operator text; a value outside the six listed comparisons
// falls through the switch and gets "=".
QLatin1StringView operatorText(Condition::Comparison op)
{
    switch (op) {
    case Condition::Comparison::Equal:
        return QLatin1StringView("=");
    case Condition::Comparison::NotEqual:
        return QLatin1StringView("<>");
    case Condition::Comparison::Less:
        return QLatin1StringView("<");
    case Condition::Comparison::LessOrEqual:
        return QLatin1StringView("<=");
    case Condition::Comparison::Greater:
        return QLatin1StringView(">");
    case Condition::Comparison::GreaterOrEqual:
        return QLatin1StringView(">=");
    }
    return QLatin1StringView("=");
}

} // namespace

Condition Condition::column(const QString &table, const QString &field)
{
    Condition c;
    // Both names go through Database::quoted and are joined by a dot; a column binds nothing, so
    // m_binds stays empty.
    c.m_sql = Database::quoted(table) + QLatin1Char('.') + Database::quoted(field);
    return c;
}

Condition Condition::columnAsText(const QString &table, const QString &field)
{
    Condition c = column(table, field);
    c.m_sql = QStringLiteral("CAST(%1 AS TEXT)").arg(c.m_sql);
    return c;
}

Condition Condition::value(const QVariant &value)
{
    Condition c;
    // One "?" and one bound value: the constant never enters the text, whatever it holds.
    c.m_sql = QStringLiteral("?");
    c.m_binds = { value };
    return c;
}

Condition Condition::isTrue(const Condition &flag)
{
    Condition c;
    // A yes/no field is 0 or 1 in a file and a boolean on a server: compared
    // as a whole number it reads the same in both.
    c.m_sql = QStringLiteral("(CAST(%1 AS INTEGER) <> 0)").arg(flag.m_sql);
    c.m_binds = flag.m_binds;
    return c;
}

Condition Condition::compare(const Condition &left, Comparison op, const Condition &right)
{
    Condition c;
    c.m_sql = QLatin1Char('(') + left.m_sql + QLatin1Char(' ') + operatorText(op) + QLatin1Char(' ')
        + right.m_sql + QLatin1Char(')');
    // The binds follow the order of the "?" marks in the text, left's before right's.
    c.m_binds = left.m_binds + right.m_binds;
    return c;
}

Condition Condition::between(const Condition &tested, const Condition &low, const Condition &high)
{
    Condition c;
    // The tested text appears twice, so its binds are appended twice, in the order of the marks:
    // with tested = value(5), low = value(1), high = value(9) the text is "(? >= ? AND ? <= ?)"
    // and the binds are 5, 1, 5, 9.
    c.m_sql = QStringLiteral("(%1 >= %2 AND %3 <= %4)")
                  .arg(tested.m_sql, low.m_sql, tested.m_sql, high.m_sql);
    c.m_binds = tested.m_binds + low.m_binds + tested.m_binds + high.m_binds;
    return c;
}

Condition Condition::negated(const Condition &inner)
{
    Condition c;
    c.m_sql = QStringLiteral("(NOT %1)").arg(inner.m_sql);
    c.m_binds = inner.m_binds;
    return c;
}

Condition Condition::parenthesized(const Condition &inner)
{
    Condition c;
    c.m_sql = QStringLiteral("(%1)").arg(inner.m_sql);
    c.m_binds = inner.m_binds;
    return c;
}

Condition Condition::matches(const QString &table, const QString &field, const QString &key)
{
    Condition c;
    // The new condition's own bind list is handed to TextMatch::condition for the match's values;
    // the column part adds none.
    c.m_sql = QLatin1Char('(') + TextMatch::condition(column(table, field).m_sql, key, c.m_binds)
        + QLatin1Char(')');
    return c;
}

ConditionRun::ConditionRun(Condition::Logic logic, Condition first) :
      m_logic(logic), m_joined(std::move(first))
{
    // Only the opening parenthesis goes on here; finished() adds the closing one, so the text is
    // unbalanced until then.
    m_joined.m_sql.prepend(QLatin1Char('('));
}

void ConditionRun::add(const Condition &next)
{
    m_joined.m_sql += m_logic == Condition::Logic::And ? QLatin1StringView(" AND ")
                                                       : QLatin1StringView(" OR ");
    m_joined.m_sql += next.m_sql;
    // Each term's binds are appended right after its text, keeping them in the order of the marks.
    m_joined.m_binds += next.m_binds;
}

// Callable only on an expiring run (std::move or a temporary): the joined condition is moved out,
// and the run is spent.
Condition ConditionRun::finished() &&
{
    m_joined.m_sql += QLatin1Char(')');
    return std::move(m_joined);
}
