// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportDefinition.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// One "Name = value" line of a section: the key lowercased for matching, the value trimmed but
// left in its own case, and the 1-based line number that error messages quote.
struct Entry {
    QString key; // lower case
    QString value;
    int line = 0;
};

// A bracketed header with the settings under it in file order. Repeated headers such as several
// [Column] stay separate sections. The name is trimmed and lowercased, so "[ Column ]" reads as
// "column".
struct Section {
    QString name; // lower case
    int line = 0;
    QList<Entry> entries;
};

// Splits the text into sections and keeps the failure message. fail() returns false so each check
// can end with "return r.fail(...)". Every caller stops at the first false, so error holds the
// first problem found.
class Reader {
public:
    QString error;

    bool fail(int line, const QString &why)
    {
        error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    }

    bool split(const QString &text, QList<Section> *sections)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QString l = lines.at(i);
            // A trailing "\r" from CRLF line ends is chopped, so CRLF files read like LF ones.
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
            const QString t = l.trimmed();
            // Blank lines and lines starting with ';' or '#' are comments, even inside a section.
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
                continue;
            if (t.startsWith(QLatin1Char('['))) {
                // "[Report" without a closing bracket is an error. "[]" passes here and fails
                // later as an unknown section with an empty name.
                if (!t.endsWith(QLatin1Char(']')))
                    return fail(i + 1, QStringLiteral("section name without ']'"));
                sections->append({ t.mid(1, t.size() - 2).trimmed().toLower(), i + 1, {} });
                continue;
            }
            // Only the first '=' splits the line, so a value may hold more: "Lookup =
            // Customers.Codice = RifCliente" gives key "lookup" and value "Customers.Codice =
            // RifCliente". eq <= 0 rejects a line with no '=' and also one that starts with it,
            // which would have an empty name.
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return fail(i + 1, QStringLiteral("expected 'Name = value'"));
            // A setting must follow some section header; a file cannot open with a bare setting.
            if (sections->isEmpty())
                return fail(i + 1, QStringLiteral("setting outside a section"));
            sections->last().entries.append(
                { t.left(eq).trimmed().toLower(), t.mid(eq + 1).trimmed(), i + 1 });
        }
        return true;
    }
};

// A comma list with items trimmed and empty ones dropped: " A, ,B " gives ["A", "B"].
QStringList list(const QString &value)
{
    QStringList out;
    for (const QString &p : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

bool parseNet(const QString &value, QString *plus, QString *minus)
{
    // Exactly two names around one '-', neither holding blanks or '-': "Dare - Avere" gives plus
    // "Dare" and minus "Avere", while "A-B-C" or "A - " fail and leave both outputs untouched.
    static const QRegularExpression form(QStringLiteral("^\\s*([^\\s-]+)\\s*-\\s*([^\\s-]+)\\s*$"));
    const auto m = form.match(value);
    if (!m.hasMatch())
        return false;
    *plus = m.captured(1);
    *minus = m.captured(2);
    return true;
}

bool parseNumber(const QString &value, double min, double max, double *out)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Map(T=Telefonata; R=Rapportino) or Boolean(Sì; No)
bool parseFormat(const QString &value, ReportColumn *c)
{
    // A word, then an optional bracketed argument list split at ';'. hasArgs is false for both
    // "Text" and "Text()". The plain formats Text, Integer, Date and Time fall through to the
    // final return, which accepts no arguments, so "Integer(x)" fails.
    static const QRegularExpression form(QStringLiteral("^(\\w+)\\s*(?:\\((.*)\\))?$"));
    const auto m = form.match(value.trimmed());
    if (!m.hasMatch())
        return false;
    const QString name = m.captured(1).toLower();
    const QStringList args = m.captured(2).split(QLatin1Char(';'));
    const bool hasArgs = m.capturedLength(2) > 0;
    if (name == QLatin1String("text"))
        c->format = ReportColumn::Format::Text;
    else if (name == QLatin1String("integer"))
        c->format = ReportColumn::Format::Integer;
    else if (name == QLatin1String("date"))
        c->format = ReportColumn::Format::Date;
    else if (name == QLatin1String("time"))
        c->format = ReportColumn::Format::Time;
    else if (name == QLatin1String("balance")) {
        c->format = ReportColumn::Format::Balance;
        // Balance needs exactly one non-empty field name, e.g. "Balance(Avere)"; a second ';'
        // makes it fail.
        if (!hasArgs || args.size() != 1 || args.at(0).trimmed().isEmpty())
            return false;
        c->balanceMinus = args.at(0).trimmed();
        return true;
    } else if (name == QLatin1String("boolean")) {
        c->format = ReportColumn::Format::Boolean;
        // Boolean needs exactly two texts, which may be empty: "Boolean(;)" passes with both
        // blank.
        if (!hasArgs || args.size() != 2)
            return false;
        c->trueText = args.at(0).trimmed();
        c->falseText = args.at(1).trimmed();
        return true;
    } else if (name == QLatin1String("map")) {
        c->format = ReportColumn::Format::Map;
        if (!hasArgs)
            return false;
        // Every argument must hold '='. "Map(T=Telefonata; R=Rapportino)" gives keys T, R and
        // texts Telefonata, Rapportino, kept in two parallel lists and matched by position.
        for (const QString &a : args) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq < 0)
                return false;
            c->mapKeys << a.left(eq).trimmed();
            c->mapTexts << a.mid(eq + 1).trimmed();
        }
        return true;
    } else
        return false;
    return !hasArgs;
}

} // namespace

bool ReportDefinition::load(const QString &path, ReportDefinition *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // At most 1 MiB is read; if bytes remain after that, the file is refused rather than parsed in
    // part. An empty file passes here and fails in parse() for lacking a [Report] section.
    const QByteArray bytes = f.read(1 << 20);
    if (!f.atEnd()) {
        if (error)
            *error = QStringLiteral("%1 is too big for a report definition").arg(path);
        return false;
    }
    // A malformed UTF-8 sequence fails the load rather than reaching the parser as replacement
    // characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        if (error)
            *error = QStringLiteral("%1 is not UTF-8 text").arg(path);
        return false;
    }
    QString why;
    if (!parse(text, out, &why)) {
        // parse() errors already start with "line N: ", so the result reads "path: line N: why".
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

namespace {

bool unknownSetting(Reader &r, const Entry &e)
{
    return r.fail(e.line, QStringLiteral("unknown setting '%1'").arg(e.key));
}

// Text, Totals and Net of a group's footer or of the summary.
bool readTotalsEntry(Reader &r, const Entry &e, ReportTotals *t)
{
    // A summary reaches this for Text, Totals and Net. A group footer sets its text in readGroup
    // under the key "footer" and comes here only for Totals and Net. A repeated Totals line
    // replaces the earlier list.
    if (e.key == QLatin1String("text"))
        t->text = e.value;
    else if (e.key == QLatin1String("totals"))
        t->totals = list(e.value);
    else if (e.key == QLatin1String("net")) {
        if (!parseNet(e.value, &t->netPlus, &t->netMinus))
            return r.fail(e.line, QStringLiteral("Net must read 'Field - Field'"));
    } else
        return unknownSetting(r, e);
    return true;
}

// Lookup = Customers.Codice = RifCliente
bool readLookup(Reader &r, const Entry &e, ReportDefinition &d)
{
    // The value must split into exactly two parts at '=', and its left part must split into
    // exactly two at '.'. "Customers.Codice = RifCliente" gives table Customers, key Codice and
    // main-table field RifCliente. Every part must be non-empty.
    const QStringList parts = e.value.split(QLatin1Char('='));
    const QStringList target = parts.value(0).trimmed().split(QLatin1Char('.'));
    if (parts.size() != 2 || target.size() != 2 || target.at(0).trimmed().isEmpty()
        || target.at(1).trimmed().isEmpty() || parts.at(1).trimmed().isEmpty())
        return r.fail(e.line, QStringLiteral("Lookup must read 'Table.Key = Field'"));
    d.lookupTable = target.at(0).trimmed();
    d.lookupKey = target.at(1).trimmed();
    d.lookupFrom = parts.at(1).trimmed();
    return true;
}

// Sort = Field [Asc|Desc], ...
bool readSort(Reader &r, const Entry &e, ReportDefinition &d)
{
    // Each comma item is a field name, optionally followed by Asc or Desc in any case. "Data desc,
    // Numero" gives Data descending, then Numero ascending. Repeated Sort lines append their keys.
    // list() drops empty items, so w always has a first word.
    for (const QString &k : list(e.value)) {
        const QStringList w = k.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool desc
            = w.size() == 2 && w.at(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        const bool asc
            = w.size() == 2 && w.at(1).compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0;
        if (w.size() > 2 || (w.size() == 2 && !desc && !asc))
            return r.fail(e.line, QStringLiteral("bad sort key '%1'").arg(k));
        d.sort.append({ w.at(0), desc });
    }
    return true;
}

// One setting of the [Report] section.
bool readReportEntry(Reader &r, const Entry &e, ReportDefinition &d)
{
    if (e.key == QLatin1String("title"))
        d.title = e.value;
    else if (e.key == QLatin1String("subtitle"))
        d.subtitle = e.value;
    else if (e.key == QLatin1String("selection"))
        d.selection = e.value;
    else if (e.key == QLatin1String("selectionwords")) {
        // The value is split at ';' with empty words kept, so "a;b;c;d;e;f;g" passes while six or
        // eight words fail. The list is cleared first, so only the last SelectionWords line
        // counts.
        d.selectionWords.clear();
        for (const QString &w : e.value.split(QLatin1Char(';')))
            d.selectionWords << w.trimmed();
        if (d.selectionWords.size() != 7)
            return r.fail(e.line, QStringLiteral("SelectionWords needs seven words"));
    } else if (e.key == QLatin1String("table"))
        d.table = e.value;
    else if (e.key == QLatin1String("lookup"))
        return readLookup(r, e, d);
    else if (e.key == QLatin1String("sort"))
        return readSort(r, e, d);
    else if (e.key == QLatin1String("orientation")) {
        if (e.value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
            d.orientation = ReportDefinition::Orientation::Portrait;
        else if (e.value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
            d.orientation = ReportDefinition::Orientation::Landscape;
        else
            return r.fail(e.line, QStringLiteral("Orientation is Portrait or Landscape"));
    } else if (e.key == QLatin1String("fontsize")) {
        // FontSize accepts 6 to 14 points inclusive; fractions are allowed.
        if (!parseNumber(e.value, 6, 14, &d.fontSize))
            return r.fail(e.line, QStringLiteral("FontSize must be 6 to 14"));
    } else if (e.key == QLatin1String("printedon"))
        d.printedOn = e.value;
    else if (e.key == QLatin1String("pagetext"))
        d.pageText = e.value;
    else if (e.key == QLatin1String("nodata"))
        d.noData = e.value;
    else
        return unknownSetting(r, e);
    return true;
}

// One setting of a [Column] section.
bool readColumnEntry(Reader &r, const Entry &e, ReportColumn &c)
{
    if (e.key == QLatin1String("field"))
        c.field = e.value;
    else if (e.key == QLatin1String("heading"))
        c.heading = e.value;
    else if (e.key == QLatin1String("width")) {
        // "*" stores 0, the marker for the column that takes the width left over. widthMm also
        // defaults to 0, so a column that never sets Width counts as "*" too. Numeric widths are
        // millimetres from 3 to 400.
        if (e.value == QLatin1String("*"))
            c.widthMm = 0;
        else if (!parseNumber(e.value, 3, 400, &c.widthMm))
            return r.fail(e.line, QStringLiteral("Width is millimetres (3-400) or *"));
    } else if (e.key == QLatin1String("align")) {
        // Align is matched in any case and accepts both spellings of centre.
        const QString a = e.value.toLower();
        if (a == QLatin1String("left"))
            c.align = ReportColumn::Align::Left;
        else if (a == QLatin1String("centre") || a == QLatin1String("center"))
            c.align = ReportColumn::Align::Centre;
        else if (a == QLatin1String("right"))
            c.align = ReportColumn::Align::Right;
        else
            return r.fail(e.line, QStringLiteral("Align is Left, Centre or Right"));
    } else if (e.key == QLatin1String("format")) {
        // parseFormat may set c.format before it fails, but the failure ends the whole parse, so
        // the half-set column is never used.
        if (!parseFormat(e.value, &c))
            return r.fail(e.line, QStringLiteral("unknown format '%1'").arg(e.value));
    } else
        return unknownSetting(r, e);
    return true;
}

bool readColumn(Reader &r, const Section &s, ReportDefinition &d)
{
    // Each [Column] section becomes one column, appended in file order, which is the printed
    // order. Its settings apply in turn, so a repeated scalar key keeps its last value.
    ReportColumn c;
    for (const Entry &e : s.entries)
        if (!readColumnEntry(r, e, c))
            return false;
    // The error cites the section's header line, since no single setting is at fault.
    if (c.field.isEmpty())
        return r.fail(s.line, QStringLiteral("[Column] without Field"));
    d.columns.append(c);
    return true;
}

bool readGroup(Reader &r, const Section &s, ReportDefinition &d)
{
    // A second [Group] fails at its own header line; grouped is set before the entries are read.
    if (d.grouped)
        return r.fail(s.line, QStringLiteral("only one [Group] section"));
    d.grouped = true;
    for (const Entry &e : s.entries) {
        // Here "Footer" sets the footer's text, while Totals and Net go through readTotalsEntry; a
        // "Text" key in a group is unknown.
        if (e.key == QLatin1String("field"))
            d.group.field = e.value;
        else if (e.key == QLatin1String("header"))
            d.group.header = e.value;
        else if (e.key == QLatin1String("continued"))
            d.group.continued = e.value;
        else if (e.key == QLatin1String("footer"))
            d.group.footer.text = e.value;
        else if (e.key == QLatin1String("totals") || e.key == QLatin1String("net")) {
            if (!readTotalsEntry(r, e, &d.group.footer))
                return false;
        } else
            return unknownSetting(r, e);
    }
    if (d.group.field.isEmpty())
        return r.fail(s.line, QStringLiteral("[Group] without Field"));
    return true;
}

bool readSection(Reader &r, const Section &s, ReportDefinition &d, bool *sawReport)
{
    // [Report] may appear only once. Its entries are read in order, and the first bad entry stops
    // the parse.
    if (s.name == QLatin1String("report")) {
        if (*sawReport)
            return r.fail(s.line, QStringLiteral("second [Report] section"));
        *sawReport = true;
        for (const Entry &e : s.entries)
            if (!readReportEntry(r, e, d))
                return false;
        return true;
    }
    if (s.name == QLatin1String("column"))
        return readColumn(r, s, d);
    if (s.name == QLatin1String("group"))
        return readGroup(r, s, d);
    // [Summary] takes Text, Totals and Net through readTotalsEntry, once per file.
    if (s.name == QLatin1String("summary")) {
        if (d.hasSummary)
            return r.fail(s.line, QStringLiteral("only one [Summary] section"));
        d.hasSummary = true;
        for (const Entry &e : s.entries)
            if (!readTotalsEntry(r, e, &d.summary))
                return false;
        return true;
    }
    // Names were lowercased by split(), so "[Report]" and "[REPORT]" both match above; anything
    // else ends the parse here.
    return r.fail(s.line, QStringLiteral("unknown section [%1]").arg(s.name));
}

// What the sections must hold between them.
bool checkWhole(Reader &r, const ReportDefinition &d, bool sawReport)
{
    if (!sawReport)
        return r.fail(1, QStringLiteral("no [Report] section"));
    if (d.table.isEmpty())
        return r.fail(1, QStringLiteral("[Report] without Table"));
    if (d.columns.isEmpty())
        return r.fail(1, QStringLiteral("no [Column] section"));
    // Counts columns with widthMm 0: those with "Width = *" and also those that never set Width.
    int flexible = 0;
    for (const ReportColumn &c : d.columns)
        flexible += c.widthMm == 0 ? 1 : 0;
    if (flexible > 1)
        return r.fail(1, QStringLiteral("only one column may have Width = *"));
    return true;
}

} // namespace

// Sections are read in file order into a local definition, stopping at the first failure. *out is
// assigned only on success, so a failed parse leaves the caller's definition unchanged.
bool ReportDefinition::parse(const QString &text, ReportDefinition *out, QString *error)
{
    Reader r;
    QList<Section> sections;
    ReportDefinition d;
    bool sawReport = false;
    bool ok = r.split(text, &sections);
    for (qsizetype i = 0; ok && i < sections.size(); ++i)
        ok = readSection(r, sections.at(i), d, &sawReport);
    ok = ok && checkWhole(r, d, sawReport);
    if (ok)
        *out = d;
    else if (error)
        *error = r.error;
    return ok;
}
