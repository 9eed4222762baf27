// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the report tests: where the shipped definitions are, the
// rows a run printed, and what a PDF file holds.

#include "TestFixture.h"
#include "reports/ReportDocument.h"
#include "reports/ReportPreview.h"
#include "reports/ReportRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace ReportTest {

// The definitions shipped with the program: beside it in the build, or in
// the source tree.
inline QString shippedReports()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
        { QStringLiteral("../src/reports"), QStringLiteral("../../resources/reports"),
            QStringLiteral("../../../resources/reports") })
        if (bin.exists(candidate + QStringLiteral("/mov.rpt")))
            return QDir::cleanPath(bin.filePath(candidate));
    return {};
}

// A test world whose program folder holds the shipped definitions.
inline void useShippedReports(TestApp &app)
{
    const QString dir = shippedReports();
    QVERIFY2(!dir.isEmpty(), "shipped report definitions not found");
    app.ctx().setProgramReportsDir(dir);
}

// The detail rows of pages: the cells of `column` (or all cells joined by "|").
inline QStringList rows(const QList<ReportPage> &pages, int column = -1)
{
    QStringList out;
    for (const ReportPage &p : pages)
        for (const ReportLine &l : p.lines)
            if (l.kind == ReportLine::Kind::Detail)
                out << (column < 0 ? l.cells.join(QLatin1Char('|')) : l.cells.value(column));
    return out;
}

inline QStringList linesOf(const QList<ReportPage> &pages, ReportLine::Kind kind)
{
    QStringList out;
    for (const ReportPage &p : pages)
        for (const ReportLine &l : p.lines)
            if (l.kind == kind)
                out << (l.text + QLatin1Char('|') + l.cells.join(QLatin1Char('|')));
    return out;
}

// Every page of a preview, fetched as its buttons would.
inline QList<ReportPage> previewPages(ReportPreview *preview)
{
    QList<ReportPage> pages;
    for (int i = 0; i < preview->pageCount(); ++i) {
        preview->showPage(i);
        pages << preview->pageContent();
    }
    return pages;
}

// The preview window a run opened (top-level dialogs included), or nullptr.
inline ReportPreview *openPreview()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<ReportPreview *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

inline void closePreviews()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<ReportPreview *>(w))
            p->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Number of pages a PDF file declares, -1 when it is no PDF.
inline int pdfPageCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF"))
        return -1;
    static const QRegularExpression count(
        QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    const auto m = count.match(QString::fromLatin1(bytes));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Writes a report definition into `dir` (the test's current folder is searched first).
inline void writeDefinition(const QString &dir, const QString &name, const QByteArray &text)
{
    QFile f(QDir(dir).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace ReportTest
