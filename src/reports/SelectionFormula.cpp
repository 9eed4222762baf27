// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/SelectionFormula.h"

#include "data/Condition.h"
#include "data/Schema.h"

#include <QDate>
#include <QHash>
#include <optional>

namespace {

// Parentheses and NOT nested deeper than this are refused: the parser goes
// one level down for each, and the database engine itself takes far less.
constexpr int MaxNesting = 200;
// Nor may the condition grow longer than this: the tested value of "x in a to
// b" is written twice, so ranges nested in ranges would double it each time.
constexpr qsizetype MaxSqlLength = 1000000;

// The type a piece of the formula evaluates to. Comparisons and ranges need both sides of the same
// kind, and OR, AND and NOT need Bool.
enum class Kind { Bool, Number, Text, Date };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Bool:
        return "boolean";
    case Kind::Number:
        return "number";
    case Kind::Text:
        return "text";
    case Kind::Date:
        return "date";
    }
    return "?";
}

enum class Tok { End, Field, Number, Text, Word, Op, LParen, RParen, Comma, Minus };

// `pos` is a 0-based offset into the text; every message adds 1 to it.
struct Token {
    Tok type = Tok::End;
    QString text; // field "Table.Field", word in lower case, operator, text value
    qsizetype pos = 0;
};

// One compiled piece: a condition or a value, with what it binds.
struct Piece {
    Kind kind = Kind::Bool;
    Condition cond;
    // The flag is cleared as soon as the field is combined into anything larger, so only a field
    // standing alone is wrapped with isTrue.
    bool isField = false; // a bare boolean field, to be tested as "<> 0" when used alone
};

// A recursive-descent parser whose precedence runs, loosest first: OR, AND, NOT, comparison or
// range, operand. It holds references to the text and the resolver, which must outlive it. It
// collects the tables and fields met along the way.
class Parser {
public:
    Parser(const QString &text, const FormulaFieldResolver &resolve) :
          m_text(text), m_resolve(resolve)
    { }

    bool run(CompiledFormula *out, QString *error)
    {
        if (!tokenize())
            return fail(error);
        // An empty or blank text tokenizes to the end marker alone and compiles to a default
        // result: no condition and no tables.
        if (m_tokens.size() == 1) { // only the end: every record
            *out = {};
            return true;
        }
        Piece p;
        if (!parseOr(&p))
            return fail(error);
        // Text left after a complete expression is refused, e.g. "{T.A} = 1 2" stops at the "2".
        if (peek().type != Tok::End) {
            m_error = QStringLiteral("unexpected '%1' at %2").arg(peek().text).arg(peek().pos + 1);
            return fail(error);
        }
        // A number, text or date alone is refused; a Boolean field alone is accepted and tested as
        // true.
        if (p.kind != Kind::Bool) {
            m_error = QStringLiteral("the formula is a %1, not a condition")
                          .arg(QString::fromUtf8(kindName(p.kind)));
            return fail(error);
        }
        out->condition = asCondition(p);
        out->tables = m_tables;
        return true;
    }

    // The tokens of the text, the end marker last; empty when it cannot be read.
    QList<Token> tokens() { return tokenize() ? m_tokens : QList<Token>(); }

private:
    bool fail(QString *error)
    {
        if (error)
            *error = m_error;
        return false;
    }

    // The text in quotes that starts at *i (a doubled quote stands for one);
    // *i moves past the closing quote.
    bool quotedText(qsizetype *i, Token *t)
    {
        const qsizetype n = m_text.size();
        const QChar quote = m_text.at(*i);
        // Empty, never null: '' is the empty text, not a missing value.
        QString value = QStringLiteral("");
        qsizetype j = *i + 1;
        bool closed = false;
        while (j < n) {
            if (m_text.at(j) == quote) {
                if (j + 1 < n && m_text.at(j + 1) == quote) { // doubled quote
                    value += quote;
                    j += 2;
                    continue;
                }
                closed = true;
                break;
            }
            value += m_text.at(j++);
        }
        if (!closed) {
            m_error = QStringLiteral("text not closed, from %1").arg(*i + 1);
            return false;
        }
        t->type = Tok::Text;
        t->text = value;
        *i = j + 1;
        return true;
    }

    bool tokenize()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // Braces do not nest: the first '}' closes the field. Only the outer spaces are
            // trimmed here; parseField trims the table and field names.
            if (c == u'{') {
                const qsizetype close = m_text.indexOf(u'}', i + 1);
                if (close < 0) {
                    m_error = QStringLiteral("'{' without '}' at %1").arg(i + 1);
                    return false;
                }
                t.type = Tok::Field;
                t.text = m_text.mid(i + 1, close - i - 1).trimmed();
                i = close + 1;
            } else if (c == u'\'' || c == u'"') {
                if (!quotedText(&i, &t))
                    return false;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && m_text.at(i + 1).isDigit())) {
                qsizetype j = i;
                while (j < n && (m_text.at(j).isDigit() || m_text.at(j) == u'.'))
                    ++j;
                t.type = Tok::Number;
                t.text = m_text.mid(i, j - i);
                if (j < n && (m_text.at(j).isLetter() || m_text.at(j) == u'_')) {
                    m_error = QStringLiteral("bad number at %1").arg(i + 1);
                    return false;
                }
                i = j;
            } else if (c.isLetter() || c == u'_') {
                qsizetype j = i;
                while (j < n && (m_text.at(j).isLetterOrNumber() || m_text.at(j) == u'_'))
                    ++j;
                t.type = Tok::Word;
                t.text = m_text.mid(i, j - i).toLower();
                i = j;
            } else if (c == u'<' || c == u'>' || c == u'=') {
                t.type = Tok::Op;
                const QString two = m_text.mid(i, 2);
                if (two == QLatin1String("<=") || two == QLatin1String(">=")
                    || two == QLatin1String("<>")) {
                    t.text = two;
                    i += 2;
                } else {
                    t.text = c;
                    ++i;
                }
            } else if (c == u'(') {
                t.type = Tok::LParen;
                t.text = c;
                ++i;
            } else if (c == u')') {
                t.type = Tok::RParen;
                t.text = c;
                ++i;
            } else if (c == u',') {
                t.type = Tok::Comma;
                t.text = c;
                ++i;
            } else if (c == u'-') {
                t.type = Tok::Minus;
                t.text = c;
                ++i;
            } else {
                m_error = QStringLiteral("unexpected character '%1' at %2").arg(c).arg(i + 1);
                return false;
            }
            m_tokens.append(t);
        }
        // The end marker sits at offset n and carries readable text, so errors met at the end say
        // "found 'end of formula'".
        Token end;
        end.pos = n;
        end.text = QStringLiteral("end of formula");
        m_tokens.append(end);
        return true;
    }

    const Token &peek() const { return m_tokens.at(m_next); }
    // take() never moves past the end marker, so peek() stays valid however far a faulty formula
    // is read.
    Token take() { return m_tokens.at(m_next < m_tokens.size() - 1 ? m_next++ : m_next); }
    bool isWord(const char *w) const
    {
        return peek().type == Tok::Word && peek().text == QLatin1String(w);
    }
    bool expected(const char *what)
    {
        m_error = QStringLiteral("%1 expected at %2, found '%3'")
                      .arg(QLatin1String(what))
                      .arg(peek().pos + 1)
                      .arg(peek().text);
        return false;
    }

    static Condition asCondition(const Piece &p)
    {
        return p.isField ? Condition::isTrue(p.cond) : p.cond;
    }

    bool parseOr(Piece *out)
    {
        // OR is parsed above AND, so "a or b and c" groups as "a or (b and c)".
        return parseRun(out, "or", "OR", Condition::Logic::Or, &Parser::parseAnd);
    }
    bool parseAnd(Piece *out)
    {
        return parseRun(out, "and", "AND", Condition::Logic::And, &Parser::parseNot);
    }

    // Conditions joined by one operator, "a OR b OR c", are written as one
    // group "(a OR b OR c)", which the engine reads left to right as the
    // formula does; the text grows by one term at a time, never copied whole.
    bool parseRun(Piece *out, const char *word, const char *name, Condition::Logic logic,
        bool (Parser::*operand)(Piece *))
    {
        // A single operand passes through untouched, isField included. The group is built only
        // once the operator appears.
        if (!(this->*operand)(out))
            return false;
        std::optional<ConditionRun> run;
        while (isWord(word)) {
            take();
            Piece right;
            // Both sides must be conditions: "1 or {T.Flag}" fails with "OR needs conditions, not
            // a number".
            if (!(this->*operand)(&right) || !needBool(*out, name) || !needBool(right, name))
                return false;
            if (!run)
                run.emplace(logic, asCondition(*out));
            run->add(asCondition(right));
            // The length is checked after each added term, so a long chain stops as soon as it
            // passes the limit.
            if (!withinLength(run->length()))
                return false;
        }
        if (run) {
            out->cond = std::move(*run).finished();
            out->isField = false;
        }
        return true;
    }

    bool parseNot(Piece *out)
    {
        // NOT calls itself, so "not not a" nests, and each NOT counts toward MaxNesting. NOT binds
        // tighter than AND: "not a and b" is "(not a) and b".
        if (isWord("not")) {
            // The level is counted before allowed() checks it. The destructor takes it back on
            // every return path.
            const Nested level(this);
            if (!level.allowed(take()))
                return false;
            Piece inner;
            if (!parseNot(&inner) || !needBool(inner, "NOT"))
                return false;
            out->kind = Kind::Bool;
            out->cond = Condition::negated(asCondition(inner));
            out->isField = false;
            return true;
        }
        return parseComparison(out);
    }

    bool parseComparison(Piece *out)
    {
        if (!parseOperand(out))
            return false;
        // Only one comparison is read. In "a < b < c" the second "<" is left over, and run()
        // reports it as unexpected.
        if (peek().type == Tok::Op) {
            const QString op = take().text;
            Piece right;
            // Kinds must match: "{T.Name} = 5" is refused as comparing text with a number. Two
            // Booleans may be compared, as in "{T.Flag} = true".
            if (!parseOperand(&right) || !sameKind(*out, right, op))
                return false;
            Piece result;
            result.kind = Kind::Bool;
            result.cond = Condition::compare(out->cond, comparison(op), right.cond);
            *out = result;
            if (!withinLength(out->cond.sql().size()))
                return false;
        } else if (isWord("in")) {
            take();
            Piece low, high;
            if (!parseOperand(&low))
                return false;
            if (!isWord("to"))
                return expected("'to'");
            take();
            if (!parseOperand(&high) || !sameKind(*out, low, QStringLiteral("in"))
                || !sameKind(*out, high, QStringLiteral("to")))
                return false;
            // The tested value appears twice, and with it whatever it binds.
            if (!withinLength(
                    2 * out->cond.sql().size() + low.cond.sql().size() + high.cond.sql().size()))
                return false;
            Piece result;
            result.kind = Kind::Bool;
            result.cond = Condition::between(out->cond, low.cond, high.cond);
            *out = result;
        }
        return true;
    }

    bool parseOperand(Piece *out)
    {
        *out = {};
        const Token t = peek();
        switch (t.type) {
        case Tok::Field:
            return parseField(out);
        case Tok::Number:
            take();
            return number(t.text, false, t.pos, out);
        // A minus is accepted only before a number literal, so "-{T.Amount}" is refused. The
        // message points at the minus.
        case Tok::Minus: {
            take();
            const Token n = peek();
            if (n.type != Tok::Number)
                return expected("a number after '-'");
            take();
            return number(n.text, true, t.pos, out);
        }
        case Tok::Text:
            take();
            out->kind = Kind::Text;
            out->cond = Condition::value(t.text);
            return true;
        // The nesting level lasts until this case returns, so everything inside the parentheses is
        // counted one level deeper.
        case Tok::LParen: {
            const Nested level(this);
            if (!level.allowed(take()))
                return false;
            if (!parseOr(out))
                return false;
            if (peek().type != Tok::RParen)
                return expected("')'");
            take();
            // Only a condition is wrapped in parentheses; "(5)" stays a plain number value.
            if (out->kind == Kind::Bool) {
                out->cond = Condition::parenthesized(asCondition(*out));
                out->isField = false;
            }
            return true;
        }
        case Tok::Word:
            if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
                take();
                out->kind = Kind::Bool;
                // Booleans are bound as 1 and 0, as the fields are tested with "<> 0".
                out->cond = Condition::value(t.text == QLatin1String("true") ? 1 : 0);
                return true;
            }
            if (t.text == QLatin1String("date"))
                return parseDate(out);
            m_error = QStringLiteral("unknown word '%1' at %2").arg(t.text).arg(t.pos + 1);
            return false;
        default:
            return expected("a value");
        }
    }

    // A text without a dot is tried as a 64-bit integer first. One that overflows, e.g. twenty
    // nines, falls through to a double. The sign is applied after parsing.
    bool number(const QString &text, bool negative, qsizetype pos, Piece *out)
    {
        out->kind = Kind::Number;
        bool ok = false;
        if (!text.contains(u'.')) {
            const qlonglong v = text.toLongLong(&ok);
            if (ok) {
                out->cond = Condition::value(negative ? -v : v);
                return true;
            }
        }
        const double d = text.toDouble(&ok);
        if (!ok || text.count(u'.') > 1) {
            m_error = QStringLiteral("bad number '%1' at %2").arg(text).arg(pos + 1);
            return false;
        }
        out->cond = Condition::value(negative ? -d : d);
        return true;
    }

    bool parseDate(Piece *out)
    {
        const qsizetype at = take().pos;
        int parts[3] = { 0, 0, 0 };
        if (peek().type != Tok::LParen)
            return expected("'('");
        take();
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (peek().type != Tok::Comma)
                    return expected("','");
                take();
            }
            // The parts must be whole numbers; a decimal, or a value too large for int, is
            // refused.
            if (peek().type != Tok::Number || peek().text.contains(u'.'))
                return expected("a whole number");
            bool ok = false;
            parts[i] = take().text.toInt(&ok);
            if (!ok)
                return expected("a whole number");
        }
        if (peek().type != Tok::RParen)
            return expected("')'");
        take();
        const QDate d(parts[0], parts[1], parts[2]);
        // QDate refuses days and months that do not exist, e.g. a 31st day in a 30-day month.
        // Years outside 100–9999 are refused too, so two-digit years fail.
        if (!d.isValid() || parts[0] < 100 || parts[0] > 9999) {
            m_error = QStringLiteral("no such date at %1").arg(at + 1);
            return false;
        }
        out->kind = Kind::Date;
        // Dates are bound as ISO text, to match the fields, which are read with columnAsText.
        out->cond = Condition::value(d.toString(Qt::ISODate));
        return true;
    }

    // A field needs a "table.field" form and a resolver that knows it. A missing dot, an empty
    // side or a null resolver each give "unknown field".
    bool parseField(Piece *out)
    {
        const Token t = take();
        const qsizetype dot = t.text.indexOf(u'.');
        const QString table = dot < 0 ? QString() : t.text.left(dot).trimmed();
        const QString field = dot < 0 ? QString() : t.text.mid(dot + 1).trimmed();
        // Each field is looked up once, however often the formula names it.
        const QString key = table.toLower() + QLatin1Char('.') + field.toLower();
        auto known = m_fields.constFind(key);
        if (known == m_fields.constEnd()) {
            FormulaField found;
            if (table.isEmpty() || field.isEmpty() || !m_resolve
                || !m_resolve(table, field, &found)) {
                m_error = QStringLiteral("unknown field {%1} at %2").arg(t.text).arg(t.pos + 1);
                return false;
            }
            known = m_fields.insert(key, found);
        }
        const FormulaField &f = *known;
        switch (f.type) {
        case FieldType::Boolean:
            out->kind = Kind::Bool;
            break;
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Double:
            out->kind = Kind::Number;
            break;
        case FieldType::Text:
        case FieldType::Memo:
            out->kind = Kind::Text;
            break;
        case FieldType::DateTime:
            out->kind = Kind::Date;
            break;
        // Field types not listed, e.g. binary ones, cannot be used in a formula at all.
        default:
            m_error = QStringLiteral("field {%1} cannot be used in a formula").arg(t.text);
            return false;
        }
        // Dates are stored as ISO text and compared as text.
        out->cond = out->kind == Kind::Date ? Condition::columnAsText(f.table, f.field)
                                            : Condition::column(f.table, f.field);
        out->isField = out->kind == Kind::Bool;
        // The tables keep the order of first use, without duplicates, under the names the resolver
        // returned rather than as typed.
        if (!m_tables.contains(f.table))
            m_tables << f.table;
        return true;
    }

    // Only "=", "<", ">", "<=", ">=" and "<>" reach here from the tokenizer, so "=" is the one
    // that falls through to Equal.
    static Condition::Comparison comparison(const QString &op)
    {
        if (op == QLatin1String("<>"))
            return Condition::Comparison::NotEqual;
        if (op == QLatin1String("<"))
            return Condition::Comparison::Less;
        if (op == QLatin1String("<="))
            return Condition::Comparison::LessOrEqual;
        if (op == QLatin1String(">"))
            return Condition::Comparison::Greater;
        if (op == QLatin1String(">="))
            return Condition::Comparison::GreaterOrEqual;
        return Condition::Comparison::Equal;
    }

    bool needBool(const Piece &p, const char *op)
    {
        if (p.kind == Kind::Bool)
            return true;
        m_error = QStringLiteral("%1 needs conditions, not a %2")
                      .arg(QLatin1String(op), QLatin1String(kindName(p.kind)));
        return false;
    }

    bool sameKind(const Piece &a, const Piece &b, const QString &op)
    {
        if (a.kind == b.kind)
            return true;
        m_error = QStringLiteral("'%1' compares a %2 with a %3")
                      .arg(op, QLatin1String(kindName(a.kind)), QLatin1String(kindName(b.kind)));
        return false;
    }

    // One level of parentheses or NOT, for as long as it is being read.
    class Nested {
    public:
        // Counts one level of parentheses or NOT for as long as the object lives.
        explicit Nested(Parser *parser) : m_parser(parser) { ++m_parser->m_nesting; }
        ~Nested() { --m_parser->m_nesting; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

        bool allowed(const Token &opening) const
        {
            // The count already includes this level: a depth of 200 is allowed and the 201st level
            // is refused.
            if (m_parser->m_nesting <= MaxNesting)
                return true;
            m_parser->m_error = QStringLiteral("nested more than %1 levels deep at %2")
                                    .arg(MaxNesting)
                                    .arg(opening.pos + 1);
            return false;
        }

    private:
        Parser *m_parser;
    };

    bool withinLength(qsizetype sqlLength)
    {
        if (sqlLength <= MaxSqlLength)
            return true;
        m_error = QStringLiteral("the formula is too long");
        return false;
    }

    const QString &m_text;
    const FormulaFieldResolver &m_resolve;
    QList<Token> m_tokens;
    qsizetype m_next = 0;
    QString m_error;
    QStringList m_tables;
    QHash<QString, FormulaField> m_fields; // by "table.field" in lower case
    // Zero outside any parentheses or NOT; each Nested object adds one while it lives.
    int m_nesting = 0; // parentheses and NOT around the place being read
};

} // namespace

// The formula's tokens are turned back into readable words without checking them. Field names and
// dates go through the callbacks. Keywords are replaced by `words`, in the order and, or, not, in,
// to, true, false. A text that cannot be tokenized gives an empty string.
QString SelectionFormula::describe(const QString &text, const QStringList &words,
    const std::function<QString(const QString &, const QString &)> &fieldName,
    const std::function<QString(int, int, int)> &dateText)
{
    static const char *const keywords[] = { "and", "or", "not", "in", "to", "true", "false" };
    const FormulaFieldResolver none;
    Parser parser(text, none);
    const QList<Token> tokens = parser.tokens();
    QStringList out;
    for (qsizetype i = 0; i < tokens.size() && tokens.at(i).type != Tok::End; ++i) {
        const Token &t = tokens.at(i);
        switch (t.type) {
        case Tok::Field: {
            const qsizetype dot = t.text.indexOf(u'.');
            out << fieldName(t.text.left(dot).trimmed(), t.text.mid(dot + 1).trimmed());
            break;
        }
        case Tok::Text:
            out << QLatin1Char('\'') + t.text + QLatin1Char('\'');
            break;
        case Tok::Word: {
            // date ( y , m , d )
            if (t.text == QLatin1String("date") && i + 7 < tokens.size()
                && tokens.at(i + 1).type == Tok::LParen && tokens.at(i + 2).type == Tok::Number
                && tokens.at(i + 3).type == Tok::Comma && tokens.at(i + 4).type == Tok::Number
                && tokens.at(i + 5).type == Tok::Comma && tokens.at(i + 6).type == Tok::Number
                && tokens.at(i + 7).type == Tok::RParen) {
                out << dateText(tokens.at(i + 2).text.toInt(), tokens.at(i + 4).text.toInt(),
                    tokens.at(i + 6).text.toInt());
                i += 7;
                break;
            }
            QString w = t.text;
            // An entry missing from `words` or left empty keeps the keyword as typed, in lower
            // case.
            for (int k = 0; k < 7; ++k)
                if (t.text == QLatin1String(keywords[k]) && k < words.size()
                    && !words.at(k).isEmpty())
                    w = words.at(k);
            out << w;
            break;
        }
        case Tok::Minus:
            // A minus followed by a number is joined to it: "- 5" becomes "-5".
            if (i + 1 < tokens.size() && tokens.at(i + 1).type == Tok::Number) {
                out << QLatin1Char('-') + tokens.at(++i).text;
                break;
            }
            out << t.text;
            break;
        default:
            out << t.text;
            break;
        }
    }
    QString joined = out.join(QLatin1Char(' '));
    // Tokens are joined with spaces, then the spaces inside parentheses are removed: "( a )"
    // becomes "(a)".
    joined.replace(QStringLiteral("( "), QStringLiteral("("));
    joined.replace(QStringLiteral(" )"), QStringLiteral(")"));
    return joined;
}

bool SelectionFormula::compile(
    const QString &text, const FormulaFieldResolver &resolve, CompiledFormula *out, QString *error)
{
    CompiledFormula result;
    Parser parser(text, resolve);
    if (!parser.run(&result, error))
        return false;
    // *out is written only on success, and may be null when the formula is only being checked.
    if (out)
        *out = result;
    return true;
}
