#pragma once
// A PDF file of report pages written directly: text in the standard Helvetica
// faces (every PDF reader has them, so nothing is embedded), one text object
// per cell, each page compressed on its own and written out at once. Lists of
// a hundred thousand rows take seconds this way, and memory stays flat.
// Characters outside the Windows Latin set print as "?".

#include "reports/ReportCanvas.h"

#include <QFile>
#include <QList>
#include <QSizeF>
#include <QString>

class ReportPdfWriter final : public ReportCanvas
{
public:
    explicit ReportPdfWriter(const QString &path);
    ~ReportPdfWriter() override;

    bool open(const QSizeF &paperMm, const QString &title, QString *error = nullptr);
    // Writes the page tree and the cross-reference table; false on a write error.
    bool close(QString *error = nullptr);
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
    double size(Font font) const;
    void number(double v);

    QFile m_file;
    QSizeF m_paper; // mm
    double m_base = 9;
    QList<qint64> m_offsets; // of objects 1..n
    QList<int> m_pages; // page object numbers
    QByteArray m_content; // the page being drawn
    bool m_ok = false;
    int m_infoObject = 0;
    int m_fontObjects[3] = { 0, 0, 0 };
};
