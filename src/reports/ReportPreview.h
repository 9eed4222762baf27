// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview window of a report run: one page at a time, drawn when it is
// shown, with page navigation, zoom, printing and export to PDF.

#include "reports/ReportDocument.h"
#include "reports/ReportPainter.h"
#include "reports/ReportRun.h"

#include <QDialog>
#include <memory>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QTimer;
class QToolButton;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(AppContext &ctx, std::unique_ptr<ReportDocument> document,
        const ReportRequest &request, const ReportOptions &options, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const ReportRequest &request() const { return m_request; }
    // 0 while the pages are still being counted.
    int pageCount() const;
    // True once the run's index is read: page count, totals and last page known.
    bool isComplete() const;
    // Rows of the index read at a time while the first pages are shown (the
    // first batch before the preview returns, so a short list is complete at
    // once); for every later preview.
    static void setIndexBatch(qint64 rows);
    static qint64 indexBatch();
    int currentPage() const { return m_page; } // 0-based
    const ReportPage &pageContent() const { return m_content; }
    double zoom() const { return m_zoom; }
    const QImage &pageImage() const { return m_image; }

    void showPage(int index);
    void setZoom(double zoom); // 1.0 = actual size

    // Print and PDF export, as their buttons do (without the dialogs when a
    // file name is given).
    void printPages();
    void exportPdf(const QString &fileName = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void updateControls();
    void readIndexBatch();
    void zoomChosen(int index);
    double fitZoom(bool wholePage) const;
    std::unique_ptr<ReportDocument> freshSnapshot(ReportFailure *failure);
    void failure(const ReportFailure &failure);
    void proposeFileName(QPrinter &printer) const;

    AppContext &m_ctx;
    std::unique_ptr<ReportDocument> m_doc;
    ReportRequest m_request;
    ReportOptions m_options;
    ReportPainter m_painter;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_fit = 1; // 0 none, 1 page width, 2 whole page
    ReportPage m_content;
    QImage m_image;
    QTimer *m_indexing = nullptr; // reads the index a batch at a time

    QToolButton *cmdFirst, *cmdPrevious, *cmdNext, *cmdLast;
    QLineEdit *txtPage;
    QLabel *lblPages;
    QComboBox *cboZoom;
    QToolButton *cmdPrint, *cmdExportPdf, *cmdClose;
    QScrollArea *scroll;
    QLabel *lblPage;
};
