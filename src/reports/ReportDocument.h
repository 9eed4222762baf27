// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A report prepared for one run: the definition checked against the database,
// the selection compiled, and a compact index of what will be printed (the
// number of selected rows and, for a grouped report, one entry per group with
// its count and totals, all from one scan). Pages are cut from that index by
// arithmetic, so any page can be fetched on its own with a query for just its
// rows, and a whole run streams rows through one forward-only query. Memory
// stays flat whatever the number of rows.

#include "reports/ReportDefinition.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Database;

struct ReportLine {
    enum class Kind { Detail, GroupHeader, GroupFooter, Summary, NoData };
    Kind kind = Kind::Detail;
    int slot = 0; // line position on the page, 0 = first body line
    QString text; // header, footer, summary and no-data lines
    QStringList cells; // one per column: the row's values, or the totals of a footer/summary
};

struct ReportPage {
    int number = 0; // 1-based
    int count = 0; // pages of the run; 0 while they are still being counted
    QString continued; // the group header repeated at the top of a page that goes on with a group
    QList<ReportLine> lines;
};

// What a run needs to know besides the definition and the data.
struct ReportEnvironment {
    QLocale regional;
    QDateTime printedAt;
    // Where a running balance starts, and what {balance} adds the net to.
    qint64 openingBalance = 0;
    // What a PDF run says when its file would take the place of the ledger
    // (or one of its files), or of something that is not a regular file (%1).
    QString ledgerTargetText {};
    QString irregularTargetText {};
};

class ReportDocument {
public:
    ~ReportDocument();
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    // When the index is read: before prepare() returns, or later, a batch at
    // a time through advanceIndex() while the first pages are already shown.
    enum class Index { Now, Later };

    // Opens `databasePath`, checks the definition's names against it, compiles
    // `formula` and builds the index (or starts to, with Index::Later). With
    // `snapshot` the connection keeps one read transaction until the document
    // goes, so a streamed run sees exactly the data the index was built from.
    // *unreadable tells a ledger that could not be opened or held still from a
    // definition or selection at fault.
    static std::unique_ptr<ReportDocument> prepare(const ReportDefinition &definition,
        const QString &databasePath, const QString &formula, const ReportEnvironment &environment,
        bool snapshot, QString *error, bool *unreadable = nullptr, Index index = Index::Now);

    // Reads up to `rows` more rows of the index (all of them with 0). Once
    // the last is read the document is complete: page count, totals and any
    // page are known, and the statements of the reading are closed.
    bool advanceIndex(qint64 rows, QString *error = nullptr);
    bool isComplete() const;
    // Before the index is complete the pages come in order, each made from
    // the next rows in print order (with no page count): the pages made so
    // far, and whether page `index` is made or can be made next.
    int pagesMade() const;
    bool hasPage(int index);

    const ReportDefinition &definition() const { return m_def; }
    const ReportEnvironment &environment() const { return m_env; }
    QString databasePath() const;
    // The definition's subtitle with {selection} written out.
    QString subtitle() const;

    // Pagination for pages of `linesPerPage` body lines (at least 3).
    void setLinesPerPage(int linesPerPage);
    int linesPerPage() const { return m_linesPerPage; }
    // 0 until the index is complete.
    int pageCount() const;

    qint64 rowCount() const { return m_rowCount; }
    qsizetype groupCount() const;

    // One page (0-based index) with only that page's rows read; before the
    // index is complete, the pages up to it are made in order.
    bool page(int index, ReportPage *out, QString *error = nullptr);

    // Every page in order through one forward-only query, once the index is
    // complete; `sink` returns false to stop (its own error then stands).
    bool forEachPage(const std::function<bool(const ReportPage &)> &sink, QString *error = nullptr);

private:
    struct Impl;
    bool streamedPage(int index, ReportPage *out, QString *error);
    explicit ReportDocument(std::unique_ptr<Impl> impl, const ReportDefinition &definition,
        const ReportEnvironment &environment);

    std::unique_ptr<Impl> d;
    ReportDefinition m_def;
    ReportEnvironment m_env;
    int m_linesPerPage = 50;
    qint64 m_rowCount = 0;
};
