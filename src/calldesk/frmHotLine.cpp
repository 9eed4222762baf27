// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/frmHotLine.h"

#include "calldesk/CallCustomer.h"
#include "calldesk/CallJournal.h"
#include "calldesk/CallRecorder.h"
#include "calldesk/CallTimeText.h"
#include "calldesk/PhoneCallQueue.h"
#include "calldesk/PhoneMatch.h"
#include "calldesk/TokenRule.h"
#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "core/PhoneNumber.h"
#include "data/Database.h"
#include "lookup/ApriRicerca.h"
#include "reports/StatementWindow.h"
#include "ui/Palette.h"
#include "ui/ServerRefusal.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One help context serves both the Manual menu entry and the window keys.
constexpr int kHelpContext = 8;
constexpr int kAutoreMaxLength = 15;

// Returns the widget it was given, so creation, naming and assignment fit in one expression.
template<class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *boldLabel(QWidget *parent, const char *name)
{
    auto *l = named(new QLabel(parent), name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The journal is created in the working directory before any field exists. The boxes filled below
// fire keepJournal, and the Ready state is then set explicitly.
frmHotLine::frmHotLine(AppContext &ctx, QWidget *parent) :
      QMainWindow(parent), m_ctx(ctx),
      m_journal(std::make_unique<CallJournal>(ctx.DirectoryIniziale()))
{
    buildUi();
    addPhonePanel();
    setTexts();
    txtData->setText(shortDateText(m_ctx.clock().now().date(), m_ctx.regional()));
    txtAutore->setText(OperatorNameFile::read(m_ctx.DirectoryIniziale()));
    setCallState(CallState::Ready);
    adjustSize();
    CentraForm(this);
}

frmHotLine::~frmHotLine() = default;

// The order matters. buildBalanceAndButtons measures txtData, so buildCallFields must run first.
// layOut needs every widget. connectControls needs the timer and the menu actions to exist.
void frmHotLine::buildUi()
{
    auto *central = new QWidget(this);
    buildCustomerFields(central);
    buildCallFields(central);
    buildBalanceAndButtons(central);
    Timer1 = named(new QTimer(this), "Timer1");
    // One tick a second drives the clock label, the elapsed time, the end box and the token count.
    Timer1->setInterval(1000);
    layOut(central);
    buildMenus();
    setTabOrders();
    connectControls();
}

// The title, the customer's code with "?" and its name, the description.
void frmHotLine::buildCustomerFields(QWidget *central)
{
    lblTitolo = boldLabel(central, "lblTitolo");
    lblTitolo->setAlignment(Qt::AlignCenter);
    QFont title = lblTitolo->font();
    title.setPointSizeF(title.pointSizeF() * 1.8);
    lblTitolo->setFont(title);

    lblCliente = named(new QLabel(central), "lblCliente");
    txtCliente = named(new QLineEdit(central), "txtCliente");
    txtCliente->setMaximumWidth(110);
    cmdHelp = named(new QPushButton(QStringLiteral("?"), central), "cmdHelp");
    cmdHelp->setFixedWidth(cmdHelp->fontMetrics().horizontalAdvance(QStringLiteral("??")) + 16);
    // A click on "?" leaves the focus in the code box, so leaving the box with
    // a half-typed code to look it up brings no "unknown code" message.
    cmdHelp->setFocusPolicy(Qt::TabFocus);
    lblDecodifica = named(new QLabel(central), "lblDecodifica");
    lblDecodifica->setMinimumWidth(260);
    // Names are shown as stored, never read as markup.
    lblDecodifica->setTextFormat(Qt::PlainText);

    lblDescri = named(new QLabel(central), "lblDescri");
    txtDescrizione = named(new QPlainTextEdit(central), "txtDescrizione");
    // With setTabChangesFocus, Tab moves on to the date instead of typing a tab character into the
    // description.
    txtDescrizione->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDescrizione->setTabChangesFocus(true);
    // Four text lines high plus 12 pixels of frame.
    txtDescrizione->setFixedHeight(txtDescrizione->fontMetrics().lineSpacing() * 4 + 12);
}

// The date, the times, the tokens, the elapsed time and the running clock, the
// operator.
void frmHotLine::buildCallFields(QWidget *central)
{
    lblData = named(new QLabel(central), "lblData");
    txtData = named(new QLineEdit(central), "txtData");
    lblDalle = named(new QLabel(central), "lblDalle");
    txtDalle = named(new QLineEdit(central), "txtDalle");
    lblAlle = named(new QLabel(central), "lblAlle");
    txtAlle = named(new QLineEdit(central), "txtAlle");
    lblGettoni = named(new QLabel(central), "lblGettoni");
    txtGettoni = named(new QLineEdit(central), "txtGettoni");
    // Widths are counted in digit widths plus 16 pixels of frame: 10 characters for a date, 5 for
    // "HH:MM" and 4 for the tokens.
    const int digit = txtData->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    txtData->setFixedWidth(digit * 10 + 16);
    txtDalle->setFixedWidth(digit * 5 + 16);
    txtAlle->setFixedWidth(digit * 5 + 16);
    txtGettoni->setFixedWidth(digit * 4 + 16);
    lblElapsed = named(new QLabel(central), "lblElapsed");
    lblElapsed->setMinimumWidth(digit * 6);

    lblTempo = boldLabel(central, "lblTempo");
    lblTempo->setAlignment(Qt::AlignCenter);
    setTextHue(lblTempo, Qt::red);
    QFont clockFont = lblTempo->font();
    clockFont.setPointSizeF(clockFont.pointSizeF() * 1.4);
    lblTempo->setFont(clockFont);

    lblAutore = named(new QLabel(central), "lblAutore");
    txtAutore = named(new QLineEdit(central), "txtAutore");
    // The box accepts at most 15 characters and is sized to show them all.
    txtAutore->setMaxLength(kAutoreMaxLength);
    txtAutore->setFixedWidth(digit * kAutoreMaxLength + 16);
}

// The customer's balance and the four buttons of a call.
void frmHotLine::buildBalanceAndButtons(QWidget *central)
{
    // Relies on txtData, created in buildCallFields, for the digit width.
    const int digit = txtData->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    lblSituazione = boldLabel(central, "lblSituazione");
    lblTotale = boldLabel(central, "lblTotale");
    lblTotale->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotale->setMinimumWidth(digit * 7);
    lblResiduo = boldLabel(central, "lblResiduo");
    lblBalanceNote = boldLabel(central, "lblBalanceNote");

    cmdInizio = named(new QPushButton(central), "cmdInizio");
    Command1 = named(new QPushButton(central), "Command1");
    cmdAnnulla = named(new QPushButton(central), "cmdAnnulla");
    cmdFine = named(new QPushButton(central), "cmdFine");
    for (QPushButton *b : { cmdInizio, Command1, cmdAnnulla, cmdFine })
        b->setMinimumSize(120, 34);
}

// Top to bottom as the operator works through a call.
void frmHotLine::layOut(QWidget *central)
{
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(txtCliente);
    codeRow->addWidget(cmdHelp);
    codeRow->addSpacing(8);
    // The name label takes whatever width the row has left.
    codeRow->addWidget(lblDecodifica, 1);

    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(txtData);
    timeRow->addSpacing(12);
    timeRow->addWidget(lblDalle);
    timeRow->addWidget(txtDalle);
    timeRow->addSpacing(12);
    timeRow->addWidget(lblAlle);
    timeRow->addWidget(txtAlle);
    timeRow->addSpacing(12);
    timeRow->addWidget(lblGettoni);
    timeRow->addWidget(txtGettoni);
    timeRow->addSpacing(8);
    timeRow->addWidget(lblElapsed);
    timeRow->addStretch(1);

    auto *authorRow = new QHBoxLayout;
    authorRow->addWidget(txtAutore);
    authorRow->addStretch(1);
    // The clock label gets twice the stretch of the spacer, so it sits toward the right.
    authorRow->addWidget(lblTempo, 2);

    auto *fields = new QGridLayout;
    fields->addWidget(lblCliente, 0, 0);
    fields->addLayout(codeRow, 0, 1);
    fields->addWidget(lblDescri, 1, 0, Qt::AlignTop);
    fields->addWidget(txtDescrizione, 1, 1);
    fields->addWidget(lblData, 2, 0);
    fields->addLayout(timeRow, 2, 1);
    fields->addWidget(lblAutore, 3, 0);
    fields->addLayout(authorRow, 3, 1);
    fields->setColumnStretch(1, 1);

    auto *balanceRow = new QHBoxLayout;
    balanceRow->addStretch(1);
    balanceRow->addWidget(lblSituazione);
    balanceRow->addWidget(lblTotale);
    balanceRow->addWidget(lblResiduo);
    balanceRow->addSpacing(8);
    balanceRow->addWidget(lblBalanceNote);
    balanceRow->addStretch(1);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { cmdInizio, Command1, cmdAnnulla, cmdFine })
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(central);
    layout->addWidget(lblTitolo);
    layout->addSpacing(6);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(balanceRow);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setContentsMargins(16, 12, 16, 14);
    setCentralWidget(central);
}

void frmHotLine::buildMenus()
{
    // The menu title is empty until setTexts() runs.
    mnuFile = menuBar()->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuStatement = named(new QAction(this), "mnuStatement");
    mnuFile->addAction(mnuStatement);
    mnuFine = named(new QAction(this), "mnuFine");
    mnuFile->addAction(mnuFine);
    mnuManuale = named(new QAction(this), "mnuManuale");
    // Manual sits directly on the menu bar, not inside the File menu.
    menuBar()->addAction(mnuManuale);
}

void frmHotLine::setTabOrders()
{
    // Tab goes from the code straight to the description; "?" comes last.
    setTabOrder(txtCliente, txtDescrizione);
    setTabOrder(txtDescrizione, txtData);
    setTabOrder(txtData, txtDalle);
    setTabOrder(txtDalle, txtAlle);
    setTabOrder(txtAlle, txtGettoni);
    setTabOrder(txtGettoni, txtAutore);
    setTabOrder(txtAutore, cmdInizio);
    setTabOrder(cmdInizio, Command1);
    setTabOrder(Command1, cmdAnnulla);
    setTabOrder(cmdAnnulla, cmdFine);
    // The help button comes after the last button of the row.
    setTabOrder(cmdFine, cmdHelp);
}

void frmHotLine::connectControls()
{
    // Every keystroke in the code box looks the customer up again.
    connect(txtCliente, &QLineEdit::textChanged, this, &frmHotLine::txtCliente_Change);
    // Focus-out of the code box is handled in eventFilter.
    txtCliente->installEventFilter(this);
    connect(cmdHelp, &QPushButton::clicked, this, &frmHotLine::cmdHelp_Click);
    connect(cmdInizio, &QPushButton::clicked, this, &frmHotLine::cmdInizio_Click);
    connect(Command1, &QPushButton::clicked, this, &frmHotLine::Command1_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmHotLine::cmdAnnulla_Click);
    connect(cmdFine, &QPushButton::clicked, this, &frmHotLine::cmdFine_Click);
    // The menu's exit goes through the same confirmation as the Annulla button.
    connect(mnuFine, &QAction::triggered, this, &frmHotLine::cmdAnnulla_Click);
    connect(mnuStatement, &QAction::triggered, this,
        [this] { StatementWindow::open(m_ctx, txtCliente->text()); });
    connect(
        mnuManuale, &QAction::triggered, this, [this] { openManual(m_ctx, this, kHelpContext); });
    connect(Timer1, &QTimer::timeout, this, &frmHotLine::Timer1_Timer);
    // Fires on Enter or when the start box loses focus, so a typed start is checked as soon as the
    // operator leaves it.
    connect(txtDalle, &QLineEdit::editingFinished, this, &frmHotLine::txtDalle_EditingFinished);
    // Esc leaves as Annulla does (not while the clock runs, when Annulla is off).
    setWindowKeys(m_ctx, this,
        { kHelpContext,
            [this] {
                // Esc does nothing while Annulla is disabled, that is, while the clock runs.
                if (cmdAnnulla->isEnabled())
                    cmdAnnulla->click();
            },
            nullptr });

    // Every change of a field of an unsaved call goes to the journal (the end
    // time changes each minute while the clock runs).
    for (QLineEdit *e : { txtCliente, txtData, txtDalle, txtAlle, txtGettoni, txtAutore })
        connect(e, &QLineEdit::textChanged, this, &frmHotLine::keepJournal);
    connect(txtDescrizione, &QPlainTextEdit::textChanged, this, &frmHotLine::keepJournal);
}

void frmHotLine::setTexts()
{
    // Every caption comes from the string table by number, so this must run after the menus exist.
    setWindowTitle(m_ctx.Testo(230));
    lblTitolo->setText(m_ctx.Testo(231));
    lblCliente->setText(m_ctx.Testo(232));
    lblDescri->setText(m_ctx.Testo(233));
    lblData->setText(m_ctx.Testo(234));
    lblDalle->setText(m_ctx.Testo(235));
    lblAlle->setText(m_ctx.Testo(236));
    lblGettoni->setText(m_ctx.Testo(237));
    lblAutore->setText(m_ctx.Testo(238));
    lblSituazione->setText(m_ctx.Testo(239));
    lblResiduo->setText(m_ctx.Testo(240));
    cmdInizio->setText(m_ctx.Testo(241));
    Command1->setText(m_ctx.Testo(242));
    cmdAnnulla->setText(m_ctx.Testo(5));
    cmdFine->setText(m_ctx.Testo(243));
    mnuFile->setTitle(m_ctx.Testo(845));
    mnuFine->setText(m_ctx.Testo(12));
    mnuStatement->setText(m_ctx.Testo(550));
    mnuManuale->setText(m_ctx.Testo(857));
}

void frmHotLine::setCallState(CallState callState)
{
    m_callState = callState;
    // Only the running clock locks Annulla and Fine; Ready and Stopped both allow leaving or
    // saving.
    const bool leavable = callState != CallState::Timing;
    cmdAnnulla->setEnabled(leavable);
    cmdFine->setEnabled(leavable);
}

// Every message of this window uses the same title entry.
void frmHotLine::showMessage(int text) { m_ctx.message(this, m_ctx.Testo(text), m_ctx.Testo(31)); }

void frmHotLine::showBalance(qint64 balance, const LedgerSettings::LevelsReading &levels)
{
    lblTotale->setText(QString::number(balance));
    // A customer running out of tokens must catch the operator's eye; the call
    // may still be recorded, the operator decides.
    QColor hue; // none: the palette's
    QString note;
    // The levels decide the colour; a Normal balance leaves the colour unset.
    switch (levels.levels.levelOf(balance)) {
    case BalanceLevels::Level::Exhausted:
        hue = Qt::red;
        note = m_ctx.Testo(542);
        break;
    case BalanceLevels::Level::Low:
        // An orange tone for a low balance.
        hue = QColor(0xe0, 0x8a, 0x00);
        note = m_ctx.Testo(541);
        break;
    case BalanceLevels::Level::Normal:
        break;
    }
    // Levels that contradict each other are not used, and the desk is told.
    if (levels.contradictory)
        note = note.isEmpty() ? m_ctx.Testo(713) : note + QStringLiteral(" - ") + m_ctx.Testo(713);
    // Both labels get the same colour, so an unset colour returns both to the palette after a
    // customer with a low balance.
    setTextHue(lblTotale, hue);
    setTextHue(lblBalanceNote, hue);
    // With a Normal level and consistent levels the note is empty, which clears the previous
    // customer's warning.
    lblBalanceNote->setText(note);
}

void frmHotLine::txtCliente_Change(const QString &text)
{
    // An emptied box keeps the last name and balance on screen.
    if (text.isEmpty())
        return;
    // Either part can be missing. A missing name or balance leaves the previous one on screen
    // rather than clearing it.
    const CallCustomer::Reading r = CallCustomer::read(m_ctx.NomeDatabase(), text);
    if (r.name)
        lblDecodifica->setText(*r.name);
    if (r.balance)
        showBalance(*r.balance, r.levels);
}

bool frmHotLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtCliente && event->type() == QEvent::FocusOut) {
        // Focus moving to another window, a popup or the menu bar does not count as leaving the
        // box, so opening a message box or menu does not start a lookup.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::ActiveWindowFocusReason: // another window, or a message box
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            // After the focus has settled: a message box raised in the middle
            // of a focus change would leave the clicked button half pressed.
            QTimer::singleShot(0, this, &frmHotLine::txtCliente_LostFocus);
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmHotLine::txtCliente_LostFocus()
{
    // The deferred lookup can run after the window began closing; then no message may appear.
    if (m_closing || !isVisible())
        return;
    const QString code = txtCliente->text();
    if (code.isEmpty())
        return;
    // nullopt means the ledger could not be read, while an empty name means the code is unknown.
    const std::optional<QString> name = CallCustomer::name(m_ctx.NomeDatabase(), code);
    if (!name)
        return; // nothing can be said about a code while the database is unreadable
    lblDecodifica->setText(*name);
    if (name->isEmpty()) {
        // Unknown code: the operator is told and put back in the box.
        showMessage(244);
        txtCliente->setFocus(Qt::OtherFocusReason);
    }
}

void frmHotLine::cmdHelp_Click()
{
    const QString path = m_ctx.NomeDatabase();
    // Whether the open succeeded is not checked here. ApriRicerca gets the pointer, which may be
    // null, together with the path.
    std::unique_ptr<Database> db = Database::open(path);
    ApriRicerca(m_ctx, this, db.get(), QStringLiteral("Customers"),
        QStringLiteral("Codice,RagioneSociale"), m_ctx.Testo(250), txtCliente, path);
}

void frmHotLine::showElapsed(const QDateTime &now)
{
    // Minutes and seconds since the start, so the operator sees the next
    // token coming; a clock set back shows no negative length.
    const qint64 seconds = qMax<qint64>(0, m_callStarted.secsTo(now));
    // Minutes are not wrapped into hours: 125 seconds show "02:05" and 75 minutes show "75:00".
    lblElapsed->setText(QStringLiteral("%1:%2")
                            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void frmHotLine::keepJournal()
{
    // A call of the telephone is kept from its first event on.
    if ((m_callState == CallState::Ready && m_phoneCallId.isEmpty()) || m_closing || m_holdJournal)
        return;
    JournalCall call;
    call.ledger = m_ctx.NomeDatabase();
    call.customer = txtCliente->text();
    call.description = txtDescrizione->toPlainText();
    call.data = txtData->text();
    call.startTime = txtDalle->text();
    call.author = txtAutore->text();
    // A resumed call keeps the time its journal was last written as its stamp, so reopening the
    // desk later does not move the call's end. startClock clears this again.
    call.written = m_resumedEnd ? *m_resumedEnd : m_ctx.clock().now();
    m_journal->write(call);
}

void frmHotLine::dropJournal()
{
    // Forgets the resumed end, and allows the unprotected warning to be given again for the next
    // call.
    m_journal->remove();
    m_resumedEnd.reset();
    m_toldUnprotected = false;
}

void frmHotLine::warnIfUnprotected()
{
    // The warning is given only when the journal cannot claim a place, and only once until
    // dropJournal().
    if (m_journal->claim() || m_toldUnprotected)
        return;
    m_toldUnprotected = true;
    const QString folder = QDir::toNativeSeparators(m_journal->dir());
    // One reason for all places being taken (with their count and folder), another for any other
    // refusal (with the folder).
    const QString reason = m_journal->refusal() == CallJournal::Refusal::AllPlacesTaken
        ? m_ctx.Testo(587).arg(CallJournal::kPlaces).arg(folder)
        : m_ctx.Testo(586).arg(folder);
    m_ctx.message(this, m_ctx.Testo(585).arg(reason), m_ctx.Testo(31), MsgIcon::Exclamation);
}

void frmHotLine::resumeCall(LeftJournal &&left)
{
    // The call is copied first because takeOver() moves `left` away.
    const JournalCall call = left.call;
    m_journal->takeOver(std::move(left));
    Timer1->stop();
    m_resumedEnd = call.written;
    txtCliente->setText(call.customer);
    txtDescrizione->setPlainText(call.description);
    txtData->setText(call.data);
    txtDalle->setText(call.startTime);
    // If the left times are believable, the end is the journal's last write time and the tokens
    // follow from it. Start "10:00" written at 10:13 gives end "10:13": 13 minutes, so 3 tokens.
    if (call.timesBelievable(m_ctx.clock().now(), m_ctx.regional())) {
        txtAlle->setText(CallTimeText::hourMinute(call.written.time(), m_ctx.regional()));
        txtGettoni->setText(
            QString::number(TokenRule::tokensBetween(txtDalle->text(), txtAlle->text())));
    } else {
        // Charging the length of a desk left open, or of a clock that jumped,
        // is not the desk's to decide: the operator sets the end and the tokens.
        txtAlle->clear();
        txtGettoni->clear();
    }
    txtAutore->setText(call.author);
    lblTempo->clear();
    lblElapsed->clear();
    // A resumed call is Stopped, so it can be saved or abandoned at once. The journal is then
    // rewritten under the new owner.
    setCallState(CallState::Stopped);
    keepJournal();
}

void frmHotLine::cmdInizio_Click() { startClock(m_ctx.clock().now()); }

void frmHotLine::startClock(const QDateTime &at)
{
    // The operator hears that the call is unprotected before the call begins, not after.
    warnIfUnprotected();
    Timer1->start();
    // From here on, journal stamps use the current time instead of a resumed end.
    m_resumedEnd.reset();
    m_callStarted = at;
    const QTime now = m_callStarted.time();
    showElapsed(m_callStarted);
    txtDalle->setText(CallTimeText::hourMinute(now, m_ctx.regional()));
    m_acceptedStart = txtDalle->text();
    // Start and end are the same minute, which is 0 minutes and so 1 token, matching the count set
    // next.
    txtAlle->setText(CallTimeText::hourMinute(now, m_ctx.regional()));
    txtGettoni->setText(QStringLiteral("1"));
    lblTempo->setText(CallTimeText::withSeconds(now, m_ctx.regional()));
    setCallState(CallState::Timing);
    // The setText calls above ran before the state became Timing, so the first journal entry is
    // written explicitly here.
    keepJournal();
}

void frmHotLine::Timer1_Timer()
{
    // Ignores a timeout that was already queued when the timer stopped.
    if (!Timer1->isActive())
        return;
    const QDateTime moment = m_ctx.clock().now();
    showElapsed(moment);
    const QTime now = moment.time();
    lblTempo->setText(CallTimeText::withSeconds(now, m_ctx.regional()));
    // The end box changes each minute, and each change rewrites the journal through textChanged.
    txtAlle->setText(CallTimeText::hourMinute(now, m_ctx.regional()));
    // A start being typed that lies ahead of the clock would read as a call
    // of almost a day: the count waits until the start is put right.
    if (!startAfterClock())
        txtGettoni->setText(
            QString::number(TokenRule::tokensBetween(txtDalle->text(), txtAlle->text())));
}

bool frmHotLine::startAfterClock() const
{
    if (m_callState != CallState::Timing)
        return false;
    const QDateTime now = m_ctx.clock().now();
    // The date comparison uses the date the clock started on; after midnight any start is taken as
    // valid.
    if (m_callStarted.date() != now.date())
        return false; // the call has crossed midnight: an evening start is right
    const TokenRule::HourMinute start = TokenRule::read(txtDalle->text());
    const QTime clock = now.time();
    // Clock 10:05 with "10:30" typed gives 630 > 605, which is ahead. An hour typed beyond 23,
    // such as "25:00", is always ahead on the same day.
    return start.hour * 60 + start.minute > clock.hour() * 60 + clock.minute();
}

void frmHotLine::txtDalle_EditingFinished()
{
    if (m_callState != CallState::Timing)
        return;
    if (!startAfterClock()) {
        // The last start accepted is what a later rejected edit falls back to.
        m_acceptedStart = txtDalle->text();
        return;
    }
    const QString typed = txtDalle->text();
    // The rejected start is put back to the last accepted one before the message, so the token
    // count resumes at once. The message shows the typed text and the current time.
    txtDalle->setText(m_acceptedStart);
    m_ctx.message(this,
        m_ctx.Testo(710).arg(
            typed, CallTimeText::hourMinute(m_ctx.clock().now().time(), m_ctx.regional())),
        m_ctx.Testo(31));
    txtDalle->setFocus(Qt::OtherFocusReason);
    // Selected, so the operator can retype the start directly.
    txtDalle->selectAll();
}

void frmHotLine::Command1_Click()
{
    // The boxes keep their last values; the operator can still correct end and tokens before
    // saving.
    Timer1->stop();
    setCallState(CallState::Stopped);
}

void frmHotLine::cmdAnnulla_Click()
{
    // Confirmation is asked only once a start time exists. The default button is the second one,
    // and any answer but Yes keeps the window open.
    if (!txtDalle->text().isEmpty()
        && m_ctx.messages().show(this, m_ctx.Testo(850), m_ctx.Testo(31), MsgIcon::None,
               MsgButtons::YesNo, MsgDefault::Second)
            != MsgAnswer::Yes)
        return;
    // The journal is dropped before closing, and m_closing keeps a pending code lookup from
    // showing a message.
    dropJournal();
    m_closing = true;
    close();
}

void frmHotLine::cmdFine_Click()
{
    // The boxes' texts are passed as typed; CallRecorder does every check and conversion.
    CallEntry entry;
    entry.customer = txtCliente->text();
    entry.description = txtDescrizione->toPlainText();
    entry.data = txtData->text();
    entry.startTime = txtDalle->text();
    entry.endTime = txtAlle->text();
    entry.tokens = txtGettoni->text();
    entry.author = txtAutore->text();

    const CallSaveResult result = CallRecorder::save(entry, m_ctx.NomeDatabase(), m_ctx.regional());
    if (!result.written()) {
        // A refusal of the server is said as what it is; the typed call stays.
        const QString refusal = result.kind == CallSaveResult::Kind::Refused
            ? ServerRefusal::saveMessage(m_ctx, result.refusal)
            : QString();
        if (refusal.isEmpty())
            showMessage(result.text);
        else
            m_ctx.message(this, refusal, m_ctx.Testo(31));
        // A failed check puts the operator back in the box that caused it; a refusal has no box
        // and leaves the focus where it is.
        switch (result.focus) {
        case CallField::Customer:
            txtCliente->setFocus(Qt::OtherFocusReason);
            break;
        case CallField::Description:
            txtDescrizione->setFocus(Qt::OtherFocusReason);
            break;
        case CallField::Date:
            txtData->setFocus(Qt::OtherFocusReason);
            break;
        case CallField::Tokens:
            txtGettoni->setFocus(Qt::OtherFocusReason);
            break;
        case CallField::None:
            break;
        }
        return;
    }
    // The call is in the archive; a name file that cannot be written only
    // costs the operator retyping the name next time.
    OperatorNameFile::write(m_ctx.DirectoryIniziale(), entry.author);
    // The journal goes only after the row is written, so a refused save keeps the call protected.
    dropJournal();
    m_closing = true;
    close();
}

void frmHotLine::closeEvent(QCloseEvent *event)
{
    // A window closed by the operator abandons its call; only a program
    // that ends without closing it leaves the journal behind.
    dropJournal();
    // Set here as well, for a close that does not come from Annulla or Fine.
    m_closing = true;
    Timer1->stop();
    releasePhoneCall();
    // The close is never refused.
    event->accept();
}
