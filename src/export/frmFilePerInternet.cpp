// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/frmFilePerInternet.h"

#include "core/AppContext.h"
#include "core/LedgerName.h"
#include "export/ArchiveExport.h"
#include "ui/Palette.h"
#include "ui/WindowUtils.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

// setCaptions must run after buildUi because it writes into the widgets and menus that buildUi
// creates. The default name is filled in last, so it goes into a line edit that already exists.
frmFilePerInternet::frmFilePerInternet(AppContext &ctx, QWidget *parent) :
      QMainWindow(parent), m_ctx(ctx)
{
    buildUi();
    setCaptions();
    txtNomeFile->setText(defaultFileName());
    // The size is settled from the captions and layout before CentraForm places the window.
    adjustSize();
    CentraForm(this);
}

// Off Windows, the writable documents folder is joined with StoriaGettoni and then given native
// separators; for example, /home/u/Documents becomes /home/u/Documents/StoriaGettoni.
QString frmFilePerInternet::defaultFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\appo\\StoriaGettoni");
#else
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::toNativeSeparators(QDir(documents).filePath(QStringLiteral("StoriaGettoni")));
#endif
}

// The steps run in this order because layOut places widgets that buildControls made, and
// connectControls needs the actions from buildMenus.
void frmFilePerInternet::buildUi()
{
    auto *central = new QWidget(this);
    buildControls(central);
    layOut(central);
    buildMenus();
    connectControls();
}

void frmFilePerInternet::buildControls(QWidget *central)
{
    // The lambda only sets the object name; its return value is never used below.
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    lblTitolo = new QLabel(central);
    named(lblTitolo, "lblTitolo");
    lblTitolo->setAlignment(Qt::AlignCenter);
    QFont title = lblTitolo->font();
    // The title is scaled from the inherited size, so a 9-point font becomes 16.2 points.
    title.setPointSizeF(title.pointSizeF() * 1.8);
    title.setBold(true);
    lblTitolo->setFont(title);
    setTextHue(lblTitolo, QColor(0xc0, 0, 0));

    lblOutput = new QLabel(central);
    named(lblOutput, "lblOutput");
    txtNomeFile = new QLineEdit(central);
    named(txtNomeFile, "txtNomeFile");
    txtNomeFile->setMinimumWidth(340);
    cmdHElpNomeFile = new QPushButton(central);
    named(cmdHElpNomeFile, "cmdHElpNomeFile");
    // With the buddy set, the label's mnemonic moves focus to txtNomeFile.
    lblOutput->setBuddy(txtNomeFile);

    lblEscludi = new QLabel(central);
    named(lblEscludi, "lblEscludi");
    txtData = new QLineEdit(central);
    named(txtData, "txtData");
    txtData->setMaximumWidth(120);
    lblEscludi->setBuddy(txtData);
    lblNota = new QLabel(central);
    named(lblNota, "lblNota");
    lblNota->setWordWrap(true);

    cmdAvvia = new QPushButton(central);
    named(cmdAvvia, "cmdAvvia");
    cmdAnnulla = new QPushButton(central);
    named(cmdAnnulla, "cmdAnnulla");
    for (QPushButton *b : { cmdAvvia, cmdAnnulla })
        b->setMinimumWidth(110);
}

void frmFilePerInternet::layOut(QWidget *central)
{
    auto *grid = new QGridLayout;
    // Row 0 is the label across three columns, row 1 the file name over two columns with its
    // button in the third, row 2 the cut-off, and row 3 the note. Column 1 takes any extra width.
    grid->addWidget(lblOutput, 0, 0, 1, 3);
    grid->addWidget(txtNomeFile, 1, 0, 1, 2);
    grid->addWidget(cmdHElpNomeFile, 1, 2);
    grid->addWidget(lblEscludi, 2, 0);
    // AlignLeft keeps txtData at its 120-pixel maximum instead of stretching it across the column.
    grid->addWidget(txtData, 2, 1, Qt::AlignLeft);
    grid->addWidget(lblNota, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(8);

    // Stretches on both sides keep the two buttons centred, 16 pixels apart.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAvvia);
    buttons->addSpacing(16);
    buttons->addWidget(cmdAnnulla);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(central);
    layout->addWidget(lblTitolo);
    layout->addSpacing(10);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->setContentsMargins(20, 14, 20, 18);
    setCentralWidget(central);
}

void frmFilePerInternet::buildMenus()
{
    // The menus start with empty titles; setCaptions fills them in.
    mnuFile = menuBar()->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFine = mnuFile->addAction(QString());
    mnuFine->setObjectName(QStringLiteral("mnuFine"));
    // mnuManuale sits directly on the menu bar as an action, not inside a menu.
    mnuManuale = menuBar()->addAction(QString());
    mnuManuale->setObjectName(QStringLiteral("mnuManuale"));
}

void frmFilePerInternet::connectControls()
{
    connect(
        cmdHElpNomeFile, &QPushButton::clicked, this, &frmFilePerInternet::cmdHElpNomeFile_Click);
    connect(cmdAvvia, &QPushButton::clicked, this, &frmFilePerInternet::cmdAvvia_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmFilePerInternet::cmdAnnulla_Click);
    // The callback clicks cmdAnnulla, so it ends in the same close() as the button.
    setWindowKeys(m_ctx, this, { HelpPage::Export, [this] { cmdAnnulla->click(); }, nullptr });
    connect(mnuFine, &QAction::triggered, this, &frmFilePerInternet::mnuFine_Click);
    connect(mnuManuale, &QAction::triggered, this, &frmFilePerInternet::mnuManuale_Click);
}

void frmFilePerInternet::setCaptions()
{
    // Every visible text comes from m_ctx.Testo by number; this runs once, from the constructor.
    setWindowTitle(m_ctx.Testo(160));
    lblTitolo->setText(m_ctx.Testo(161));
    lblOutput->setText(m_ctx.Testo(162));
    cmdHElpNomeFile->setText(m_ctx.Testo(167));
    lblEscludi->setText(m_ctx.Testo(163));
    lblNota->setText(m_ctx.Testo(164));
    cmdAvvia->setText(m_ctx.Testo(165));
    cmdAnnulla->setText(m_ctx.Testo(166));
    mnuFile->setTitle(m_ctx.Testo(845));
    mnuFine->setText(m_ctx.Testo(12));
    mnuManuale->setText(m_ctx.Testo(857));
}

// The dialog starts from the current name. An empty result, as on cancel, leaves the field
// unchanged.
void frmFilePerInternet::cmdHElpNomeFile_Click()
{
    const QString name
        = m_ctx.files().getSaveFileName(this, QString(), QString(), txtNomeFile->text());
    if (!name.isEmpty())
        txtNomeFile->setText(QDir::toNativeSeparators(name));
}

// The cut-off date is checked first, then the settings are filled and the export runs to
// completion inside this call. Its status is then turned into at most one message.
void frmFilePerInternet::cmdAvvia_Click()
{
    // corvan is the caption of every message this method shows.
    const QString corvan = m_ctx.Testo(31);
    ArchiveExport::Settings settings;
    // The cut-off is checked before anything is read or written.
    if (!ArchiveExport::cutoffFromText(txtData->text(), m_ctx.regional(), &settings.cutoff)) {
        // On a bad cut-off, focus goes back to txtData and nothing else happens.
        m_ctx.message(this, m_ctx.Testo(824), corvan, MsgIcon::Exclamation);
        txtData->setFocus();
        return;
    }
    settings.databasePath = m_ctx.NomeDatabase();
    // The output path is passed exactly as typed in txtNomeFile.
    settings.outputPath = txtNomeFile->text();
    settings.today = m_ctx.clock().now().date();
    settings.regional = m_ctx.regional();
    settings.carriedForward = m_ctx.Testo(169);

    // The guards are held only around ArchiveExport::run, and the progress guard's callback is
    // what the export reports through.
    BusyGuard busy(m_ctx.busy());
    ProgressGuard progress(m_ctx.progress(), this, m_ctx.Testo(480), m_ctx.Testo(5));
    settings.progress = progress.callback();
    const ArchiveExport::Result result = ArchiveExport::run(settings);
    // Both guards are released before any message below is shown.
    progress.release();
    busy.release();

    switch (result.status) {
    case ArchiveExport::Status::Done:
        // When the export was written in place, a second line of text follows the success text.
        if (result.writtenInPlace)
            m_ctx.message(this, m_ctx.Testo(170) + QLatin1Char('\n') + m_ctx.Testo(484), corvan);
        else
            m_ctx.message(this, m_ctx.Testo(170), corvan);
        break;
    case ArchiveExport::Status::Cancelled:
        break; // the person asked for it; nothing was written
    case ArchiveExport::Status::EmptyArchive:
        m_ctx.message(this, m_ctx.Testo(168), corvan);
        break;
    // The database name goes between two texts, as LedgerName::shown presents it.
    case ArchiveExport::Status::DatabaseUnavailable:
        m_ctx.message(this,
            m_ctx.Testo(820) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(821), corvan,
            MsgIcon::Stop);
        break;
    case ArchiveExport::Status::DatabaseError:
        m_ctx.message(this,
            m_ctx.Testo(846) + LedgerName::shown(m_ctx.NomeDatabase()) + m_ctx.Testo(847), corvan,
            MsgIcon::Stop);
        break;
    // For target errors, focus returns to txtNomeFile so another name can be entered.
    case ArchiveExport::Status::TargetIsDatabase:
        m_ctx.message(this, m_ctx.Testo(420) + QLatin1Char('\n') + settings.outputPath, corvan,
            MsgIcon::Stop);
        txtNomeFile->setFocus();
        break;
    case ArchiveExport::Status::TargetNotRegularFile:
        // The text from Testo(573) carries a placeholder that arg fills with the output path.
        m_ctx.message(this, m_ctx.Testo(573).arg(settings.outputPath), corvan, MsgIcon::Stop);
        txtNomeFile->setFocus();
        break;
    // The message is built line by line: the base text, the path, the export's error if there is
    // one, and an extra line when the file was written in place.
    case ArchiveExport::Status::FileError: {
        QString text = m_ctx.Testo(171) + QLatin1Char('\n') + settings.outputPath;
        if (!result.error.isEmpty())
            text += QLatin1Char('\n') + result.error;
        if (result.writtenInPlace)
            text += QLatin1Char('\n') + m_ctx.Testo(485);
        m_ctx.message(this, text, corvan, MsgIcon::Stop);
        txtNomeFile->setFocus();
        break;
    }
    }
}

void frmFilePerInternet::cmdAnnulla_Click() { close(); }

// mnuFine ends the window the same way cmdAnnulla does.
void frmFilePerInternet::mnuFine_Click() { close(); }

void frmFilePerInternet::mnuManuale_Click() { openManual(m_ctx, this, 15); }
