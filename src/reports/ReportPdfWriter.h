// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PDF file of report pages written directly: text in the standard Helvetica
// faces (every PDF reader has them, so nothing is embedded), one text object
// per cell, each page compressed on its own and written out at once. Lists of
// a hundred thousand rows take seconds this way, and memory stays flat.
// Characters outside the Windows Latin set print as "?".
//
// The file is written beside its target under a temporary name and takes the
// target's place only when close() has written it whole: a run that fails or is
// interrupted leaves an earlier file at that name as it was.

#include "data/AtomicFile.h"
#include "reports/ReportCanvas.h"

#include <QList>
#include <QSizeF>
#include <QString>

class ReportPdfWriter final : public ReportCanvas {
public:
    // `ledgers`: files the PDF must never replace (see AtomicFile).
    explicit ReportPdfWriter(const QString &path, const QStringList &ledgers = {});
    ~ReportPdfWriter() override;

    // Starts the temporary file; fails, with the system's reason, when the
    // target is refused (a ledger, not a regular file) or the file cannot be
    // made (a missing folder, no permission).
    WriteResult open(const QSizeF &paperMm, const QString &title);
    // Writes the page tree and the cross-reference table and puts the file in
    // its place; fails, with the system's reason, when anything could not be
    // written (the target is then left as it was).
    WriteResult close();
    // False once a write has failed; the pages still to come are not worth drawing.
    bool isWriting() const { return m_ok; }
    int pageCount() const { return int(m_pages.size()); }

    void setBaseSize(double points) override;
    double ascent(Font font) override;
    double descent(Font font) override;
    double width(Font font, const QString &text) override;
    void text(Font font, double x, double baseline, const QString &text) override;
    void fill(const QRectF &area, const QColor &colour) override;
    void line(
        const QPointF &from, const QPointF &to, double penWidth, const QColor &colour) override;
    void endPage() override;

    // Text in the Windows Latin encoding the standard fonts use.
    static QByteArray encode(const QString &text);

private:
    int newObject(); // starts object n at the current offset
    void write(const QByteArray &bytes);
    void failed();
    WriteResult dropped(); // after a failed write: the temporary file goes
    double size(Font font) const;
    void number(double v);

    AtomicFile m_file;
    QFileDevice *m_out = nullptr; // the temporary file while writing
    QString m_error; // the reason of the first failed write
    QSizeF m_paper; // mm
    double m_base = 9;
    QList<qint64> m_offsets; // of objects 1..n
    QList<int> m_pages; // page object numbers
    QByteArray m_content; // the page being drawn
    bool m_ok = false;
    int m_infoObject = 0;
    int m_fontObjects[3] = { 0, 0, 0 };
};
