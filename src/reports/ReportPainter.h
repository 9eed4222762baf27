// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page geometry and layout of a report. Every body line has the same height,
// so the number of lines on a page follows from the paper size alone and a
// page can be drawn without looking at any other. The layout is drawn on a
// ReportCanvas, in millimetres, so one layout serves preview, printer and PDF.

#include "reports/ReportDefinition.h"

#include <QList>
#include <QSizeF>
#include <QString>

class ReportCanvas;
struct ReportPage;

// The texts around the rows that come from the run rather than the data.
struct ReportPageTexts {
    QString subtitle;
    QString printedOn; // "Stampato il 13/12/2026 10:00"
    QString footerLeft; // the database file
};

class ReportPainter {
public:
    ReportPainter(const ReportDefinition &definition, const QSizeF &paperMm);

    QSizeF paperMm() const { return m_paper; }
    int linesPerPage() const { return m_lines; }

    void paint(ReportCanvas &canvas, const ReportPage &page, const ReportPageTexts &texts) const;

private:
    struct Col {
        double x = 0, w = 0; // mm
    };

    ReportDefinition m_def;
    QSizeF m_paper;
    double m_left = 15, m_right = 15, m_top = 12, m_bottom = 12;
    double m_line = 4.8; // mm per body line
    double m_bodyTop = 0; // mm
    int m_lines = 0;
    QList<Col> m_cols;
};

// The paper size (mm) of a report on paper of `portraitMm`, turned to the
// definition's orientation.
QSizeF reportPaper(const ReportDefinition &definition, const QSizeF &portraitMm);
