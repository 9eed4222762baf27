// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookup/frmHelp.h"

#include "core/AppContext.h"
#include "data/Database.h"
#include "lookup/LookupLayout.h"
#include "lookup/LookupResultModel.h"
#include "ui/Palette.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

void plainButton(QPushButton *b)
{
    // Enter belongs to the root box and the grid, never to a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
}

} // namespace

// Builds the controls, wires their signals and sizes the window from the twip constants; the texts
// are set before sizing, and centring and the saved place come once the size is known.
frmHelp::frmHelp(AppContext &ctx, QWidget *parent, Database *database, QString databaseName,
    LookupQuery query, QStringList headings, QWidget *target) :
      QDialog(parent),
      m_ctx(ctx), m_database(database), m_databaseName(std::move(databaseName)),
      m_query(std::move(query)), m_target(target)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);

    lblRadice = new QLabel(this);
    lblRadice->setObjectName(QStringLiteral("lblRadice"));
    lblRadice->setFont(QFont(QStringLiteral("MS Sans Serif"), 12));

    txtRadice = new QLineEdit(this);
    txtRadice->setObjectName(QStringLiteral("txtRadice"));

    cmdAvvia = new QPushButton(this);
    cmdAvvia->setObjectName(QStringLiteral("cmdAvvia"));
    plainButton(cmdAvvia);

    lblResoconto = new QLabel(this);
    lblResoconto->setObjectName(QStringLiteral("lblResoconto"));
    QFont italic = lblResoconto->font();
    italic.setItalic(true);
    lblResoconto->setFont(italic);
    setTextHue(lblResoconto, QColor(0, 0, 0x80));

    // The model keeps the headings; its column count is what layOutGrid and the last-row selection
    // in startSearch work from.
    m_model = new LookupResultModel(std::move(headings), this);
    Griglia = new QTableView(this);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    Griglia->setModel(m_model);
    // Read-only, one whole row at a time: choose() needs only the row of the current index.
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    Griglia->setCornerButtonEnabled(false);
    Griglia->setWordWrap(false);
    Griglia->horizontalHeader()->setHighlightSections(false);
    Griglia->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Griglia->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Fixed row heights keep a grid of many thousand rows quick to fill.
    Griglia->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Griglia->verticalHeader()->setDefaultSectionSize(Griglia->fontMetrics().height() + 4);
    Griglia->verticalHeader()->setHighlightSections(false);
    // The filter lets Enter in the grid choose the current row; no button is a default, so the
    // dialog would not act on it.
    Griglia->installEventFilter(this);

    cmdOk = new QPushButton(QStringLiteral("O.K."), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // O.K. stays off until a search has listed rows; startSearch is the only place that turns it
    // on.
    cmdOk->setEnabled(false);
    plainButton(cmdOk);

    cmdAnnulla = new QPushButton(this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    plainButton(cmdAnnulla);

    connect(cmdAvvia, &QPushButton::clicked, this, &frmHelp::startSearch);
    connect(txtRadice, &QLineEdit::returnPressed, this, &frmHelp::startSearch);
    connect(cmdOk, &QPushButton::clicked, this, &frmHelp::choose);
    connect(Griglia, &QTableView::doubleClicked, this, &frmHelp::choose);
    // A double click on a row number first makes that row current, because choose() reads the row
    // from the current index.
    connect(Griglia->verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int row) {
        Griglia->setCurrentIndex(m_model->index(row, 0));
        choose();
    });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    ImpostaTesti();
    // Twips become pixels at the screen's logical DPI: at 96 DPI the minimum is 300 by 240 pixels
    // and the first size 405 by 334.
    setMinimumSize(twipsToPixels(LookupLayout::kMinimumWidth, logicalDpiX()),
        twipsToPixels(LookupLayout::kMinimumHeight, logicalDpiY()));
    resize(twipsToPixels(LookupLayout::kInitialWidth, logicalDpiX()),
        twipsToPixels(LookupLayout::kInitialHeight, logicalDpiY()));
    // Laid out here too, so the controls have their places before the first show; later size
    // changes come through resizeEvent.
    layOutControls();
    CentraForm(this);
    setWindowKeys(m_ctx, this, { HelpPage::Lookup, {}, nullptr });
    keepWindowPlace(m_ctx, this);
    txtRadice->setFocus();
}

frmHelp::~frmHelp() = default;

// The captions come from ctx.Testo by number; O.K. is the only fixed one.
void frmHelp::ImpostaTesti()
{
    lblRadice->setText(m_ctx.Testo(889));
    cmdAnnulla->setText(m_ctx.Testo(5));
    cmdAvvia->setText(m_ctx.Testo(888));
    setWindowTitle(m_ctx.Testo(887));
}

// Each edge is converted on its own, so rounding can differ by a pixel between neighbours; a
// negative width or height becomes zero.
void frmHelp::place(QWidget *w, const QRectF &t)
{
    const int dx = logicalDpiX();
    const int dy = logicalDpiY();
    w->setGeometry(twipsToPixels(t.left(), dx), twipsToPixels(t.top(), dy),
        std::max(0, twipsToPixels(t.width(), dx)), std::max(0, twipsToPixels(t.height(), dy)));
}

void frmHelp::layOutControls()
{
    // The rules speak of the window's outer size, frame included where the
    // platform draws one.
    const QSize outer = frameGeometry().size();
    // Remembered so that moveEvent and showEvent lay out again only when the outer size differs
    // from this pass.
    m_laidOutFor = outer;
    const LookupLayout l = LookupLayout::forWindow(
        pixelsToTwips(outer.width(), logicalDpiX()), pixelsToTwips(outer.height(), logicalDpiY()));
    place(Griglia, l.Griglia);
    place(cmdOk, l.cmdOk);
    place(cmdAnnulla, l.cmdAnnulla);
    place(cmdAvvia, l.cmdAvvia);
    place(txtRadice, l.txtRadice);
    place(lblRadice, l.lblRadice);
    place(lblResoconto, l.lblResoconto);
    // The columns come last: their widths follow the grid width just set.
    layOutGrid();
}

// The first width goes to the vertical header, where the row numbers stand, the others to model
// columns 0 onwards; with no headings the list is empty and nothing changes.
void frmHelp::layOutGrid()
{
    const int dx = logicalDpiX();
    const QList<int> widths
        = LookupLayout::columnWidths(pixelsToTwips(Griglia->width(), dx), m_model->columnCount());
    if (widths.isEmpty())
        return;
    Griglia->verticalHeader()->setFixedWidth(twipsToPixels(widths.at(0), dx));
    for (int i = 1; i < widths.size(); ++i)
        Griglia->setColumnWidth(i - 1, twipsToPixels(widths.at(i), dx));
}

void frmHelp::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layOutControls();
}

void frmHelp::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // A window manager adds its frame after the first layout; the outer size
    // changes without a resize of the inside.
    if (frameGeometry().size() != m_laidOutFor)
        layOutControls();
}

// Showing can give the window a frame, and so an outer size other than the one the constructor
// laid out for.
void frmHelp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (frameGeometry().size() != m_laidOutFor)
        layOutControls();
}

void frmHelp::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow())
        return;
    // Another window of the program took the activation while this one waits
    // for a choice: take it back. A box this window opened, or another
    // program, keeps it.
    QTimer::singleShot(0, this, [this] {
        // Checked a turn later, once the activation has settled: no active window means another
        // program has it, and a box opened over this window is the active modal widget instead of
        // this one.
        QWidget *active = QApplication::activeWindow();
        if (isVisible() && active && active != this && QApplication::activeModalWidget() == this)
            activateWindow();
    });
}

bool frmHelp::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter on the grid are consumed after choosing; every other key and watched object
    // goes on as usual.
    if (watched == Griglia && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmHelp::startSearch()
{
    // An open database from the caller is used as it is; otherwise databaseName is opened for this
    // one search and closed again right after it, before any message.
    Database *db = m_database && m_database->isOpen() ? m_database : nullptr;
    std::unique_ptr<Database> ownConnection;
    if (!db) {
        if (m_databaseName.isEmpty()) {
            // Neither an open database nor a file name: there is nothing to search.
            m_ctx.messages().show(this, m_ctx.Testo(879), QString(), MsgIcon::Stop, MsgButtons::Ok);
            return;
        }
        QString error;
        ownConnection = Database::open(m_databaseName, &error);
        if (!ownConnection) {
            m_ctx.messages().show(this, error, m_ctx.Testo(31), MsgIcon::Stop, MsgButtons::Ok);
            return;
        }
        db = ownConnection.get();
    }

    LookupResult result = LookupSearch::run(*db, m_query, txtRadice->text());
    ownConnection.reset();
    if (!result.ok) {
        m_ctx.messages().show(this, result.error, m_ctx.Testo(31), MsgIcon::Stop, MsgButtons::Ok);
        return;
    }
    // No rows gives only a message: the grid, the report and O.K. keep what an earlier search
    // left.
    if (result.rows.isEmpty()) {
        m_ctx.messages().show(this, m_ctx.Testo(878), QString(), MsgIcon::None, MsgButtons::Ok);
        return;
    }

    cmdOk->setEnabled(true);
    const qsizetype n = result.rows.size();
    // One row has its own text; more read as text 876, two spaces, the count and text 875, e.g. 12
    // rows give "<876>  12 <875>".
    lblResoconto->setText(n == 1 ? m_ctx.Testo(877)
                                 : m_ctx.Testo(876) + QStringLiteral("  ") + QString::number(n)
                + QLatin1Char(' ') + m_ctx.Testo(875));
    m_model->setRows(std::move(result.rows));
    Griglia->setFocus();
    // Enter right away chooses the last row listed.
    Griglia->setCurrentIndex(m_model->index(int(n) - 1, m_model->columnCount() - 1));
}

// If the target has gone since the window opened, the value goes nowhere but the window still
// closes as accepted.
void frmHelp::choose()
{
    const int row = Griglia->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return; // nothing listed yet: there is no row to take
    // The current cell moves to the first column, whose value is the one handed over.
    Griglia->setCurrentIndex(m_model->index(row, 0));
    const QString value = m_model->value(row, 0);
    if (auto *edit = qobject_cast<QLineEdit *>(m_target.data()))
        edit->setText(value);
    else if (auto *label = qobject_cast<QLabel *>(m_target.data()))
        label->setText(value);
    accept();
}
