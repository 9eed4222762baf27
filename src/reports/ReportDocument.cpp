// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportDocument.h"

#include "core/InputRoutines.h"
#include "data/BalanceRule.h"
#include "data/CodeIndex.h"
#include "data/Database.h"
#include "data/ReportQuery.h"
#include "data/Schema.h"
#include "reports/SelectionFormula.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The field types that may be totalled, netted or used in a running balance.
bool isNumeric(int type)
{
    return type == FieldType::Integer || type == FieldType::Long || type == FieldType::Double;
}

// Whether `text` is the code `folded` by the ledger's rule.
bool sameFolded(std::string_view text, const std::string &folded, CodeCase rule)
{
    // Plain codes fold alike under both rules: only a code with other letters
    // pays for the server's folding (once per row of a streamed list).
    if (rule == CodeCase::Full && std::any_of(text.begin(), text.end(), [](char c) {
            // A byte at or above 0x80 belongs to a multi-byte UTF-8 character, which only the Full
            // rule folds beyond ASCII.
            return static_cast<unsigned char>(c) >= 0x80;
        }))
        return CodeIndex::folded(text, rule) == folded;
    // Otherwise only A to Z are lowercased, byte by byte, and compared with the already folded
    // key; a length difference fails at once. E.g. "ABc" matches folded "abc".
    if (text.size() != folded.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != folded[i])
            return false;
    }
    return true;
}

// A field resolved against the database, with its table and name in the database's own spelling,
// so later comparisons can be exact. lookup marks a field of the lookup table; ref() gives the
// form the queries take.
struct Field {
    QString table; // database spelling
    QString name;
    int type = 0;
    bool lookup = false;
    ReportField ref() const { return { table, name }; }
};

// A text with {placeholders}: literals and what goes between them.
struct Template {
    enum class Part { Literal, Count, Net, Balance, GroupKey, Lookup };
    // One piece of a template: text is set only for literals, and lookup only for Part::Lookup.
    struct Piece {
        Part part = Part::Literal;
        QString text;
        int lookup = -1; // index into the looked-up fields
    };
    QList<Piece> pieces;
    bool empty() const { return pieces.isEmpty(); }
};

// The compiled Totals of a group footer or of the summary. columnSum, netPlus and netMinus are
// slots of sumFields, read at a base offset when one group's sums sit in a flat table; -1 means no
// sum or no Net.
struct Totals {
    Template text;
    QList<int> columnSum; // per column: index into the summed fields, or -1
    int netPlus = -1;
    int netMinus = -1;
};

// A group of the index. Lines are absolute positions across all pages: the header at headerLine,
// the rows after it, then the footer. E.g. headerLine 10 with count 3 puts rows at 11, 12 and 13
// and the footer at 14.
struct Group {
    // The key folded by the ledger's rule; groups are matched and sorted by it.
    std::string folded;
    QByteArray raw; // the key as first met
    qint64 count = 0;
    qint64 headerLine = 0; // set by the pagination
    qint64 footerLine() const { return headerLine + count + 1; }
};

// The index while its scan is read, a batch at a time.
struct IndexScan {
    explicit IndexScan(CodeCase rule) : index(rule) { }
    std::unique_ptr<ReportRows> rows;
    CodeIndex index;
    std::vector<QByteArray> raws;
    std::vector<qint64> counts;
    std::vector<qint64> sums;
};

// The first pages, laid out from the rows in print order while the index is
// still being read: the same arithmetic as the index's, one line at a time.
struct PageStream {
    std::unique_ptr<ReportRows> rows;
    // When grouped, column 0 of the streamed rows is the group key and the shown fields start at
    // 1.
    int first = 0; // column of the first shown field
    // The summed fields follow the shown ones and, with a running balance, its minus field.
    int sumsAt = 0; // column of the first summed field
    bool haveRow = false; // a row read and not yet placed
    bool ended = false; // no more rows
    bool done = false; // the last page is made
    bool noDataPlaced = false;
    bool summaryPlaced = false;
    // An absolute line position: page n covers positions (n-1)*P to n*P-1.
    qint64 pos = 0; // the next line's position
    qint64 seen = 0; // rows placed
    // Per sumFields slot, the sums over every row placed so far, for the summary.
    std::vector<qint64> grand;
    bool inGroup = false; // a group whose footer is still to come
    Group group;
    std::vector<qint64> groupSums;
    QStringList groupLookup;
    QString header;
    // The pages made so far; a page is final once pushed.
    std::vector<ReportPage> pages;
};

} // namespace

struct ReportDocument::Impl {
    // db is declared before query, and members are destroyed in reverse order, so the query never
    // outlives the connection it reads.
    std::unique_ptr<Database> db;
    std::unique_ptr<ReportQuery> query; // ends before the connection
    // Set from the database in compileSelection; it decides which keys fold together into one
    // group.
    CodeCase codeRule = CodeCase::Ascii; // the ledger's rule for the same code

    QList<FieldInfo> mainFields;
    QList<FieldInfo> lookupFields;
    QString mainTable;
    QString lookupTable;
    Field lookupKey, lookupFrom;

    // One entry per column of the definition, in the same order, so index c here matches
    // m_def.columns[c].
    QList<Field> columns;
    Field groupField;
    // Each numeric field that a footer, the summary or a Net needs, held once however many of them
    // use it; its position is its slot in every sums vector.
    QList<Field> sumFields;
    QList<Field> templateLookups; // lookup fields shown in group texts
    Template header;
    Totals footer, summary;
    QString continued;

    CompiledFormula formula;
    QString formulaText;
    bool detailJoin = false; // the detail rows need the lookup table
    bool scanJoin = false; // the index scan needs it (for the formula)
    QList<ReportSortField> order; // detail order within a group (or of the whole list)

    // the index
    std::vector<Group> groups;
    // Flat: group g's sums start at g * sumFields.size(). For an ungrouped list these are the
    // single bucket's sums.
    std::vector<qint64> groupSums; // groups x sumFields
    // Per group, the texts of templateLookups in order; an empty list when no lookup row matched.
    std::vector<QStringList> groupLookup; // looked-up texts per group
    std::vector<qint64> grandSums;
    // The selected row count, set when the index is finished.
    qint64 rows = 0;

    // pagination
    qint64 summaryLine = -1;
    qint64 totalLines = 0;
    // Stays at 1 until the pagination of a complete index sets it; the no-data page counts as one.
    int pages = 1;

    QHash<qint64, QString> dateTexts; // formatted dates by day, dates repeat a lot
    QLocale regional;

    // The running balance column (Format = Balance(minus)), in an ungrouped list.
    int balanceColumn = -1;
    Field balanceMinus;
    // Taken from the environment's opening balance; the running balance restarts from it on every
    // pass over the rows.
    qint64 opening = 0;
    qint64 running = 0; // the balance after the last detail row made

    bool headerNeedsTotals = false; // the group header shows {count} or {net}
    bool complete = false; // the index is read
    std::unique_ptr<IndexScan> scan; // while the index is read
    std::unique_ptr<PageStream> stream; // the first pages, until the index is read

    // prepare(), a step at a time
    bool openLedger(const QString &path, QString *why);
    // prepare() runs these steps in the declared order: columns need the tables, and totals need
    // the columns and the balance column.
    bool resolveTables(const ReportDefinition &def, QString *why);
    bool resolveColumns(const ReportDefinition &def, QString *why);
    bool resolveGroupAndTotals(const ReportDefinition &def, QString *why);
    bool resolveOrder(const ReportDefinition &def, bool *detailNeedsLookup, QString *why);
    bool compileSelection(const QString &text, bool detailNeedsLookup, QString *why);
    // the index
    bool startIndex(bool grouped, QString *why);
    bool readIndex(bool grouped, qint64 budget, bool *done, QString *why);
    void finishGroups(bool grouped);
    bool readGroupLookups(QString *why);
    // the first pages
    bool openStream(bool grouped, QString *why);
    bool openGroup(QString *why);
    bool makePage(const ReportDefinition &def, qint64 P, QString *why);
    void placeDetail(const ReportDefinition &def, ReportPage *pg, qint64 start);
    bool placeEnd(const ReportDefinition &def, ReportPage *pg, qint64 start, qint64 P);

    // Splits "Table.Field" at the first dot, trimming both parts; a spec without a dot names a
    // field of the main table. " Customers . Nome " gives table "Customers" and name "Nome".
    bool resolve(const QString &spec, bool allowLookup, Field *out, QString *error) const
    {
        QString table, name = spec.trimmed();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            table = name.left(dot).trimmed();
            name = name.mid(dot + 1).trimmed();
        }
        return resolveIn(table, name, allowLookup, out, error, spec);
    }

    bool resolveIn(const QString &table, const QString &name, bool allowLookup, Field *out,
        QString *error, const QString &spec) const
    {
        // An empty table name, or the main table's name in any case, selects the main fields. The
        // lookup fields are eligible only with allowLookup and a named lookup table. Any other
        // table leaves fields null and fails.
        const QList<FieldInfo> *fields = nullptr;
        Field f;
        if (table.isEmpty() || table.compare(mainTable, Qt::CaseInsensitive) == 0) {
            fields = &mainFields;
            f.table = mainTable;
        } else if (allowLookup && !lookupTable.isEmpty()
            && table.compare(lookupTable, Qt::CaseInsensitive) == 0) {
            fields = &lookupFields;
            f.table = lookupTable;
            f.lookup = true;
        }
        if (fields) {
            for (const FieldInfo &i : *fields) {
                // The match ignores case. out receives the database's spelling and type, and is
                // left untouched on failure; the error quotes the spec as written.
                if (i.name.compare(name, Qt::CaseInsensitive) == 0) {
                    f.name = i.name;
                    f.type = i.type;
                    *out = f;
                    return true;
                }
            }
        }
        if (error)
            *error = QStringLiteral("unknown field '%1'").arg(spec);
        return false;
    }

    // A linear search by exact table and name, appending a new slot when the field is absent. E.g.
    // a footer with Totals = Importo and Net = Importo - Pagato gives Importo slot 0 and Pagato
    // slot 1, and a summary total of Importo reuses slot 0.
    int sumIndex(const Field &f)
    {
        for (int i = 0; i < sumFields.size(); ++i)
            if (sumFields.at(i).table == f.table && sumFields.at(i).name == f.name)
                return i;
        sumFields.append(f);
        return int(sumFields.size() - 1);
    }

    bool buildTotals(const ReportTotals &def, bool inGroup, Totals *out, QString *error)
    {
        if (!parseTemplate(def.text, inGroup, &out->text, error))
            return false;
        // Columns without a total keep -1 and print an empty cell.
        out->columnSum = QList<int>(columns.size(), -1);
        for (const QString &t : def.totals) {
            Field f;
            // Totals and Net may name only main-table fields, since allowLookup is false.
            if (!resolve(t, false, &f, error))
                return false;
            if (!isNumeric(f.type)) {
                *error = QStringLiteral("'%1' is not a number and cannot be totalled").arg(t);
                return false;
            }
            bool shown = false;
            // A total must be shown by at least one column other than the running balance. If
            // several columns show the same field, each of them prints the sum.
            for (int c = 0; c < columns.size(); ++c) {
                if (c != balanceColumn && columns.at(c).table == f.table
                    && columns.at(c).name == f.name) {
                    out->columnSum[c] = sumIndex(f);
                    shown = true;
                }
            }
            if (!shown) {
                *error = QStringLiteral("total '%1' is not one of the columns").arg(t);
                return false;
            }
        }
        // Net is taken only when netPlus is set; parseNet sets both names together.
        if (!def.netPlus.isEmpty()) {
            Field plus, minus;
            if (!resolve(def.netPlus, false, &plus, error)
                || !resolve(def.netMinus, false, &minus, error))
                return false;
            if (!isNumeric(plus.type) || !isNumeric(minus.type)) {
                *error = QStringLiteral("Net needs two number fields");
                return false;
            }
            out->netPlus = sumIndex(plus);
            out->netMinus = sumIndex(minus);
        }
        return true;
    }

    bool parseTemplate(const QString &text, bool inGroup, Template *out, QString *error)
    {
        // A placeholder is a brace pair with no braces inside; a lone "{" or "}" stays literal
        // text.
        static const QRegularExpression holder(QStringLiteral("\\{([^{}]*)\\}"));
        qsizetype at = 0;
        auto literal = [&](const QString &t) {
            if (!t.isEmpty())
                out->pieces.append({ Template::Part::Literal, t, -1 });
        };
        // Pieces alternate literal text and placeholders in text order. E.g. "Cliente
        // {RifCliente}: {count}" in a group on RifCliente gives Literal "Cliente ", GroupKey,
        // Literal ": " and Count.
        for (auto it = holder.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            literal(text.mid(at, m.capturedStart() - at));
            at = m.capturedEnd();
            const QString name = m.captured(1).trimmed();
            // {count} and {net} are allowed in every template; {balance} only outside a group,
            // i.e. in the summary.
            if (name.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0) {
                out->pieces.append({ Template::Part::Count, {}, -1 });
                continue;
            }
            if (name.compare(QLatin1String("net"), Qt::CaseInsensitive) == 0) {
                out->pieces.append({ Template::Part::Net, {}, -1 });
                continue;
            }
            if (!inGroup && name.compare(QLatin1String("balance"), Qt::CaseInsensitive) == 0) {
                out->pieces.append({ Template::Part::Balance, {}, -1 });
                continue;
            }
            Field f;
            // In a group template, a main-table name is accepted only when it is the group field
            // itself. Any other name, unknown or not, falls through to the error.
            if (inGroup && resolve(name, true, &f, nullptr)) {
                if (!f.lookup && f.name == groupField.name) {
                    out->pieces.append({ Template::Part::GroupKey, {}, -1 });
                    continue;
                }
                if (f.lookup) {
                    // A lookup field is accepted only when the lookup is keyed by the group field,
                    // which gives each group one lookup row to show.
                    if (lookupFrom.name != groupField.name) {
                        *error = QStringLiteral("'%1': the lookup must be keyed by the group field")
                                     .arg(name);
                        return false;
                    }
                    int index = -1;
                    // templateLookups holds each lookup field once, matched by name, so header and
                    // footer share its indices.
                    for (int i = 0; i < templateLookups.size(); ++i)
                        if (templateLookups.at(i).name == f.name)
                            index = i;
                    if (index < 0) {
                        templateLookups.append(f);
                        index = int(templateLookups.size() - 1);
                    }
                    out->pieces.append({ Template::Part::Lookup, {}, index });
                    continue;
                }
            }
            *error = QStringLiteral("'{%1}' cannot be shown here").arg(name);
            return false;
        }
        literal(text.mid(at));
        return true;
    }

    // Sums are whole numbers, printed with the regional number formatting.
    QString formatSum(qint64 v) const { return regional.toString(v); }

    QString fill(const Template &t, qint64 count, const std::vector<qint64> &sums,
        qsizetype sumBase, int netPlus, int netMinus, const Group *g,
        const QStringList *lookups) const
    {
        QString out;
        for (const Template::Piece &p : t.pieces) {
            switch (p.part) {
            case Template::Part::Literal:
                out += p.text;
                break;
            case Template::Part::Count:
                out += regional.toString(count);
                break;
            case Template::Part::Net:
                // With no Net defined, {net} prints nothing.
                if (netPlus >= 0)
                    out += formatSum(BalanceRule::net(
                        sums[size_t(sumBase + netPlus)], sums[size_t(sumBase + netMinus)]));
                break;
            case Template::Part::Balance:
                // {balance} is the opening balance plus the Net of the given sums, or the opening
                // balance alone when no Net is defined.
                out += formatSum(opening
                    + (netPlus >= 0 ? BalanceRule::net(
                           sums[size_t(sumBase + netPlus)], sums[size_t(sumBase + netMinus)])
                                    : 0));
                break;
            case Template::Part::GroupKey:
                // The key in the spelling first met, not the folded one; it prints nothing when no
                // group is given.
                if (g)
                    out += QString::fromUtf8(g->raw);
                break;
            case Template::Part::Lookup:
                // QStringList::value gives an empty text when the group had no lookup row.
                if (lookups)
                    out += lookups->value(p.lookup);
                break;
            }
        }
        return out;
    }

    // The header has no totals of its own, so a {net} in it uses the footer's Net slots. Group g's
    // sums start at g times the number of sum fields.
    QString groupHeader(size_t g) const
    {
        return fill(header, groups[g].count, groupSums, qsizetype(g * size_t(sumFields.size())),
            footer.netPlus, footer.netMinus, &groups[g], &groupLookup[g]);
    }

    // Builds one text plus one cell per column: a formatted sum where columnSum names a slot, read
    // at base plus that slot, and empty otherwise.
    ReportLine totalsLine(ReportLine::Kind kind, const Totals &t, qint64 count,
        const std::vector<qint64> &sums, qsizetype base, const Group *g,
        const QStringList *lookups) const
    {
        ReportLine l;
        l.kind = kind;
        l.text = fill(t.text, count, sums, base, t.netPlus, t.netMinus, g, lookups);
        for (int c = 0; c < columns.size(); ++c)
            l.cells << (t.columnSum.at(c) >= 0 ? formatSum(sums[size_t(base + t.columnSum.at(c))])
                                               : QString());
        return l;
    }

    QString cell(const ReportColumn &def, const ReportRows &s, int col)
    {
        // A NULL value prints as an empty cell whatever the format.
        if (s.isNull(col))
            return {};
        switch (def.format) {
        case ReportColumn::Format::Integer:
            // An Integer column holding a non-integer value prints as a real number rather than
            // being cut to an integer.
            return s.isInteger(col) ? regional.toString(s.int64(col))
                                    : regional.toString(s.real(col));
        case ReportColumn::Format::Boolean:
            return s.int64(col) != 0 ? def.trueText : def.falseText;
        case ReportColumn::Format::Date: {
            // The first ten characters are read as an ISO date (YYYY-MM-DD), so a trailing time is
            // ignored. Text that is not a valid date prints as stored. Formatted texts are cached
            // by Julian day.
            const std::string_view t = s.text(col);
            const QDate d = QDate::fromString(
                QString::fromLatin1(t.data(), qsizetype(qMin<size_t>(t.size(), 10))), Qt::ISODate);
            if (!d.isValid())
                return s.string(col);
            auto it = dateTexts.constFind(d.toJulianDay());
            if (it == dateTexts.constEnd())
                it = dateTexts.insert(d.toJulianDay(), shortDateText(d, regional));
            return *it;
        }
        case ReportColumn::Format::Time: {
            const QString t = s.string(col);
            // Only hours and minutes: "14:30:15" prints "14:30", and a shorter text prints as it
            // is.
            return t.size() >= 5 ? t.left(5) : t;
        }
        case ReportColumn::Format::Map: {
            const QString v = s.string(col);
            // An exact, case-sensitive match against the Map keys; an unmapped value prints as
            // stored.
            const qsizetype i = def.mapKeys.indexOf(v);
            return i >= 0 ? def.mapTexts.at(i) : v;
        }
        case ReportColumn::Format::Text:
        case ReportColumn::Format::Balance: // made by detail()
            break;
        }
        // One line per row: line breaks inside a text become one blank.
        QString t = s.string(col);
        if (t.contains(u'\n') || t.contains(u'\r') || t.contains(u'\t')) {
            // Replacing "\r\n" first turns a CRLF line break into one blank instead of two.
            t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            for (QChar &c : t)
                if (c == u'\r' || c == u'\n' || c == u'\t')
                    c = u' ';
        }
        return t;
    }

    QList<ReportField> columnFields() const
    {
        QList<ReportField> out;
        out.reserve(columns.size());
        for (const Field &f : columns)
            out << f.ref();
        // detail() reads the minus field at the column just after the shown ones, so it must come
        // last.
        if (balanceColumn >= 0)
            out << balanceMinus.ref(); // read after the shown columns
        return out;
    }

    ReportLine detail(const QList<ReportColumn> &defs, const ReportRows &s, int first)
    {
        ReportLine l;
        l.kind = ReportLine::Kind::Detail;
        l.cells.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            // The running balance changes with every call, so rows must arrive in print order,
            // with running already set for the first of them. openStream, page() and forEachPage
            // each set it before reading.
            if (c == balanceColumn) {
                // The row's value in this column and its value in the minus field, which is read
                // after the shown columns, are combined by BalanceRule::net and added to the
                // balance.
                running
                    += BalanceRule::net(s.int64(first + c), s.int64(first + int(columns.size())));
                l.cells << regional.toString(running);
            } else {
                l.cells << cell(defs.at(c), s, first + c);
            }
        }
        return l;
    }
};

ReportDocument::ReportDocument(std::unique_ptr<Impl> impl, const ReportDefinition &definition,
    const ReportEnvironment &environment) :
      d(std::move(impl)),
      m_def(definition), m_env(environment)
{ }

ReportDocument::~ReportDocument() = default;

// Empty when no database is open.
QString ReportDocument::databasePath() const { return d->db ? d->db->path() : QString(); }

// Zero until the index is finished. For an ungrouped list it is always zero, since finishGroups
// clears the groups.
qsizetype ReportDocument::groupCount() const { return qsizetype(d->groups.size()); }

bool ReportDocument::Impl::openLedger(const QString &path, QString *why)
{
    db = Database::open(path, why);
    if (!db)
        return false;
    // A report reads its rows page by page, as long as they take to come.
    db->setLongWork(true);
    return true;
}

bool ReportDocument::Impl::resolveTables(const ReportDefinition &def, QString *why)
{
    // Tables, as the database spells them.
    const QStringList tables = Schema::tableNames(*db);
    // The match ignores case and returns the database's spelling, or an empty text when no table
    // matches.
    auto findTable = [&](const QString &name) {
        for (const QString &t : tables)
            if (t.compare(name, Qt::CaseInsensitive) == 0)
                return t;
        return QString();
    };
    mainTable = findTable(def.table);
    if (mainTable.isEmpty()) {
        *why = QStringLiteral("no table '%1'").arg(def.table);
        return false;
    }
    mainFields = Schema::fields(*db, mainTable);
    if (def.lookupTable.isEmpty())
        return true;
    lookupTable = findTable(def.lookupTable);
    // The lookup table must exist and must differ from the main table.
    if (lookupTable.isEmpty() || lookupTable == mainTable) {
        *why = QStringLiteral("no lookup table '%1'").arg(def.lookupTable);
        return false;
    }
    lookupFields = Schema::fields(*db, lookupTable);
    // The lookup key must be a field of the lookup table, and the field it is compared with a
    // field of the main table.
    return resolveIn(lookupTable, def.lookupKey, true, &lookupKey, why, def.lookupKey)
        && resolve(def.lookupFrom, false, &lookupFrom, why);
}

bool ReportDocument::Impl::resolveColumns(const ReportDefinition &def, QString *why)
{
    // Every column is kept, a balance column too, so balanceColumn indexes columns directly.
    for (const ReportColumn &c : def.columns) {
        Field f;
        if (!resolve(c.field, true, &f, why))
            return false;
        columns << f;
        if (c.format != ReportColumn::Format::Balance)
            continue;
        // Only one running balance is allowed, and only in a list without groups.
        if (def.grouped || balanceColumn >= 0) {
            *why = QStringLiteral("one running balance, in a list without groups");
            return false;
        }
        if (!resolve(c.balanceMinus, false, &balanceMinus, why))
            return false;
        // The balance column and its minus field must both be number fields of the main table.
        if (f.lookup || !isNumeric(f.type) || !isNumeric(balanceMinus.type)) {
            *why = QStringLiteral("a running balance needs two number fields");
            return false;
        }
        balanceColumn = int(columns.size() - 1);
    }
    return true;
}

bool ReportDocument::Impl::resolveGroupAndTotals(const ReportDefinition &def, QString *why)
{
    // The group field must be a text field of the main table. The totals built below are checked
    // against columns and balanceColumn, so resolveColumns must run first.
    if (def.grouped) {
        if (!resolve(def.group.field, false, &groupField, why))
            return false;
        if (groupField.type != FieldType::Text) {
            *why = QStringLiteral("the group field must be a text field");
            return false;
        }
        // The header is parsed before the footer; both add to templateLookups and sumFields.
        if (!parseTemplate(def.group.header, true, &header, why)
            || !buildTotals(def.group.footer, true, &footer, why))
            return false;
        continued = def.group.continued;
        // headerNeedsTotals makes openGroup query a group's totals before its rows are streamed.
        for (const Template::Piece &piece : header.pieces)
            headerNeedsTotals
                |= piece.part == Template::Part::Count || piece.part == Template::Part::Net;
    }
    // The summary is built last and reuses the sum slots the footer made.
    return !def.hasSummary || buildTotals(def.summary, false, &summary, why);
}

bool ReportDocument::Impl::resolveOrder(
    const ReportDefinition &def, bool *detailNeedsLookup, QString *why)
{
    *detailNeedsLookup = false;
    // The detail rows need the join when any shown column or sort key comes from the lookup table.
    for (const Field &f : columns)
        *detailNeedsLookup |= f.lookup;
    for (const ReportSortKey &k : def.sort) {
        Field f;
        if (!resolve(k.field, true, &f, why))
            return false;
        *detailNeedsLookup |= f.lookup;
        order << ReportSortField { f.ref(), k.descending };
    }
    return true;
}

bool ReportDocument::Impl::compileSelection(
    const QString &text, bool detailNeedsLookup, QString *why)
{
    // Formula fields may name the lookup table; the resolver hands on the database spellings and
    // the type.
    const FormulaFieldResolver resolver
        = [this](const QString &table, const QString &field, FormulaField *out) {
              Field f;
              if (!resolveIn(table, field, true, &f, nullptr, field))
                  return false;
              out->table = f.table;
              out->field = f.name;
              out->type = f.type;
              return true;
          };
    formulaText = text;
    QString reason;
    if (!SelectionFormula::compile(text, resolver, &formula, &reason)) {
        *why = QStringLiteral("selection formula: ") + reason;
        return false;
    }
    const bool formulaNeedsLookup = formula.tables.contains(lookupTable);
    // The detail rows join the lookup table for shown columns, sort keys or the formula. The index
    // scan reads only the group key and the sums, so it joins only when the formula needs the
    // lookup.
    detailJoin = !lookupTable.isEmpty() && (detailNeedsLookup || formulaNeedsLookup);
    scanJoin = !lookupTable.isEmpty() && formulaNeedsLookup;
    query = std::make_unique<ReportQuery>(*db, mainTable);
    // The folding rule is read once here; the index and the streamed pages both use it.
    codeRule = CodeIndex::ruleOf(*db);
    if (!query->isUsable()) {
        *why = QStringLiteral("the database is not SQLite");
        return false;
    }
    if (!lookupTable.isEmpty())
        query->setLookup(lookupTable, lookupKey.ref(), lookupFrom.ref());
    // The condition is set on the query, so it applies to every read made through it.
    query->setSelection(formula.condition);
    return true;
}

// The index: one scan over the selected rows, grouped and summed here rather
// than by the engine, which would sort the whole selection first.
bool ReportDocument::Impl::startIndex(bool grouped, QString *why)
{
    // The summed fields in slot order, which readIndex reads as columns 1 onward.
    QList<ReportField> summed;
    for (const Field &f : sumFields)
        summed << f.ref();
    scan = std::make_unique<IndexScan>(codeRule);
    // When grouped, the scan returns the group field as its key; an ungrouped scan asks for no
    // key.
    scan->rows = query->scan(
        grouped ? std::optional<ReportField>(groupField.ref()) : std::nullopt, summed, scanJoin);
    if (scan->rows->ok())
        return true;
    *why = scan->rows->error();
    return false;
}

bool ReportDocument::Impl::readIndex(bool grouped, qint64 budget, bool *done, QString *why)
{
    IndexScan &x = *scan;
    ReportRows &s = *x.rows;
    const size_t nSums = size_t(sumFields.size());
    *done = false;
    // A budget of zero or less reads to the end. Otherwise at most budget rows are read per call,
    // so a caller can read the index in slices between other work.
    for (qint64 read = 0; budget <= 0 || read < budget; ++read) {
        // The end of the rows counts as done only when no error is pending; an error keeps done
        // false.
        if (!s.next()) {
            if (!s.ok()) {
                *why = s.error();
                return false;
            }
            *done = true;
            return true;
        }
        size_t g = 0;
        if (grouped) {
            const std::string_view key = s.text(0);
            bool added = false;
            // Keys that fold alike share one group number. A new number gets the key as first
            // spelled, a zero count and nSums zero sums, which keeps the vectors in step with the
            // numbers.
            g = x.index.add(key, &added);
            if (added) {
                x.raws.emplace_back(key.data(), qsizetype(key.size()));
                x.counts.push_back(0);
                x.sums.resize(x.sums.size() + nSums, 0);
            }
        } else if (x.counts.empty()) {
            x.counts.push_back(0);
            x.sums.resize(nSums, 0);
        }
        ++x.counts[g];
        for (size_t i = 0; i < nSums; ++i)
            x.sums[g * nSums + i] += s.int64(int(i) + 1);
    }
    return true;
}

void ReportDocument::Impl::finishGroups(bool grouped)
{
    IndexScan &x = *scan;
    const size_t nSums = size_t(sumFields.size());
    // Adds up the buckets into rows and grandSums and turns each bucket into a Group. Ungrouped,
    // raws is empty, so the bucket's raw key stays empty.
    grandSums.assign(nSums, 0);
    rows = 0;
    groups.clear();
    for (size_t g = 0; g < x.counts.size(); ++g) {
        rows += x.counts[g];
        for (size_t i = 0; i < nSums; ++i)
            grandSums[i] += x.sums[g * nSums + i];
        Group ng;
        ng.raw = x.raws.empty() ? QByteArray() : x.raws[g];
        ng.folded = CodeIndex::folded(
            std::string_view(ng.raw.constData(), size_t(ng.raw.size())), codeRule);
        ng.count = x.counts[g];
        groups.push_back(std::move(ng));
    }
    if (!grouped) {
        // The single bucket's sums become groupSums. The scan's vector is given up, and the scan
        // is reset once the index is complete.
        groupSums = std::move(x.sums);
        groups.clear(); // an ungrouped list has no group entries
        return;
    }
    // Groups in the engine's NOCASE order, which the streamed rows follow too.
    std::vector<size_t> idx(groups.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    // Groups are sorted by their folded key bytes, and groupSums is rearranged to follow: group i
    // takes the sums of old bucket idx[i]. E.g. buckets met as "b" then "a" give idx [1, 0].
    std::sort(idx.begin(), idx.end(),
        [this](size_t a, size_t b) { return groups[a].folded < groups[b].folded; });
    std::vector<Group> sorted;
    sorted.reserve(idx.size());
    groupSums.resize(x.sums.size());
    for (size_t i = 0; i < idx.size(); ++i) {
        sorted.push_back(std::move(groups[idx[i]]));
        std::copy_n(x.sums.begin() + qsizetype(idx[i] * nSums), nSums,
            groupSums.begin() + qsizetype(i * nSums));
    }
    groups = std::move(sorted);
}

bool ReportDocument::Impl::readGroupLookups(QString *why)
{
    groupLookup.assign(groups.size(), QStringList());
    if (templateLookups.isEmpty() || groups.empty())
        return true;
    // Keys are added in group order, so the number find() returns is the group's index.
    CodeIndex byKey(codeRule); // numbers the groups in their order
    for (const Group &g : groups)
        byKey.add(g.folded);
    QList<ReportField> values;
    for (const Field &f : templateLookups)
        values << f.ref();
    // Column 0 of each row is the lookup key; the templateLookups values follow it.
    const std::unique_ptr<ReportRows> found = query->lookupRows(lookupKey.ref(), values);
    ReportRows &s = *found;
    while (s.next()) {
        const size_t g = byKey.find(s.text(0));
        // Rows whose key matches no group are skipped. If several rows share a group's key, the
        // last one read wins.
        if (g == CodeIndex::npos)
            continue;
        QStringList texts;
        for (int i = 0; i < templateLookups.size(); ++i)
            texts << s.string(i + 1);
        groupLookup[g] = texts;
    }
    if (s.ok())
        return true;
    *why = s.error();
    return false;
}

bool ReportDocument::Impl::openStream(bool grouped, QString *why)
{
    stream = std::make_unique<PageStream>();
    PageStream &st = *stream;
    // The read order is the shown columns, then the balance's minus field if any, then the sum
    // fields; when grouped, firstRows puts the group key before them all.
    QList<ReportField> read = columnFields();
    st.first = grouped ? 1 : 0;
    st.sumsAt = st.first + int(read.size());
    for (const Field &f : sumFields)
        read << f.ref();
    st.grand.assign(size_t(sumFields.size()), 0);
    // The first page starts the running balance afresh from the opening balance.
    running = opening;
    st.rows = query->firstRows(read, detailJoin, order,
        grouped ? std::optional<ReportField>(groupField.ref()) : std::nullopt);
    if (st.rows->ok())
        return true;
    *why = st.rows->error();
    // A failed open leaves no stream, so the next request tries again.
    stream.reset();
    return false;
}

// A group starts with the row just read: its header, with the lookup's texts
// (and its totals when the header shows them) read for it alone.
bool ReportDocument::Impl::openGroup(QString *why)
{
    PageStream &st = *stream;
    // The group key sits just before the first shown column.
    const std::string_view key = st.rows->text(st.first - 1);
    st.group = Group();
    st.group.raw = QByteArray(key.data(), qsizetype(key.size()));
    st.group.folded = CodeIndex::folded(key, codeRule);
    // count starts at zero and grows in placeDetail, so the footer later shows the rows actually
    // placed.
    st.group.headerLine = st.pos;
    st.groupSums.assign(size_t(sumFields.size()), 0);
    st.groupLookup.clear();
    const QString keyText = QString::fromUtf8(st.group.raw);
    // One lookup query per group, for its key alone; with no matching row the lookup texts stay
    // empty.
    if (!templateLookups.isEmpty()) {
        QList<ReportField> values;
        for (const Field &f : templateLookups)
            values << f.ref();
        const std::unique_ptr<ReportRows> found
            = query->lookupRow(lookupKey.ref(), values, keyText);
        if (found->next())
            for (int i = 0; i < templateLookups.size(); ++i)
                st.groupLookup << found->string(i);
        else if (!found->ok())
            return (*why = found->error(), false);
    }
    qint64 count = 0;
    std::vector<qint64> sums(size_t(sumFields.size()), 0);
    // The stream has not read the group's rows yet, so a header showing {count} or {net} gets them
    // from a separate totals query for this key.
    if (headerNeedsTotals) {
        QList<ReportField> summed;
        for (const Field &f : sumFields)
            summed << f.ref();
        const std::unique_ptr<ReportRows> t
            = query->groupTotals(groupField.ref(), keyText, summed, scanJoin);
        if (!t->next())
            return (*why = t->ok() ? QStringLiteral("no totals") : t->error(), false);
        count = t->int64(0);
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] = t->int64(int(i) + 1);
    }
    // These sums belong to this group alone, so they start at base 0.
    st.header
        = fill(header, count, sums, 0, footer.netPlus, footer.netMinus, &st.group, &st.groupLookup);
    st.inGroup = true;
    return true;
}

void ReportDocument::Impl::placeDetail(const ReportDefinition &def, ReportPage *pg, qint64 start)
{
    PageStream &st = *stream;
    ReportLine l = detail(def.columns, *st.rows, st.first);
    // slot is the line within the page, counted from its top.
    l.slot = int(st.pos - start);
    pg->lines.append(l);
    for (size_t i = 0; i < st.grand.size(); ++i) {
        const qint64 v = st.rows->int64(st.sumsAt + int(i));
        st.grand[i] += v;
        // Each row adds to the grand sums and, in a grouped list, to its group's sums for the
        // footer.
        if (def.grouped)
            st.groupSums[i] += v;
    }
    ++st.group.count;
    ++st.seen;
    ++st.pos;
    // The row is used up; the next readRow() fetches another.
    st.haveRow = false;
}

// After the last row: the no-data line, then the summary. False when the
// page is full first.
bool ReportDocument::Impl::placeEnd(
    const ReportDefinition &def, ReportPage *pg, qint64 start, qint64 P)
{
    PageStream &st = *stream;
    // With no rows, the no-data line takes position 0 once, even when this is called again for a
    // later page.
    if (st.seen == 0 && !st.noDataPlaced) {
        pg->lines.append({ ReportLine::Kind::NoData, 0, def.noData, {} });
        st.pos = 1;
        st.noDataPlaced = true;
    }
    if (def.hasSummary && !st.summaryPlaced) {
        // A blank line goes before the summary unless the summary would open a page. If that
        // leaves no room, false ends this page, and the next call places the summary at the top of
        // the next page.
        if (st.pos % P != 0)
            ++st.pos;
        if (st.pos >= start + P)
            return false;
        ReportLine l = totalsLine(
            ReportLine::Kind::Summary, summary, st.seen, st.grand, 0, nullptr, nullptr);
        l.slot = int(st.pos - start);
        pg->lines.append(l);
        ++st.pos;
        st.summaryPlaced = true;
    }
    // done ends makePage's loop and the streaming.
    st.done = true;
    return true;
}

bool ReportDocument::Impl::makePage(const ReportDefinition &def, qint64 P, QString *why)
{
    PageStream &st = *stream;
    ReportPage pg;
    pg.number = int(st.pages.size()) + 1;
    // Page n covers positions start to end-1.
    const qint64 start = qint64(pg.number - 1) * P, end = start + P;
    // A group left open by the previous page repeats its header with the continued text.
    if (st.inGroup)
        pg.continued = st.header + QLatin1Char(' ') + continued;
    // Fetches the next row unless one is waiting or the rows have ended; it is false only on a
    // read error.
    auto readRow = [&] {
        if (st.haveRow || st.ended)
            return true;
        st.haveRow = st.rows->next();
        st.ended = !st.haveRow;
        return st.haveRow || st.rows->ok();
    };
    while (st.pos < end && !st.done) {
        if (!readRow())
            return (*why = st.rows->error(), false);
        // Ungrouped, every row is the same group; grouped, the row must fold to the open group's
        // key.
        const bool sameGroup = st.haveRow
            && (!def.grouped
                || (st.inGroup && sameFolded(st.rows->text(0), st.group.folded, codeRule)));
        if (sameGroup) {
            placeDetail(def, &pg, start);
        } else if (st.inGroup) {
            ReportLine l = totalsLine(ReportLine::Kind::GroupFooter, footer, st.group.count,
                st.groupSums, 0, &st.group, &st.groupLookup);
            l.slot = int(st.pos - start);
            pg.lines.append(l);
            ++st.pos;
            st.inGroup = false;
        } else if (st.haveRow) {
            // Before a new group comes a blank line unless at the top of a page, then a jump to
            // the next page when fewer than two lines remain. With P = 10, from pos 7 the header
            // goes at 8 and its row at 9. From pos 8 the blank makes 9; one line is left, so pos
            // jumps to 10 and the page ends with the row still waiting.
            if (st.pos % P != 0)
                ++st.pos;
            if (P - st.pos % P < 2) // a header keeps its first row with it
                st.pos += P - st.pos % P;
            if (st.pos >= end)
                break;
            if (!openGroup(why))
                return false;
            pg.lines.append({ ReportLine::Kind::GroupHeader, int(st.pos - start), st.header, {} });
            ++st.pos;
        } else if (!placeEnd(def, &pg, start, P)) {
            break;
        }
    }
    // Whether anything is left for another page.
    if (!st.done && !readRow())
        return (*why = st.rows->error(), false);
    // The page may fill exactly as the last row or footer is placed. When nothing else is owed at
    // that point (rows or the no-data line placed, and the summary placed or absent), done is set
    // now so that no empty page follows.
    if (!st.done && st.ended && !st.inGroup && (st.seen > 0 || st.noDataPlaced)
        && (!def.hasSummary || st.summaryPlaced))
        st.done = true;
    // Streamed pages leave pg.count unset, since the total is not known until the index is
    // complete.
    st.pages.push_back(pg);
    return true;
}

std::unique_ptr<ReportDocument> ReportDocument::prepare(const ReportDefinition &def,
    const QString &databasePath, const QString &formulaText, const ReportEnvironment &env,
    bool snapshot, QString *error, bool *unreadable, Index index)
{
    QString why;
    if (unreadable)
        *unreadable = false;
    // ledgerAtFault is true for failures in opening the database or holding its snapshot; every
    // other failure reports false in *unreadable.
    auto fail = [&](bool ledgerAtFault) -> std::unique_ptr<ReportDocument> {
        if (unreadable)
            *unreadable = ledgerAtFault;
        if (error)
            *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    Impl &p = *impl;
    // These are set before anything reads rows, because cell formatting and the running balance
    // use them.
    p.regional = env.regional;
    p.opening = env.openingBalance;
    if (!p.openLedger(databasePath, &why))
        return fail(true);
    bool detailNeedsLookup = false;
    // The order matters: each step uses what the steps before it resolved.
    if (!p.resolveTables(def, &why) || !p.resolveColumns(def, &why)
        || !p.resolveGroupAndTotals(def, &why) || !p.resolveOrder(def, &detailNeedsLookup, &why)
        || !p.compileSelection(formulaText, detailNeedsLookup, &why))
        return fail(false);

    // The Impl moves into the document before the snapshot is taken, so a failure from here on
    // destroys it along with the document.
    std::unique_ptr<ReportDocument> doc(new ReportDocument(std::move(impl), def, env));
    Impl &q = *doc->d;
    // On a server a report always reads one moment of the ledger: its pages
    // agree with each other, and its long reads come a batch at a time
    // without holding up any other desk.
    if ((snapshot || q.query->isServer()) && !q.query->holdSnapshot(&why))
        return fail(true);
    if (!q.startIndex(def.grouped, &why))
        return fail(false);
    // With Index::Later only the scan is started. The caller reads it through advanceIndex, and
    // the first pages can be streamed meanwhile.
    if (index == Index::Later)
        return doc;
    // A budget of 0 reads the whole index now.
    if (!doc->advanceIndex(0, &why))
        return fail(false);
    return doc;
}

bool ReportDocument::advanceIndex(qint64 rows, QString *error)
{
    Impl &q = *d;
    // Once the index is complete, further calls do nothing.
    if (q.complete)
        return true;
    QString why;
    bool done = false;
    if (!q.readIndex(m_def.grouped, rows, &done, &why)
        || (done && (q.finishGroups(m_def.grouped), !q.readGroupLookups(&why)))) {
        if (error)
            *error = why;
        return false;
    }
    if (!done)
        return true;
    // Every statement of the first pages and of the scan ends here.
    q.stream.reset();
    q.scan.reset();
    q.complete = true;
    m_rowCount = q.rows;
    // Until now the pagination only kept the height; run again, it lays out the whole run.
    setLinesPerPage(m_linesPerPage);
    return true;
}

bool ReportDocument::isComplete() const { return d->complete; }

int ReportDocument::pagesMade() const
{
    // Before completion only the pages streamed so far count.
    if (d->complete)
        return d->pages;
    return d->stream ? int(d->stream->pages.size()) : 0;
}

bool ReportDocument::hasPage(int index)
{
    if (index < 0)
        return false;
    if (d->complete)
        return index < d->pages;
    if (index < pagesMade())
        return true;
    // Before any stream is opened, page 0 is reported as existing, since a run prints at least the
    // no-data line.
    if (!d->stream)
        return index == 0;
    // The next unmade page exists as long as the stream has not finished.
    return index == pagesMade() && !d->stream->done;
}

QString ReportDocument::subtitle() const
{
    // The selection text appears only when the definition has a Selection template and a formula
    // was given.
    if (m_def.selection.isEmpty() || d->formulaText.trimmed().isEmpty())
        return m_def.subtitle;
    // Fields by the heading of the column that shows them, else by name.
    const auto fieldName = [this](const QString &table, const QString &field) {
        Field f;
        if (d->resolveIn(table, field, true, &f, nullptr, field)) {
            for (int c = 0; c < d->columns.size(); ++c)
                if (d->columns.at(c).table == f.table && d->columns.at(c).name == f.name
                    && !m_def.columns.at(c).heading.isEmpty())
                    return m_def.columns.at(c).heading;
            return f.name;
        }
        return field;
    };
    // An invalid date prints as its year, month and day numbers joined by '-', unpadded.
    const auto dateText = [this](int y, int m, int day) {
        const QDate date(y, m, day);
        return date.isValid() ? shortDateText(date, d->regional)
                              : QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(day);
    };
    QString selection = m_def.selection;
    selection.replace(QLatin1String("{selection}"),
        SelectionFormula::describe(d->formulaText, m_def.selectionWords, fieldName, dateText));
    // When both exist, the subtitle and the selection are joined by a bullet.
    return m_def.subtitle.isEmpty() ? selection
                                    : m_def.subtitle + QStringLiteral("  \u2022  ") + selection;
}

void ReportDocument::setLinesPerPage(int linesPerPage)
{
    // At least three lines per page, whatever the caller asks.
    const qint64 P = qMax(3, linesPerPage);
    Impl &q = *d;
    if (!q.complete) {
        // Pages already made for another height are made again.
        if (P != m_linesPerPage)
            q.stream.reset();
        m_linesPerPage = int(P);
        return;
    }
    m_linesPerPage = int(P);
    qint64 pos = 0;
    // Jumps to the next page when fewer than room lines remain on the current one.
    auto startNewPageIfLess = [&](qint64 room) {
        if (P - pos % P < room)
            pos += P - pos % P;
    };
    // A blank line before a block, unless the block starts a page.
    auto spacer = [&] {
        if (pos % P != 0)
            ++pos;
    };
    // The same arithmetic as makePage. E.g. P = 10 with groups of 3 and 4 rows and a summary:
    // header 0, rows 1-3, footer 4; blank 5, header 6, rows 7-10, footer 11; blank 12, summary 13.
    // The 14 lines make 2 pages.
    if (q.rows == 0) {
        pos = 1; // the no-data line
    } else if (m_def.grouped) {
        for (Group &g : q.groups) {
            spacer();
            startNewPageIfLess(2); // a header keeps its first row with it
            g.headerLine = pos;
            // A header, the group's rows and its footer.
            pos += g.count + 2;
        }
    } else {
        // Plain rows fill the positions from 0 with no blank lines.
        pos = q.rows;
    }
    q.summaryLine = -1;
    if (m_def.hasSummary) {
        spacer();
        startNewPageIfLess(1);
        q.summaryLine = pos;
        ++pos;
    }
    q.totalLines = pos;
    // The line count divided by P, rounded up, and never less than one page.
    q.pages = int(qMax<qint64>(1, (pos + P - 1) / P));
}

// Zero until the index is complete; pagesMade() counts the streamed pages.
int ReportDocument::pageCount() const { return d->complete ? d->pages : 0; }

bool ReportDocument::streamedPage(int index, ReportPage *out, QString *error)
{
    Impl &q = *d;
    QString why;
    // The stream is opened on first use. Pages are made in order until the asked one exists or the
    // rows end.
    if (!q.stream && !q.openStream(m_def.grouped, &why)) {
        if (error)
            *error = why;
        return false;
    }
    while (int(q.stream->pages.size()) <= index && !q.stream->done) {
        if (!q.makePage(m_def, m_linesPerPage, &why)) {
            // After a failure the stream is dropped, so a later call starts again from page one.
            q.stream.reset();
            if (error)
                *error = why;
            return false;
        }
    }
    // A negative index, or one past the last page, fails with "no page N".
    if (index < 0 || index >= int(q.stream->pages.size())) {
        if (error)
            *error = QStringLiteral("no page %1").arg(index + 1);
        return false;
    }
    *out = q.stream->pages[size_t(index)];
    return true;
}

// Long: one page of a whole run in reading order (the no-data line, the
// groups crossing the page with header, rows and footer, or the plain rows
// with their running balance, then the summary), each piece one ranged read.
bool ReportDocument::page(int index, ReportPage *out, QString *error)
{
    // Until the index is complete, pages come from the stream.
    if (!d->complete)
        return streamedPage(index, out, error);
    Impl &q = *d;
    const qint64 P = m_linesPerPage;
    ReportPage pg;
    pg.number = index + 1;
    pg.count = q.pages;
    const qint64 start = qint64(index) * P, end = start + P;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (index < 0 || index >= q.pages)
        return fail(QStringLiteral("no page %1").arg(index + 1));

    // An empty run prints only the no-data line, and the summary if any, on its one page.
    if (q.rows == 0 && start == 0)
        pg.lines.append({ ReportLine::Kind::NoData, 0, m_def.noData, {} });
    if (m_def.grouped) {
        const size_t nSums = size_t(q.sumFields.size());
        // The first group whose footer is at or after the page's start. Groups are ordered by
        // headerLine, so their footer lines rise too.
        auto g = size_t(std::lower_bound(q.groups.begin(), q.groups.end(), start,
                            [](const Group &a, qint64 s) { return a.footerLine() < s; })
            - q.groups.begin());
        // Every group whose header falls before the page's end crosses this page.
        for (; g < q.groups.size() && q.groups[g].headerLine < end; ++g) {
            const Group &gr = q.groups[g];
            // A group that began on an earlier page gives no header line; the first such group's
            // header becomes the page's continued text.
            if (gr.headerLine >= start)
                pg.lines.append({ ReportLine::Kind::GroupHeader, int(gr.headerLine - start),
                    q.groupHeader(g), {} });
            else if (pg.continued.isEmpty())
                pg.continued = q.groupHeader(g) + QLatin1Char(' ') + q.continued;
            // The group's rows that fall on this page, counted from zero. E.g. a group with
            // headerLine 6 and count 4 on page two of P = 10 gives r0 = 3 and r1 = 4, and that
            // last row lands at slot 0.
            const qint64 r0 = qMax<qint64>(0, start - gr.headerLine - 1);
            const qint64 r1 = qMin<qint64>(gr.count, end - gr.headerLine - 1);
            if (r1 > r0) {
                // One ranged read of just those rows of this group: limit r1 - r0, offset r0.
                const std::unique_ptr<ReportRows> rows
                    = q.query->detailRows(q.columnFields(), q.detailJoin, q.order,
                        q.groupField.ref(), QString::fromUtf8(gr.raw), r1 - r0, r0);
                ReportRows &s = *rows;
                qint64 r = r0;
                // Stops at r1 even if the read returns more rows.
                while (s.next() && r < r1) {
                    ReportLine l = q.detail(m_def.columns, s, 0);
                    l.slot = int(gr.headerLine + 1 + r - start);
                    pg.lines.append(l);
                    ++r;
                }
                if (!s.ok())
                    return fail(s.error());
            }
            // The footer is added only when its position is on this page.
            if (gr.footerLine() >= start && gr.footerLine() < end) {
                ReportLine l = q.totalsLine(ReportLine::Kind::GroupFooter, q.footer, gr.count,
                    q.groupSums, qsizetype(g * nSums), &gr, &q.groupLookup[g]);
                l.slot = int(gr.footerLine() - start);
                pg.lines.append(l);
            }
        }
    } else if (start < q.rows) {
        const qint64 r1 = qMin(q.rows, end);
        // A page reached in the middle of the list needs the running balance as it stood before
        // its first row, read as the net of the first start rows.
        if (q.balanceColumn >= 0) {
            const std::optional<qint64> before
                = q.query->netOfFirst(q.columns.at(q.balanceColumn).ref(), q.balanceMinus.ref(),
                    q.detailJoin, q.order, start);
            if (!before)
                return fail(QStringLiteral("the running balance cannot be read"));
            q.running = q.opening + *before;
        }
        // Ungrouped detail reads begin with the shown columns, so detail() reads from column 0.
        const std::unique_ptr<ReportRows> rows = q.query->detailRows(
            q.columnFields(), q.detailJoin, q.order, std::nullopt, QString(), r1 - start, start);
        ReportRows &s = *rows;
        qint64 r = start;
        while (s.next() && r < r1) {
            ReportLine l = q.detail(m_def.columns, s, 0);
            l.slot = int(r - start);
            pg.lines.append(l);
            ++r;
        }
        if (!s.ok())
            return fail(s.error());
    }
    // The summary is added only on the page that holds its position.
    if (q.summaryLine >= start && q.summaryLine < end) {
        ReportLine l = q.totalsLine(
            ReportLine::Kind::Summary, q.summary, q.rows, q.grandSums, 0, nullptr, nullptr);
        l.slot = int(q.summaryLine - start);
        pg.lines.append(l);
    }
    *out = pg;
    return true;
}

// Long: the pages of page() in the same shape, streamed from one read of all
// the rows; kept alike so the two are read side by side.
bool ReportDocument::forEachPage(
    const std::function<bool(const ReportPage &)> &sink, QString *error)
{
    // A whole run knows its page count from the first page on.
    if (!advanceIndex(0, error))
        return false;
    Impl &q = *d;
    const qint64 P = m_linesPerPage;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // One read of all the rows in print order, with the group key first when grouped.
    const std::unique_ptr<ReportRows> rows = q.query->allRows(q.columnFields(), q.detailJoin,
        q.order, m_def.grouped ? std::optional<ReportField>(q.groupField.ref()) : std::nullopt);
    ReportRows &s = *rows;
    if (!s.ok())
        return fail(s.error());
    const int first = m_def.grouped ? 1 : 0;
    const size_t nSums = size_t(q.sumFields.size());
    q.running = q.opening;
    size_t g = 0;
    qint64 inGroup = 0; // rows of group g already streamed
    qint64 streamed = 0;
    // Each row must exist and belong to the group the index expects. A shorter read, or a row of
    // another group, means the data changed since the index was read, and the run fails.
    auto nextRow = [&](ReportLine *l) -> bool {
        if (!s.next())
            return fail(s.ok() ? QStringLiteral("the data changed while printing") : s.error());
        if (m_def.grouped && !sameFolded(s.text(0), q.groups[g].folded, q.codeRule))
            return fail(QStringLiteral("the data changed while printing"));
        *l = q.detail(m_def.columns, s, first);
        ++streamed;
        return true;
    };
    for (int index = 0; index < q.pages; ++index) {
        ReportPage pg;
        pg.number = index + 1;
        pg.count = q.pages;
        const qint64 start = qint64(index) * P, end = start + P;
        if (q.rows == 0 && start == 0)
            pg.lines.append({ ReportLine::Kind::NoData, 0, m_def.noData, {} });
        if (m_def.grouped) {
            // g and inGroup carry over from one page to the next, so a group that runs over a page
            // resumes at its next row.
            for (; g < q.groups.size() && q.groups[g].headerLine < end;) {
                const Group &gr = q.groups[g];
                if (gr.headerLine >= start)
                    pg.lines.append({ ReportLine::Kind::GroupHeader, int(gr.headerLine - start),
                        q.groupHeader(g), {} });
                else if (pg.continued.isEmpty())
                    pg.continued = q.groupHeader(g) + QLatin1Char(' ') + q.continued;
                // Rows continue while this group has rows left and the next row's position is
                // still on the page.
                while (inGroup < gr.count && gr.headerLine + 1 + inGroup < end) {
                    ReportLine l;
                    if (!nextRow(&l))
                        return false;
                    l.slot = int(gr.headerLine + 1 + inGroup - start);
                    pg.lines.append(l);
                    ++inGroup;
                }
                // A footer off this page means the group continues; the loop breaks with g
                // unchanged.
                if (gr.footerLine() >= end)
                    break; // the group goes on over the page
                ReportLine l = q.totalsLine(ReportLine::Kind::GroupFooter, q.footer, gr.count,
                    q.groupSums, qsizetype(g * nSums), &gr, &q.groupLookup[g]);
                l.slot = int(gr.footerLine() - start);
                pg.lines.append(l);
                ++g;
                inGroup = 0;
            }
        } else {
            while (streamed < q.rows && streamed < end) {
                ReportLine l;
                if (!nextRow(&l))
                    return false;
                // streamed already counts this row, hence the minus one.
                l.slot = int(streamed - 1 - start);
                pg.lines.append(l);
            }
        }
        if (q.summaryLine >= start && q.summaryLine < end) {
            ReportLine l = q.totalsLine(
                ReportLine::Kind::Summary, q.summary, q.rows, q.grandSums, 0, nullptr, nullptr);
            l.slot = int(q.summaryLine - start);
            pg.lines.append(l);
        }
        // The sink may stop the run by returning false; no error text is set then.
        if (!sink(pg))
            return false;
    }
    return true;
}
