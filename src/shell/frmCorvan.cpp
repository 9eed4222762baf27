// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/frmCorvan.h"

#include "calldesk/CallJournal.h"
#include "calldesk/CallTimeText.h"
#include "calldesk/frmHotLine.h"
#include "core/AppContext.h"
#include "core/ConfigFile.h"
#include "core/InputRoutines.h"
#include "core/LedgerName.h"
#include "core/ProgramInfo.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/Schema.h"
#include "export/frmFilePerInternet.h"
#include "import/JetImport.h"
#include "import/JetReader.h"
#include "import/ServerMove.h"
#include "records/frmArchivio.h"
#include "records/frmClienti.h"
#include "reports/LowBalanceList.h"
#include "reports/StmElencoClienti.h"
#include "reports/StmElencoMovimenti.h"
#include "shell/BalanceLevelsWindow.h"
#include "shell/CheckOutcome.h"
#include "shell/PhoneDesk.h"
#include "shell/PhoneLinkWindow.h"
#include "shell/QtTranslations.h"
#include "shell/ServerLedgerWindow.h"
#include "shell/frmInformazioniSu.h"
#include "shell/frmLingua.h"
#include "stats/StatisticRequestWindow.h"
#include "ui/Palette.h"
#include "ui/ReplaceQuestion.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// The file's first line names the current ledger. It is read and written in DirectoryIniziale.
const QString kDatabaseIni = QStringLiteral("database.ini");
}

// The texts stay empty until ImpostaTesti runs from start(). From here on the title follows every
// change of NomeDatabase.
frmCorvan::frmCorvan(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmCorvan"));
    buildUi();
    // F1 opens the manual at its contents, as "?" does; Esc closes nothing here.
    setWindowKeys(m_ctx, this, { HelpPage::Contents, {}, nullptr });
    connect(&m_ctx, &AppContext::NomeDatabaseChanged, this, &frmCorvan::showLedgerInTitle);
}

// Closes every window registered for this context, the modeless ones included.
frmCorvan::~frmCorvan() { WindowRegistry::of(m_ctx).closeAll(); }

void frmCorvan::buildUi()
{
    // The menus and the phone label are built empty. ImpostaTesti fills their captions.
    buildButtons();
    buildMenus();
    buildPhone();
}

// The title and the three buttons that open the main windows.
void frmCorvan::buildButtons()
{
    auto *central = new QWidget(this);
    Label1 = new QLabel(central);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("Arial"));
    title.setPointSizeF(27.75);
    Label1->setFont(title);
    setTextHue(Label1, Qt::blue);

    cmdClienti = new QPushButton(central);
    cmdArchivio = new QPushButton(central);
    cmdTelefonata = new QPushButton(central);
    cmdClienti->setObjectName(QStringLiteral("cmdClienti"));
    cmdArchivio->setObjectName(QStringLiteral("cmdArchivio"));
    cmdTelefonata->setObjectName(QStringLiteral("cmdTelefonata"));
    // The three buttons share one minimum size, so translated captions don't shrink one below the
    // others.
    for (QPushButton *b : { cmdClienti, cmdArchivio, cmdTelefonata })
        b->setMinimumSize(150, 44);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdClienti);
    buttons->addWidget(cmdArchivio);
    buttons->addWidget(cmdTelefonata);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->setContentsMargins(24, 18, 24, 24);
    setCentralWidget(central);
    // Each button opens its window through openWindow. The registry keys there decide whether a
    // window is made or an open one is reused.
    connect(cmdClienti, &QPushButton::clicked, this,
        [this] { openWindow(QStringLiteral("frmClienti")); });
    connect(cmdArchivio, &QPushButton::clicked, this,
        [this] { openWindow(QStringLiteral("frmArchivio")); });
    connect(cmdTelefonata, &QPushButton::clicked, this,
        [this] { openWindow(QStringLiteral("frmHotLine")); });
}

// The menus, in the order they show; their captions come with the language.
void frmCorvan::buildMenus()
{
    // action wires a QAction, owned by the main window, to a member slot. opener wires it to
    // openWindow with a registry key instead.
    auto action = [this](const char *name, void (frmCorvan::*slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto opener = [this](const char *name, const QString &key) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, key] { openWindow(key); });
        return a;
    };

    mnuFile = menuBar()->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuCrea = action("mnuCrea", &frmCorvan::mnuCrea_Click);
    mnuSeleziona = action("mnuSeleziona", &frmCorvan::mnuSeleziona_Click);
    mnuConvertJet = action("mnuConvertJet", &frmCorvan::mnuConvertJet_Click);
    mnuServerLedger = action("mnuServerLedger", &frmCorvan::mnuServerLedger_Click);
    mnuMoveToServer = action("mnuMoveToServer", &frmCorvan::mnuMoveToServer_Click);
    CreaFilePerInternet = opener("CreaFilePerInternet", QStringLiteral("frmFilePerInternet"));
    mnuLingua = action("mnuLingua", &frmCorvan::mnuLingua_Click);
    mnuFine = action("mnuFine", &frmCorvan::mnuFine_Click);
    // Ctrl+Q quits through mnuFine_Click, the same path as the menu item.
    mnuFine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuFile->addAction(mnuCrea);
    mnuFile->addAction(mnuSeleziona);
    mnuFile->addAction(mnuConvertJet);
    mnuFile->addAction(mnuServerLedger);
    mnuFile->addAction(mnuMoveToServer);
    mnuFile->addAction(CreaFilePerInternet);
    mnuFile->addAction(mnuLingua);
    mnuFile->addSeparator();
    mnuBalanceLevels = action("mnuBalanceLevels", &frmCorvan::mnuBalanceLevels_Click);
    mnuBackup = action("mnuBackup", &frmCorvan::mnuBackup_Click);
    mnuCheckLedger = action("mnuCheckLedger", &frmCorvan::mnuCheckLedger_Click);
    mnuFile->addAction(mnuBalanceLevels);
    mnuFile->addAction(mnuBackup);
    mnuFile->addAction(mnuCheckLedger);
    mnuPhoneLink = action("mnuPhoneLink", &frmCorvan::mnuPhoneLink_Click);
    mnuFile->addAction(mnuPhoneLink);
    // The last separator is kept as a member and given an object name, unlike the first.
    mnuFileSep = mnuFile->addSeparator();
    mnuFileSep->setObjectName(QStringLiteral("mnuFileSep"));
    mnuFile->addAction(mnuFine);

    mnuStampe = menuBar()->addMenu(QString());
    mnuStampe->setObjectName(QStringLiteral("mnuStampe"));
    mnuStampeClienti = opener("mnuStampeClienti", QStringLiteral("StmElencoClienti"));
    mnuStampeMovimenti = opener("mnuStampeMovimenti", QStringLiteral("StmElencoMovimenti"));
    mnuStampe->addAction(mnuStampeClienti);
    mnuStampe->addAction(mnuStampeMovimenti);
    mnuStampeLowBalance = action("mnuStampeLowBalance", &frmCorvan::mnuStampeLowBalance_Click);
    mnuStampe->addAction(mnuStampeLowBalance);

    mnuStatistiche = menuBar()->addMenu(QString());
    mnuStatistiche->setObjectName(QStringLiteral("mnuStatistiche"));
    mnuStatisticaAcquisti
        = opener("mnuStatisticaAcquisti", QStringLiteral("frmStaAcquistiGettoni"));
    mnuStatisticaUso = opener("mnuStatisticaUso", QStringLiteral("frmStaUsoGettoni"));
    mnuStatistiche->addAction(mnuStatisticaAcquisti);
    mnuStatistiche->addAction(mnuStatisticaUso);

    mnuInfo = action("mnuInfo", &frmCorvan::mnuInfo_Click);
    mnuManuale = action("mnuManuale", &frmCorvan::mnuManuale_Click);
    // Info and Manuale sit on the menu bar itself, not inside a menu.
    menuBar()->addAction(mnuInfo);
    menuBar()->addAction(mnuManuale);
}

// The link to the desk's softphone and its state in the status bar.
void frmCorvan::buildPhone()
{
    // The desk receives a function that opens, or reuses, the call desk and then looks it up. The
    // lookup can still return null if the registry made no window.
    m_phone = new PhoneDesk(
        m_ctx,
        [this] {
            openWindow(QStringLiteral("frmHotLine"));
            return WindowRegistry::of(m_ctx).find<frmHotLine>(QStringLiteral("frmHotLine"));
        },
        this);
    lblPhoneState = new QLabel(this);
    lblPhoneState->setObjectName(QStringLiteral("lblPhoneState"));
    statusBar()->addPermanentWidget(lblPhoneState);
    // The desk writes its state into this label from now on.
    m_phone->showStateIn(lblPhoneState);
}

// Runs at start and whenever frmLingua signals languageChanged. Qt's translations come first, so
// Qt's own texts change in the same step. setAccessKeys runs last, once every menu caption is in
// place.
void frmCorvan::ImpostaTesti()
{
    applyQtTranslations(m_ctx.LinguaCorrente());
    showLedgerInTitle();
    Label1->setText(m_ctx.Testo(32));
    cmdClienti->setText(m_ctx.Testo(33));
    cmdArchivio->setText(m_ctx.Testo(34));
    cmdTelefonata->setText(m_ctx.Testo(35));
    mnuFile->setTitle(m_ctx.Testo(40));
    mnuCrea->setText(m_ctx.Testo(7));
    mnuSeleziona->setText(m_ctx.Testo(8));
    mnuConvertJet->setText(m_ctx.Testo(501));
    mnuServerLedger->setText(m_ctx.Testo(486));
    mnuMoveToServer->setText(m_ctx.Testo(620));
    CreaFilePerInternet->setText(m_ctx.Testo(805));
    mnuLingua->setText(m_ctx.Testo(9));
    mnuFine->setText(m_ctx.Testo(12));
    mnuStampe->setTitle(m_ctx.Testo(806));
    mnuStampeClienti->setText(m_ctx.Testo(41));
    mnuStampeMovimenti->setText(m_ctx.Testo(42));
    mnuStatistiche->setTitle(m_ctx.Testo(807));
    mnuStatisticaAcquisti->setText(m_ctx.Testo(43));
    mnuStatisticaUso->setText(m_ctx.Testo(44));
    mnuInfo->setText(m_ctx.Testo(867));
    mnuManuale->setText(m_ctx.Testo(857));
    mnuBalanceLevels->setText(m_ctx.Testo(543));
    mnuBackup->setText(m_ctx.Testo(565));
    mnuCheckLedger->setText(m_ctx.Testo(566));
    mnuStampeLowBalance->setText(m_ctx.Testo(549));
    mnuPhoneLink->setText(m_ctx.Testo(769));
    m_phone->showState();
    setAccessKeys(menuBar());
}

void frmCorvan::showLedgerInTitle()
{
    const QString ledger = m_ctx.NomeDatabase();
    // With no ledger the title is Testo(31) alone; otherwise " - " and the ledger's short form are
    // added.
    setWindowTitle(ledger.isEmpty()
            ? m_ctx.Testo(31)
            : m_ctx.Testo(31) + QStringLiteral(" - ") + LedgerName::shortShown(ledger));
}

void frmCorvan::start(const QString &given)
{
    // 1. Language: the first start asks for it, in English.
    const QString key = QStringLiteral("LinguaCorrente");
    // "MAI" stands for a missing key. The language window then appears once, in English (1000),
    // before the setting is read back.
    if (m_ctx.settings().read(key, QStringLiteral("MAI")) == QLatin1String("MAI")) {
        m_ctx.setLinguaCorrente(1000);
        auto *language = new frmLingua(m_ctx);
        language->setObjectName(QStringLiteral("frmLingua"));
        WindowRegistry::exec(language);
    }
    // Only a stored "1000" gives English. "0", any other number, or "MAI" left by a closed window
    // gives 0, since "MAI".toInt() is 0.
    m_ctx.setLinguaCorrente(
        m_ctx.settings().read(key, QStringLiteral("0")).toInt() == 1000 ? 1000 : 0);

    // The telephone link (its events come once the start is over).
    m_phone->restart();
    // 2-5.
    ImpostaTesti();
    // The size is fitted after the captions are set. Centring follows, then keepWindowPlace may
    // move the window to its saved place.
    adjustSize();
    CentraForm(this);
    // Where the operator left it last time, when that place is still on a screen.
    keepWindowPlace(m_ctx, this);
    m_ctx.setNumeroVersione(qint16(kVersionHundredths));
    // The working directory at start becomes DirectoryIniziale. database.ini and the journals of
    // left calls are looked for there.
    m_ctx.setDirectoryIniziale(QDir::currentPath());

    // A ledger named on the command line (a file opened from the file
    // manager) is chosen as the menus choose one: remembered in database.ini
    // and checked, with the same messages. When it is not taken (a Jet file
    // left unconverted, a server ledger not reached), the start goes on with
    // the ledger database.ini names, as a declined choice changes nothing.
    if (!given.isEmpty()) {
        bool usable = false;
        // True means the command-line ledger was handled and the start ends here. usable says
        // whether it is ready, and only then are left calls offered. False falls through to
        // database.ini.
        if (chooseGivenLedger(given, &usable)) {
            if (usable)
                offerLeftCall();
            return;
        }
    }

    // 6. The current database from database.ini.
    QString name;
    // Without a readable database.ini the buttons stay off. The File menu can still create or
    // select a ledger.
    if (!ConfigFile::readFirstLine(m_ctx.DirectoryIniziale(), kDatabaseIni, &name)) {
        m_ctx.message(this, m_ctx.Testo(17), m_ctx.Testo(31));
        setButtonsEnabled(false);
        return;
    }
    m_ctx.setNomeDatabase(name);

    // A Jet (Access) ledger is worked on only once converted into one of ours.
    if (JetReader::isJetFile(name)) {
        // The true flag here matches what mnuSeleziona passes; mnuConvertJet passes false.
        const QString converted = JetImport::convert(m_ctx, this, name, true);
        if (converted.isEmpty()) {
            // Declined or not convertible: nothing changes, but the file cannot be used.
            setButtonsEnabled(false);
            return;
        }
        name = converted;
        m_ctx.setNomeDatabase(name);
        // The converted name is written back, so the next start opens the converted file directly.
        writeDatabaseIni(name);
    }

    // 7-10. Open, look for Customers, upgrade an older layout, close.
    DatabaseCheck check;
    if (LedgerName::isServer(name)) {
        // Declining the password or the new ledger leaves the buttons off.
        if (!prepareServerLedger(name, &check)) {
            setButtonsEnabled(false);
            return;
        }
    } else {
        check = DatabaseCheck::run(name);
    }
    // Left calls are offered only when the check says the ledger is ready.
    if (showCheck(check, name, CheckMoment::StartUp))
        offerLeftCall();
}

void frmCorvan::offerLeftCall()
{
    // Each left journal is handled in turn. A damaged one is reported and moved aside. A journal
    // of another ledger is skipped. After one call is resumed, the rest are skipped. A No answer
    // discards the journal.
    std::vector<LeftJournal> left = CallJournal::leftBehind(m_ctx.DirectoryIniziale());
    const QDateTime now = m_ctx.clock().now();
    bool resumed = false;
    for (LeftJournal &journal : left) {
        if (journal.damage != JournalDamage::None) {
            reportDamagedJournal(journal);
            continue;
        }
        const JournalCall &call = journal.call;
        // A call of another ledger waits until that ledger is current again;
        // once a call is back at the desk (one desk per program), the others
        // wait for the next start.
        if (call.ledger != m_ctx.NomeDatabase() || resumed)
            continue;
        const QString end = CallTimeText::hourMinute(call.written.time(), m_ctx.regional());
        // When the times are not believable, the other text is used, and it also shows the date
        // the journal was written.
        const QString text = call.timesBelievable(now, m_ctx.regional())
            ? m_ctx.Testo(540).arg(call.customer, call.startTime, call.data, end)
            : m_ctx.Testo(588).arg(call.customer, call.startTime, call.data, end,
                shortDateText(call.written.date(), m_ctx.regional()));
        if (m_ctx.messages().show(this, text, m_ctx.Testo(31), MsgIcon::Question, MsgButtons::YesNo)
            != MsgAnswer::Yes) {
            journal.discard();
            continue;
        }
        openWindow(QStringLiteral("frmHotLine"));
        // If the desk can't be found, resumed stays false, and the next matching journal is asked
        // about.
        if (auto *desk = WindowRegistry::of(m_ctx).find<frmHotLine>(QStringLiteral("frmHotLine"))) {
            desk->resumeCall(std::move(journal));
            resumed = true;
        }
    }
}

void frmCorvan::reportDamagedJournal(LeftJournal &journal)
{
    QString reason;
    // offerLeftCall never passes None; it shares BadContents' text here only so every value has a
    // case.
    switch (journal.damage) {
    case JournalDamage::TooLarge:
        // The limit is divided by 1024 for the text; a kMaxSize of 65536 shows as 64.
        reason = m_ctx.Testo(590).arg(CallJournal::kMaxSize / 1024);
        break;
    case JournalDamage::NotAFile:
        reason = m_ctx.Testo(591);
        break;
    case JournalDamage::Unreadable:
        reason = m_ctx.Testo(593).arg(journal.detail);
        break;
    case JournalDamage::BadContents:
    case JournalDamage::None:
        reason = m_ctx.Testo(592);
        break;
    }
    const QString file = QDir::toNativeSeparators(journal.path);
    QString error;
    // moveAside returns the new path, or an empty string with the reason in error. The message
    // names whichever outcome happened.
    const QString moved = journal.moveAside(m_ctx.clock().now(), &error);
    const QString text = moved.isEmpty()
        ? m_ctx.Testo(594).arg(file, reason, error)
        : m_ctx.Testo(589).arg(file, reason, QDir::toNativeSeparators(moved));
    m_ctx.message(this, text, m_ctx.Testo(31), MsgIcon::Exclamation);
}

bool frmCorvan::showCheck(const DatabaseCheck &check, const QString &ledger, CheckMoment moment)
{
    // A check with no text shows no message. Keep leaves the buttons as they are; otherwise they
    // follow Enable. The result says whether the ledger is ready.
    const CheckOutcome outcome = CheckOutcome::of(m_ctx, check, ledger, moment);
    if (!outcome.text.isEmpty())
        m_ctx.message(this, outcome.text, outcome.title, outcome.icon);
    if (outcome.buttons != CheckOutcome::Buttons::Keep)
        setButtonsEnabled(outcome.buttons == CheckOutcome::Buttons::Enable);
    return outcome.ready;
}

void frmCorvan::setButtonsEnabled(bool enabled)
{
    cmdClienti->setEnabled(enabled);
    cmdArchivio->setEnabled(enabled);
    cmdTelefonata->setEnabled(enabled);
}

bool frmCorvan::writeDatabaseIni(const QString &path)
{
    QString error;
    if (ConfigFile::writeOneLine(m_ctx.DirectoryIniziale(), kDatabaseIni, path, &error))
        return true;
    // The message box turns each '\r' into a line break, so a blank line separates the full path
    // from the error.
    reportProblem(QDir::toNativeSeparators(QDir(m_ctx.DirectoryIniziale()).filePath(kDatabaseIni))
        + QStringLiteral("\r\r") + error);
    return false;
}

void frmCorvan::reportProblem(const QString &text)
{
    m_ctx.message(this, text, m_ctx.Testo(31), MsgIcon::Stop);
}

void frmCorvan::mnuCrea_Click()
{
    // An empty name means the dialog was cancelled.
    QString name = m_ctx.files().getSaveFileName(this, m_ctx.Testo(7), m_ctx.Testo(19), QString());
    if (name.isEmpty())
        return;
    const QString chosen = QFileInfo(name).fileName();
    // A file dialog can hand back the filter pattern itself as the name.
    if (chosen == QLatin1String("*.mdb") || chosen == QLatin1String("*.*"))
        return; // a filter pattern, not a file name: nothing was chosen
    name = nameWithMdbExtension(name);

    // The question about replacing the file, and its refusal text 802, come from mayReplaceFile.
    if (!mayOverwrite(name, 802))
        return;

    if (const WriteResult made = Schema::createDatabaseFile(name); !made) {
        reportProblem(
            m_ctx.Testo(7) + QStringLiteral(": ") + name + QStringLiteral("\r\r") + made.text());
        return;
    }
    // Remember the file first: only a file that database.ini names becomes current.
    if (!writeDatabaseIni(name))
        return;
    // The new file becomes current without a DatabaseCheck, and the buttons are enabled directly.
    m_ctx.setNomeDatabase(name);
    setButtonsEnabled(true);
}

void frmCorvan::mnuSeleziona_Click()
{
    QString name = m_ctx.files().getOpenFileName(this, m_ctx.Testo(18), m_ctx.Testo(19), QString());
    if (name.isEmpty())
        return;
    // A Jet (Access) ledger is selected only once converted; declining changes nothing.
    if (JetReader::isJetFile(name)) {
        // An empty result means the conversion was declined or failed, and the current ledger
        // stays.
        name = JetImport::convert(m_ctx, this, name, true);
        if (name.isEmpty())
            return;
    }
    selectDatabase(name);
}

void frmCorvan::mnuConvertJet_Click()
{
    const QString jet
        = m_ctx.files().getOpenFileName(this, m_ctx.Testo(502), m_ctx.Testo(19), QString());
    if (jet.isEmpty())
        return;
    // Only a converted file is selected; the Jet file itself never becomes current.
    const QString converted = JetImport::convert(m_ctx, this, jet, false);
    if (!converted.isEmpty())
        selectDatabase(converted);
}

// Returns false when nothing was taken: an unreadable URI, an unusable server ledger, or a
// declined Jet conversion. A file ledger returns true even when its check fails, and usable then
// says false.
bool frmCorvan::chooseGivenLedger(const QString &given, bool *usable)
{
    if (LedgerName::isServer(given)) {
        // As the connection window does, a password is kept for the run and
        // never written into the ledger's name.
        const QString uri = LedgerName::withoutPassword(given);
        // An empty result means the given text could not be read as a server address. It is
        // reported as a failed server choice.
        if (uri.isEmpty()) {
            DatabaseCheck unreadable;
            unreadable.error = QStringLiteral("the address cannot be read as a URI");
            showCheck(unreadable, given, CheckMoment::ServerChoice);
            return false;
        }
        const QUrl url(given);
        // The password comes from the URI's user part, and a "password" query item overrides it.
        // It is remembered against the password-free URI only when it isn't empty.
        QString password = url.password(QUrl::FullyDecoded);
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("password")))
            password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
        if (!password.isEmpty())
            Database::rememberServerPassword(uri, password);
        *usable = useServerLedger(uri);
        return *usable;
    }
    QString name = given;
    // A Jet (Access) ledger is chosen only once converted; declining changes nothing.
    if (JetReader::isJetFile(name)) {
        name = JetImport::convert(m_ctx, this, name, true);
        if (name.isEmpty())
            return false;
    }
    *usable = selectDatabase(name);
    return true;
}

// Makes `name` the current database as a selection does: remembered, the
// buttons enabled, then checked and upgraded when it needs it.
bool frmCorvan::selectDatabase(const QString &name)
{
    // The name becomes current before database.ini is written, and a failed write is reported
    // without stopping the selection. The buttons are enabled first; the check may turn them off
    // again.
    m_ctx.setNomeDatabase(name);
    writeDatabaseIni(name);
    setButtonsEnabled(true);

    return showCheck(DatabaseCheck::run(name), name, CheckMoment::Selection);
}

// A server ledger is asked its password when the server wants one, and an
// empty server database is offered a new ledger. False when the user
// declined either: nothing changes then.
bool frmCorvan::prepareServerLedger(const QString &uri, DatabaseCheck *check)
{
    *check = DatabaseCheck::run(uri);
    // The password is asked only when the open failed because the server wants one. The check then
    // runs again with it.
    if (check->result == DatabaseCheck::Result::OpenFailed && check->needsPassword) {
        QString password;
        if (!askServerLedger(LedgerName::ServerAddress::fromUri(uri), true, nullptr, &password))
            return false;
        Database::rememberServerPassword(uri, password);
        *check = DatabaseCheck::run(uri);
    }
    // The question defaults to Yes. The new ledger's connection is released before the check runs
    // again.
    if (check->result == DatabaseCheck::Result::EmptyServer) {
        if (m_ctx.messages().show(this, m_ctx.Testo(492).arg(LedgerName::shown(uri)),
                m_ctx.Testo(31), MsgIcon::Question, MsgButtons::YesNo, MsgDefault::First)
            != MsgAnswer::Yes)
            return false;
        QString error;
        std::unique_ptr<Database> db = Database::open(uri, &error);
        if (!db || !Schema::createServerLedger(*db, &error)) {
            reportProblem(
                m_ctx.Testo(493).arg(LedgerName::shown(uri)) + QStringLiteral("\r\r") + error);
            return false;
        }
        db.reset();
        *check = DatabaseCheck::run(uri);
    }
    return true;
}

bool frmCorvan::askServerLedger(const LedgerName::ServerAddress &shown, bool passwordOnly,
    LedgerName::ServerAddress *address, QString *password)
{
    // The accepted handler copies the boxes while the dialog still exists. address may be null, as
    // in the password-only case; password may not.
    bool accepted = false;
    auto *ask = new ServerLedgerWindow(m_ctx, shown, passwordOnly, this);
    connect(ask, &QDialog::accepted, this, [&] {
        accepted = true;
        if (address)
            *address = ask->address();
        *password = ask->password();
    });
    WindowRegistry::exec(ask);
    return accepted;
}

void frmCorvan::mnuServerLedger_Click()
{
    LedgerName::ServerAddress address;
    // A current server ledger prefills the boxes. Otherwise they start with localhost and the USER
    // environment variable.
    if (LedgerName::isServer(m_ctx.NomeDatabase())) {
        address = LedgerName::ServerAddress::fromUri(m_ctx.NomeDatabase());
    } else {
        address.host = QStringLiteral("localhost");
        address.user = qEnvironmentVariable("USER");
    }
    const QString uri = askServerUri(address);
    if (!uri.isEmpty())
        useServerLedger(uri);
}

QString frmCorvan::askServerUri(const LedgerName::ServerAddress &start)
{
    LedgerName::ServerAddress address = start;
    QString password;
    // address is updated in place, so the URI is built from what was typed.
    if (!askServerLedger(address, false, &address, &password))
        return {};
    const QString uri = address.uri();
    // The password is remembered against the URI made from the address, which carries no password.
    if (!password.isEmpty())
        Database::rememberServerPassword(uri, password);
    return uri;
}

// Makes the server ledger `uri` current, as the connection window does: its
// password asked when needed, an empty database offered a new ledger.
bool frmCorvan::useServerLedger(const QString &uri)
{
    DatabaseCheck check;
    if (!prepareServerLedger(uri, &check))
        return false;
    // Only a ledger that is ready and that database.ini names becomes
    // current; any other stays as it was, the buttons too.
    const bool ready = CheckOutcome::of(m_ctx, check, uri, CheckMoment::ServerChoice).ready;
    // A ready ledger is written to database.ini first; if that fails, the current ledger stays and
    // false is returned. A ledger that isn't ready still gets its message from showCheck, but it
    // does not become current.
    if (ready && !writeDatabaseIni(uri))
        return false;
    if (ready)
        m_ctx.setNomeDatabase(uri);
    return showCheck(check, uri, CheckMoment::ServerChoice);
}

void frmCorvan::mnuMoveToServer_Click()
{
    const QString file = m_ctx.NomeDatabase();
    // Only a file ledger can be moved; a server ledger gets an information message.
    if (LedgerName::isServer(file)) {
        m_ctx.message(this, m_ctx.Testo(622), m_ctx.Testo(31), MsgIcon::Information);
        return;
    }
    if (file.isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(17), m_ctx.Testo(31));
        return;
    }
    LedgerName::ServerAddress address;
    address.host = QStringLiteral("localhost");
    address.user = qEnvironmentVariable("USER");
    const QString uri = askServerUri(address);
    // The server ledger is made current only after the move succeeds.
    if (!uri.isEmpty() && ServerMove::move(m_ctx, this, file, uri))
        useServerLedger(uri);
}

void frmCorvan::mnuLingua_Click()
{
    // The language window is modal. Its languageChanged signal refreshes every caption here.
    WindowRegistry::of(m_ctx).open(
        QStringLiteral("frmLingua"), WindowRegistry::Mode::Modal, [this] {
            auto *w = new frmLingua(m_ctx);
            connect(w, &frmLingua::languageChanged, this, &frmCorvan::ImpostaTesti);
            return w;
        });
}

void frmCorvan::mnuFine_Click()
{
    // The registered windows close before this one and before the event loop stops.
    WindowRegistry::of(m_ctx).closeAll();
    close();
    QApplication::quit();
}

void frmCorvan::mnuInfo_Click()
{
    WindowRegistry::of(m_ctx).open(QStringLiteral("frmInformazioniSu"), WindowRegistry::Mode::Modal,
        [this] { return new frmInformazioniSu(m_ctx); });
}

void frmCorvan::mnuManuale_Click() { openManual(m_ctx, this, 0); }

// The key picks both the window and its mode; a key not listed here opens nothing. Each factory
// runs only when the registry makes a new window.
void frmCorvan::openWindow(const QString &key)
{
    using Mode = WindowRegistry::Mode;
    AppContext &ctx = m_ctx;
    WindowRegistry &reg = WindowRegistry::of(ctx);
    if (key == QLatin1String("frmClienti"))
        reg.open(key, Mode::Modeless, [&ctx, &reg] {
            auto *w = new frmClienti(ctx);
            // The customers window is placed beside the movements window, if that one is open.
            placeBeside(w, reg.find(QStringLiteral("frmArchivio")));
            return w;
        });
    else if (key == QLatin1String("frmArchivio"))
        reg.open(key, Mode::Modeless, [&ctx, &reg] {
            // The customers and the movements are looked at side by side: the
            // second of the two leaves the first in sight.
            auto *w = new frmArchivio(ctx);
            placeBeside(w, reg.find(QStringLiteral("frmClienti")));
            return w;
        });
    else if (key == QLatin1String("frmHotLine"))
        reg.open(key, Mode::Modeless, [this, &ctx] {
            // A call is taken with the menus at hand: beside the main
            // window, not over it.
            auto *w = new frmHotLine(ctx);
            placeBeside(w, this);
            // The desk is attached to each new call window, so the phone link delivers its calls
            // there.
            m_phone->attach(w);
            return w;
        });
    else if (key == QLatin1String("frmFilePerInternet"))
        reg.open(key, Mode::Modeless, [&ctx] { return new frmFilePerInternet(ctx); });
    else if (key == QLatin1String("StmElencoClienti"))
        reg.open(key, Mode::Modal, [&ctx] { return new StmElencoClienti(ctx); });
    else if (key == QLatin1String("StmElencoMovimenti"))
        reg.open(key, Mode::Modal, [&ctx] { return new StmElencoMovimenti(ctx); });
    else if (key == QLatin1String("frmStaAcquistiGettoni"))
        reg.open(key, Mode::Modeless, [&ctx] {
            return new StatisticRequestWindow(ctx, StatisticRequestWindow::Kind::Purchases);
        });
    else if (key == QLatin1String("frmStaUsoGettoni"))
        reg.open(key, Mode::Modeless, [&ctx] {
            return new StatisticRequestWindow(ctx, StatisticRequestWindow::Kind::Usage);
        });
}

void frmCorvan::mnuPhoneLink_Click()
{
    WindowRegistry::of(m_ctx).open(QStringLiteral("PhoneLinkWindow"), WindowRegistry::Mode::Modal,
        [this] { return new PhoneLinkWindow(m_ctx, m_phone); });
}

void frmCorvan::mnuBalanceLevels_Click()
{
    WindowRegistry::of(m_ctx).open(QStringLiteral("BalanceLevelsWindow"),
        WindowRegistry::Mode::Modal, [this] { return new BalanceLevelsWindow(m_ctx); });
}

void frmCorvan::mnuStampeLowBalance_Click()
{
    QString why;
    // A false result shows a fixed message naming the LowBalance*.rpt reports.
    if (!LowBalanceList::run(m_ctx, this, 0, &why))
        m_ctx.message(this, m_ctx.Testo(848) + QStringLiteral(" 'LowBalance*.rpt'."),
            m_ctx.Testo(31), MsgIcon::Stop);
}

namespace {

// What the checks found, or the counts of a sound file.
QString checkReport(AppContext &ctx, const Backup::CheckResult &check, const QString &sound)
{
    // A sound check returns the given counts text. Otherwise the problems are listed, with the
    // error added when it isn't already among them. Thirty lines, for example, become the first 12
    // followed by "...".
    if (check.sound())
        return sound;
    QStringList lines = check.problems;
    if (!check.error.isEmpty() && !lines.contains(check.error))
        lines << check.error;
    // A damaged file can list thousands of faults: the first ones say enough.
    constexpr int kShown = 12;
    if (lines.size() > kShown)
        lines = lines.mid(0, kShown) << QStringLiteral("...");
    return ctx.Testo(569) + QStringLiteral("\r\r") + lines.join(QStringLiteral("\r"));
}

} // namespace

// Copies and checks are made of a ledger file: a server ledger's belong to
// the server, and without a ledger there is nothing to copy.
bool frmCorvan::isLedgerFile(const QString &ledger)
{
    // A server ledger gets an information message and an empty name gets the no-ledger message;
    // both return false.
    if (LedgerName::isServer(ledger)) {
        m_ctx.message(this, m_ctx.Testo(571), m_ctx.Testo(31), MsgIcon::Information);
        return false;
    }
    if (ledger.isEmpty()) {
        m_ctx.message(this, m_ctx.Testo(17), m_ctx.Testo(31));
        return false;
    }
    return true;
}

bool frmCorvan::mayOverwrite(const QString &name, int refusal)
{
    return mayReplaceFile(m_ctx, this, name, refusal);
}

void frmCorvan::mnuBackup_Click()
{
    const QString ledger = m_ctx.NomeDatabase();
    if (!isLedgerFile(ledger))
        return;
    const QFileInfo current(ledger);
    // The suggestion goes in the ledger's own directory: "conti.mdb" becomes "conti-" followed by
    // year, month and day, then ".mdb". For "a.b.mdb" the base kept is "a.b".
    const QString suggested = current.absoluteDir().filePath(current.completeBaseName()
        + m_ctx.clock().now().date().toString(QStringLiteral("-yyyy-MM-dd"))
        + QStringLiteral(".mdb"));
    QString name
        = m_ctx.files().getSaveFileName(this, m_ctx.Testo(565), m_ctx.Testo(19), suggested);
    if (name.isEmpty())
        return;
    name = nameWithMdbExtension(name);
    if (!mayOverwrite(name, 572))
        return;
    // The busy pointer is released before any message, so the message box is never shown under a
    // waiting cursor.
    BusyGuard busy(m_ctx.busy());
    if (const WriteResult copied = Backup::copyLedger(ledger, name); !copied) {
        busy.release();
        reportProblem(m_ctx.Testo(570) + QStringLiteral(" ") + QDir::toNativeSeparators(name)
            + QStringLiteral("\r\r") + copied.text());
        return;
    }
    // The copy gets the engine's quick check (pages, trees, records, column
    // rules) and the relation check; the full one is "Verifica dell'archivio".
    const Backup::CheckResult check = Backup::checkLedger(name, Backup::CheckDepth::Quick);
    busy.release();
    const QString sound = m_ctx.Testo(567).arg(QDir::toNativeSeparators(name),
        m_ctx.regional().toString(check.customers), m_ctx.regional().toString(check.movements));
    m_ctx.message(this, checkReport(m_ctx, check, sound), m_ctx.Testo(31),
        check.sound() ? MsgIcon::Information : MsgIcon::Stop);
}

void frmCorvan::mnuCheckLedger_Click()
{
    const QString ledger = m_ctx.NomeDatabase();
    if (!isLedgerFile(ledger))
        return;
    BusyGuard busy(m_ctx.busy());
    // This runs the check at its default depth, unlike the Quick one given to a fresh copy.
    const Backup::CheckResult check = Backup::checkLedger(ledger);
    busy.release();
    const QString sound = m_ctx.Testo(568).arg(
        m_ctx.regional().toString(check.customers), m_ctx.regional().toString(check.movements));
    m_ctx.message(this, checkReport(m_ctx, check, sound), m_ctx.Testo(31),
        check.sound() ? MsgIcon::Information : MsgIcon::Stop);
}
