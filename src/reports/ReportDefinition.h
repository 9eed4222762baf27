// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A report definition file (".rpt"): what a printed list reads, in which order,
// which columns it shows and how it groups and totals them. The format is plain
// text in sections, described in docs/REPORTS.md. Loading checks the grammar
// only; the names are checked against the database when a run prepares it.

#include <QList>
#include <QString>
#include <QStringList>

struct ReportColumn {
    enum class Align { Left, Centre, Right };
    enum class Format { Text, Integer, Date, Time, Boolean, Map, Balance };

    QString field; // "Field" of the main table or "Table.Field"
    QString heading;
    double widthMm = 0; // 0: the width left over by the other columns
    Align align = Align::Left;
    Format format = Format::Text;
    QStringList mapKeys; // Map(T=Telefonata; ...): stored value -> printed text
    QStringList mapTexts;
    QString trueText; // Boolean(Sì; No)
    QString falseText;
    // Balance(TokenMinus): the running balance, the report's opening balance
    // plus this column's field minus the named one over the rows so far.
    QString balanceMinus;
};

struct ReportSortKey {
    QString field;
    bool descending = false;
};

// Totals of a group footer or of the closing summary.
struct ReportTotals {
    QString text; // template: {count}, {net}, group fields (in a group)
    QStringList totals; // numeric fields summed under their columns
    QString netPlus; // Net = A - B: sum(A) - sum(B), shown as {net}
    QString netMinus;
};

struct ReportGroup {
    QString field; // text field of the main table the rows are grouped by
    QString header; // template: the group field and lookup fields in braces
    QString continued; // appended to the header repeated on a following page
    ReportTotals footer;
};

struct ReportDefinition {
    enum class Orientation { Portrait, Landscape };

    QString title;
    QString subtitle;
    QString selection; // template shown after the subtitle when a formula is set:
                       // {selection} is the formula in words
    QStringList selectionWords; // and; or; not; in; to; true; false, in the report's language
    QString table; // the main table
    QString lookupTable; // optional: one row of it per main row, by key
    QString lookupKey; // field of the lookup table ...
    QString lookupFrom; // ... equal to this field of the main table
    QList<ReportSortKey> sort;
    Orientation orientation = Orientation::Portrait;
    double fontSize = 9;
    QString printedOn; // text before the print date and time
    QString pageText; // template: {page} and {pages}
    QString noData; // line printed when nothing is selected
    QList<ReportColumn> columns;
    bool grouped = false;
    ReportGroup group;
    bool hasSummary = false;
    ReportTotals summary;

    // Reads and checks a definition file; false with a reason in *error.
    static bool load(const QString &path, ReportDefinition *out, QString *error = nullptr);
    static bool parse(const QString &text, ReportDefinition *out, QString *error = nullptr);
};
