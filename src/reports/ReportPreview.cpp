// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportPreview.h"

#include "core/AppContext.h"
#include "reports/ReportOutput.h"
#include "reports/ReportSession.h"
#include "ui/WindowUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The combo box lists these factors first, then the page-width and whole-page entries, so index
// kFixedZooms (6) means page width and 7 means whole page; zoomChosen relies on this order.
const double kZooms[] = { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
constexpr int kFixedZooms = int(sizeof(kZooms) / sizeof(kZooms[0]));
// Zoom 1.0 draws at 96 pixels per inch, so an A4 page 210 mm wide is 210 / 25.4 * 96 ≈ 794 pixels
// wide at 100%.
constexpr double kScreenDpi = 96.0;
// Shared by every preview and changed only through setIndexBatch, which never lets it drop below
// one row.
qint64 s_indexBatch = 5000;

// Makes a text-only, auto-raised button named after its field, so it can be found by object name.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Long: the bar's buttons, the page view and their keys are made here
// together, in the order the window shows them.
ReportPreview::ReportPreview(AppContext &ctx, std::unique_ptr<ReportDocument> document,
    const ReportRequest &request, const ReportOptions &options, QWidget *parent) :
      QDialog(parent),
      m_ctx(ctx), m_doc(std::move(document)), m_request(request), m_options(options),
      m_painter(m_doc->definition(),
          reportPaper(m_doc->definition(),
              ReportPrinter(ctx).pageLayout().pageSize().size(QPageSize::Millimeter)))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(request.windowTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The document gets the painter's lines per page before any batch of the index is read or any
    // page is drawn below, so counting and drawing use the same page height.
    m_doc->setLinesPerPage(m_painter.linesPerPage());

    auto *bar = new QWidget(this);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(6, 4, 6, 4);
    cmdFirst = toolButton(bar, "cmdFirst", QStringLiteral("|◀"), ctx.Testo(650));
    cmdPrevious = toolButton(bar, "cmdPrevious", QStringLiteral("◀"), ctx.Testo(651));
    txtPage = new QLineEdit(bar);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    txtPage->setAlignment(Qt::AlignRight);
    txtPage->setMaximumWidth(70);
    // Only positive whole numbers can be typed; the number is 1-based, and showPage gets it minus
    // one and clamps it.
    txtPage->setValidator(new QIntValidator(1, 1 << 30, txtPage));
    lblPages = new QLabel(bar);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    cmdNext = toolButton(bar, "cmdNext", QStringLiteral("▶"), ctx.Testo(652));
    cmdLast = toolButton(bar, "cmdLast", QStringLiteral("▶|"), ctx.Testo(653));
    cboZoom = new QComboBox(bar);
    cboZoom->setObjectName(QStringLiteral("cboZoom"));
    // Added in kZooms order, followed by the two fit entries, which keeps the indexes zoomChosen
    // expects.
    for (double z : kZooms)
        cboZoom->addItem(QStringLiteral("%1%").arg(int(z * 100)));
    cboZoom->addItem(ctx.Testo(656));
    cboZoom->addItem(ctx.Testo(657));
    cmdPrint = toolButton(bar, "cmdPrint", ctx.Testo(658), ctx.Testo(659));
    cmdExportPdf = toolButton(bar, "cmdExportPdf", ctx.Testo(660), ctx.Testo(661));
    cmdClose = toolButton(bar, "cmdClose", ctx.Testo(662), ctx.Testo(663));
    auto *lblPageText = new QLabel(ctx.Testo(654), bar);
    h->addWidget(cmdFirst);
    h->addWidget(cmdPrevious);
    h->addWidget(lblPageText);
    h->addWidget(txtPage);
    h->addWidget(lblPages);
    h->addWidget(cmdNext);
    h->addWidget(cmdLast);
    h->addSpacing(16);
    h->addWidget(cboZoom);
    h->addStretch();
    h->addWidget(cmdPrint);
    h->addWidget(cmdExportPdf);
    h->addWidget(cmdClose);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setBackgroundRole(QPalette::Dark);
    // The rendered page is shown as this label's pixmap; its 12-pixel margins on each side are the
    // 24 pixels fitZoom subtracts.
    lblPage = new QLabel(scroll);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(lblPage);
    // Resizes of the viewport reach eventFilter, which refits a fitted zoom.
    scroll->viewport()->installEventFilter(this);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(bar);
    v->addWidget(scroll, 1);

    // Every navigation goes through showPage, which clamps the index, so the lambdas can pass
    // out-of-range pages.
    connect(cmdFirst, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(cmdPrevious, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(cmdNext, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(cmdLast, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // Text "3" asks for index 2; an empty box gives toInt() 0, so -1, which showPage clamps to the
    // first page.
    connect(txtPage, &QLineEdit::returnPressed, this,
        [this] { showPage(txtPage->text().toInt() - 1); });
    connect(cboZoom, &QComboBox::activated, this, &ReportPreview::zoomChosen);
    connect(cmdPrint, &QToolButton::clicked, this, [this] { printPages(); });
    connect(cmdExportPdf, &QToolButton::clicked, this, [this] { exportPdf(); });
    connect(cmdClose, &QToolButton::clicked, this, &QDialog::close);

    // Sizes the window from the parent's screen, then the primary screen, and falls back to
    // 1024x768 when there is no screen at all.
    const QScreen *screen
        = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(qMin(940, avail.width() * 9 / 10), avail.height() * 9 / 10);
    CentraForm(this);

    // Index kFixedZooms is the page-width entry, matching the default m_fit of 1.
    cboZoom->setCurrentIndex(kFixedZooms); // page width
    // Without this, the viewport would still have its default size and fitZoom would compute a
    // wrong width.
    layout()->activate(); // the viewport's size, before the first page is drawn
    m_zoom = fitZoom(false);
    // A short list is counted before its first page is drawn (once); a failed
    // count is said by the first batch of the timer.
    if (!m_doc->isComplete())
        m_doc->advanceIndex(s_indexBatch);
    render();
    if (!m_doc->isComplete()) {
        // The rest of the run is counted a batch at a time while the first
        // pages are shown; closing the preview ends it with the document.
        m_indexing = new QTimer(this);
        m_indexing->setObjectName(QStringLiteral("indexTimer"));
        // With interval 0, a batch is read whenever the event loop is idle, so the window stays
        // responsive between batches; the timer is a child of the dialog and goes with it.
        m_indexing->setInterval(0);
        connect(m_indexing, &QTimer::timeout, this, &ReportPreview::readIndexBatch);
        m_indexing->start();
    }
}

ReportPreview::~ReportPreview() = default;

// A request of 0 or less becomes 1, so each tick reads at least one row.
void ReportPreview::setIndexBatch(qint64 rows) { s_indexBatch = qMax<qint64>(1, rows); }

qint64 ReportPreview::indexBatch() { return s_indexBatch; }

bool ReportPreview::isComplete() const { return m_doc->isComplete(); }

int ReportPreview::pageCount() const { return m_doc->pageCount(); }

void ReportPreview::readIndexBatch()
{
    QString why;
    // On a read error, counting stops for good; the pages already made stay viewable and the
    // reason is shown as a data error.
    if (!m_doc->advanceIndex(s_indexBatch, &why)) {
        m_indexing->stop();
        ReportFailure f;
        f.set(ReportFailure::Kind::DataError, why);
        failure(f);
        return;
    }
    // Still counting: the next timer tick reads the next batch.
    if (!m_doc->isComplete())
        return;
    m_indexing->stop();
    // The page shown gets its page count (the page it is on stays).
    const int last = m_doc->pageCount() - 1;
    // Worked example: with m_page at 5 and the count ending at 3 pages, last is 2 and the view
    // moves to page index 2.
    m_page = qMin(m_page, last);
    // When the last render failed, the label keeps its error text and only the bar is refreshed.
    if (!m_image.isNull())
        render();
    else
        updateControls();
}

void ReportPreview::showPage(int index)
{
    int target = qMax(0, index);
    if (m_doc->isComplete()) {
        // Worked example: with 10 pages, an index of 15 becomes 9.
        target = qMin(target, pageCount() - 1);
    } else {
        // Pages still being counted are made in order up to the one asked
        // for; past the last, the last.
        ReportPage ahead;
        // The page itself is discarded; the call only tells whether it can be made.
        if (!m_doc->page(target, &ahead))
            target = qMax(0, m_doc->pagesMade() - 1);
    }
    // The same page is not redrawn, but the page box is still rewritten, which restores its number
    // after an unused edit.
    if (target == m_page && !m_image.isNull()) {
        updateControls();
        return;
    }
    m_page = target;
    render();
    // A new page always starts at its top.
    scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom)
{
    // A chosen factor ends fit mode, so later resizes no longer change the zoom; the factor is
    // clamped to 0.1–8.0.
    m_fit = 0;
    m_zoom = qBound(0.1, zoom, 8.0);
    render();
}

void ReportPreview::zoomChosen(int index)
{
    if (index < kFixedZooms) {
        setZoom(kZooms[index]);
        return;
    }
    // Index 6 fits the page width (m_fit 1); any later index fits the whole page (m_fit 2).
    m_fit = index == kFixedZooms ? 1 : 2;
    m_zoom = fitZoom(m_fit == 2);
    render();
}

double ReportPreview::fitZoom(bool wholePage) const
{
    const QSizeF mm = m_painter.paperMm();
    // The page's margins, and room for a vertical scroll bar when fitting the width.
    const QSize view = scroll->viewport()->size()
        - QSize(24
                + (wholePage || scroll->verticalScrollBar()->isVisible()
                        ? 0
                        : scroll->verticalScrollBar()->sizeHint().width()),
            24);
    // Worked example: a 900x700 viewport, a hidden scroll bar with a 16-pixel hint and A4 paper
    // give byWidth = (900-24-16) / 793.7 ≈ 1.08 and byHeight = (700-24) / 1122.5 ≈ 0.60; whole
    // page takes the smaller, 0.60.
    const double byWidth = view.width() / (mm.width() / 25.4 * kScreenDpi);
    const double byHeight = view.height() / (mm.height() / 25.4 * kScreenDpi);
    return qBound(0.1, wholePage ? qMin(byWidth, byHeight) : byWidth, 8.0);
}

void ReportPreview::render()
{
    // The page is rendered at dpi × zoom × device pixel ratio, and the ratio is set on the image,
    // so a 2x screen gets twice the pixels shown at the same logical size.
    const double ratio = devicePixelRatioF();
    QString why;
    ReportPage content;
    QImage image
        = renderReportPage(*m_doc, m_painter, m_page, kScreenDpi * m_zoom * ratio, &content, &why);
    // On failure the old image is dropped and the label shows the reason; m_content keeps the last
    // page that was drawn.
    if (image.isNull()) {
        m_image = QImage();
        lblPage->setText(why);
        updateControls();
        return;
    }
    image.setDevicePixelRatio(ratio);
    m_image = image;
    m_content = content;
    lblPage->setPixmap(QPixmap::fromImage(m_image));
    lblPage->adjustSize();
    updateControls();
}

void ReportPreview::updateControls()
{
    const int n = pageCount();
    const bool counted = m_doc->isComplete();
    txtPage->setText(QString::number(m_page + 1));
    // Text 655 takes the page count as %1, or an ellipsis while pages are still being counted.
    lblPages->setText(counted ? m_ctx.Testo(655).arg(n) : m_ctx.Testo(655).arg(u"\u2026"));
    cmdFirst->setEnabled(m_page > 0);
    cmdPrevious->setEnabled(m_page > 0);
    // While counting, Next depends on whether the following page can be made; Last waits until the
    // count is known.
    cmdNext->setEnabled(counted ? m_page < n - 1 : m_doc->hasPage(m_page + 1));
    cmdLast->setEnabled(counted && m_page < n - 1);
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // A fitted zoom follows the room the page has.
    if (watched == scroll->viewport() && event->type() == QEvent::Resize && m_fit != 0
        && !m_image.isNull()) {
        const double z = fitZoom(m_fit == 2);
        if (qAbs(z - m_zoom) > 0.01) {
            m_zoom = z;
            render();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Page Down and Page Up step through pages, and Ctrl+Home, Ctrl+End and Ctrl+P go first, go
    // last and print; without Ctrl these keys go to QDialog.
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(pageCount() - 1);
            return;
        }
        break;
    case Qt::Key_P:
        if (event->modifiers() & Qt::ControlModifier) {
            printPages();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // Enter belongs to the page box, never closes the preview
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// Returns null when the data cannot be gathered; callers then skip the output and report what was
// put in failure.
std::unique_ptr<ReportDocument> ReportPreview::freshSnapshot(ReportFailure *failure)
{
    // A whole run reads the data as they are now, in one snapshot.
    return prepareReport(m_ctx, m_request, m_options, true, failure);
}

void ReportPreview::failure(const ReportFailure &failure)
{
    // The report file name is appended to the text as " 'name'."; a message is shown only when
    // reportFailureText returns text.
    const QString text = reportFailureText(
        m_ctx, failure, QStringLiteral(" '") + m_request.reportFile + QStringLiteral("'."));
    if (!text.isEmpty())
        m_ctx.messages().show(this, text, m_ctx.Testo(31), MsgIcon::Stop);
}

void ReportPreview::proposeFileName(QPrinter &printer) const
{
    // The print dialog proposes this list's name for a file, not the last one printed.
    const QString name = proposedPdfName(m_request);
    // Worked example: "List.pdf" becomes the document name "List".
    printer.setDocName(QFileInfo(name).completeBaseName());
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return;
    const QString before = printer.outputFileName();
    // The proposed file goes in the folder of the previous output file, or in the initial folder
    // when there was none.
    const QDir dir(before.isEmpty() ? m_ctx.DirectoryIniziale() : QFileInfo(before).absolutePath());
    printer.setOutputFileName(dir.filePath(name));
}

void ReportPreview::printPages()
{
    // The name is proposed on the printer before setUpPrinter, whose false return cancels
    // printing.
    proposeFileName(ReportPrinter(m_ctx));
    if (!setUpPrinter(m_ctx, this))
        return;
    ReportFailure why;
    {
        // The guards live in this inner block so that busy state and progress end before failure()
        // can show its message.
        BusyGuard busy(m_ctx.busy());
        if (!printerAvailable(ReportPrinter(m_ctx))) {
            why.set(ReportFailure::Kind::NoPrinter, QStringLiteral("no printer is available"));
        } else {
            ProgressGuard progress(m_ctx.progress(), this, m_ctx.Testo(482), m_ctx.Testo(5));
            progress.showNow();
            // A fresh snapshot is printed, not the previewed m_doc, so the output reflects the
            // data as they are at print time.
            std::unique_ptr<ReportDocument> doc = freshSnapshot(&why);
            if (doc)
                printOnReportPrinter(m_ctx, *doc, &why, progress.callback());
            // A cancelled run abandoned the printer's job; the operator knows why.
            if (progress.cancelled())
                why = {};
        }
    }
    failure(why);
}

void ReportPreview::exportPdf(const QString &fileName)
{
    // A given file name skips the dialog and is used exactly as passed, with no suffix added.
    QString path = fileName;
    if (path.isEmpty()) {
        const QString suggested
            = QDir(m_ctx.DirectoryIniziale()).filePath(proposedPdfName(m_request));
        path = m_ctx.files().getSaveFileName(this, m_ctx.Testo(664), m_ctx.Testo(562), suggested);
        if (path.isEmpty())
            return;
        // Worked example: "report" becomes "report.pdf"; "report.txt" is kept as is.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
    }
    ReportFailure why;
    {
        BusyGuard busy(m_ctx.busy());
        ProgressGuard progress(m_ctx.progress(), this, m_ctx.Testo(481), m_ctx.Testo(5));
        // The file dialog's place is drawn again before the data are gathered.
        progress.showNow();
        std::unique_ptr<ReportDocument> doc = freshSnapshot(&why);
        QString reason, failedFile;
        if (doc
            && !writeReportPdf(*doc, path, ReportPrinter(m_ctx).pageLayout().pageSize(),
                reportPageObserver(m_ctx), &reason, &failedFile, progress.callback())) {
            // A named failed file makes this a file error that names the file; otherwise the
            // reason is reported as a data error.
            if (!failedFile.isEmpty())
                why.set(ReportFailure::Kind::FileError, reason, failedFile);
            else
                why.set(ReportFailure::Kind::DataError, reason);
        }
        // A cancelled run made no file and left an earlier one as it was.
        if (progress.cancelled())
            why = {};
    }
    failure(why);
}
