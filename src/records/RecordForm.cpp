// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/RecordForm.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/SearchStatement.h"
#include "records/NavigationBar.h"
#include "ui/ServerRefusal.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

RecordForm::RecordForm(AppContext &ctx, const QString &table, const Messages &messages,
    int helpContext, QWidget *parent) :
      QMainWindow(parent),
      m_ctx(ctx), m_table(table), m_messages(messages), m_helpContext(helpContext)
{
    // Only the table is set here; openTable sets the database name and loads, so the window reads
    // nothing before then.
    m_data.setRecordSource(table);

    // Each button gets its caption from the string table and an object name to be found by.
    auto button = [this](const char *name, int text) {
        auto *b = new QPushButton(m_ctx.Testo(text), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdAdd = button("cmdAdd", 3);
    cmdRicerca = button("cmdRicerca", 823);
    cmdDelete = button("cmdDelete", 6);
    cmdConferma = button("cmdConferma", 4);
    cmdAnnulla = button("cmdAnnulla", 5);
    cmdClose = button("cmdClose", 2);
    m_buttonRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : { cmdAdd, cmdRicerca, cmdDelete, cmdConferma, cmdAnnulla, cmdClose })
        row->addWidget(b);

    lblIstruzioni = new QLabel(this);
    lblIstruzioni->setObjectName(QStringLiteral("lblIstruzioni"));
    lblIstruzioni->setWordWrap(true);
    lblInformaRecord = new QLabel(this);
    lblInformaRecord->setObjectName(QStringLiteral("lblInformaRecord"));

    // The bar is driven by m_data: its caption, enabled state and visible state come from the
    // record source.
    m_bar = new NavigationBar(m_data, this);

    mnuFile = menuBar()->addMenu(m_ctx.Testo(845));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFine = mnuFile->addAction(m_ctx.Testo(12));
    mnuFine->setObjectName(QStringLiteral("mnuFine"));
    mnuManuale = menuBar()->addAction(m_ctx.Testo(857));
    mnuManuale->setObjectName(QStringLiteral("mnuManuale"));

    connect(cmdAdd, &QPushButton::clicked, this, &RecordForm::cmdAdd_Click);
    connect(cmdRicerca, &QPushButton::clicked, this, &RecordForm::cmdRicerca_Click);
    connect(cmdConferma, &QPushButton::clicked, this, &RecordForm::cmdConferma_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &RecordForm::cmdAnnulla_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &RecordForm::cmdDelete_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(mnuFine, &QAction::triggered, this, &QWidget::close);
    connect(
        mnuManuale, &QAction::triggered, this, [this] { openManual(m_ctx, this, m_helpContext); });
    // Esc cancels an addition or a search, as Annulla, and otherwise leaves, as Esci.
    setWindowKeys(m_ctx, this,
        { m_helpContext, [this] { (cmdAnnulla->isEnabled() ? cmdAnnulla : cmdClose)->click(); },
            nullptr });
    // Whenever the source reports a new current record, the boxes are refilled through
    // Data1_Reposition.
    connect(&m_data, &RecordSource::recordChanged, this, &RecordForm::Data1_Reposition);
    // The move passes through an int into moveRequested, which casts it back, so both sides rely
    // on Move's order.
    connect(m_bar, &NavigationBar::moveRequested, this,
        [this](NavigationBar::Move m) { moveRequested(static_cast<int>(m)); });
}

QString RecordForm::title31() const { return m_ctx.Testo(31); }

// --- building -----------------------------------------------------------------

int RecordForm::addBox(QLineEdit *box, const QString &field, BoxKind kind)
{
    // A box's index is its position in m_boxes, captured by the lambda. m_boxes, m_lastText and
    // m_shownText are parallel lists and must grow together.
    const int i = boxCount();
    m_boxes.append({ box, field, kind });
    // Seeded with the current text, so only a real later change reaches boxTextChanged's rules.
    m_lastText.append(box->text());
    // A placeholder that rememberShown fills with what the box shows.
    m_shownText.append(QString());
    connect(box, &QLineEdit::textChanged, this, [this, i] { boxTextChanged(i); });
    // The filter routes the box's focus and key events to the rules in eventFilter.
    box->installEventFilter(this);
    return i;
}

int RecordForm::addBox(QPlainTextEdit *box, const QString &field)
{
    const int i = boxCount();
    m_boxes.append({ box, field, BoxKind::Plain });
    m_lastText.append(box->toPlainText());
    m_shownText.append(QString());
    // Tab moves to the next control instead of typing a tab into the text.
    box->setTabChangesFocus(true);
    connect(box, &QPlainTextEdit::textChanged, this, [this, i] { boxTextChanged(i); });
    box->installEventFilter(this);
    return i;
}

void RecordForm::addBoundCheck(QCheckBox *check, const QString &field)
{
    m_checks.append({ check, field });
    // m_shownCheck runs parallel to m_checks, holding one baseline state per check.
    m_shownCheck.append(false);
    connect(check, &QCheckBox::toggled, this, [this, check] { checkToggled(check); });
}

QString RecordForm::boxText(int i) const
{
    QWidget *w = m_boxes.at(i).widget;
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    // Any box that is not a QLineEdit is taken as a QPlainTextEdit, the only other kind addBox
    // accepts.
    return static_cast<QPlainTextEdit *>(w)->toPlainText();
}

void RecordForm::setBoxText(int i, const QString &text)
{
    QWidget *w = m_boxes.at(i).widget;
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(text);
    } else {
        auto *p = static_cast<QPlainTextEdit *>(w);
        // The plain box is rewritten only when its text differs, because setPlainText replaces the
        // whole document and loses the cursor position.
        if (p->toPlainText() != text)
            p->setPlainText(text);
    }
}

FieldInfo RecordForm::fieldOf(int i) const { return m_data.field(m_boxes.at(i).field); }

// A linear search over the boxes; it returns -1 for any other object, such as a button or a check,
// which addBox never registered.
int RecordForm::indexOf(QObject *o) const
{
    for (int i = 0; i < boxCount(); ++i)
        if (m_boxes.at(i).widget == o)
            return i;
    return -1;
}

void RecordForm::openTable()
{
    // The window is put in its idle state before the load, so the record shown afterwards meets
    // idle buttons.
    StatoIniziale();
    m_data.setDatabaseName(m_ctx.NomeDatabase());
    if (!m_data.refresh()) {
        // On a failed refresh, the boxes are still refilled from the source before the message
        // appears.
        showRecord();
        m_ctx.message(this, m_ctx.Testo(m_messages.requeryFailed), QString());
    }
}

// --- modes --------------------------------------------------------------------

void RecordForm::setModo(qint16 mode)
{
    m_Modo = mode;
    // A record being added or the keys of a search are not a record to leave:
    // the bar keeps still until the mode ends.
    m_bar->setLocked(mode == kAdding || mode == kSearching);
}

void RecordForm::StatoIniziale()
{
    setModo(kIdle);
    cmdAdd->setEnabled(true);
    cmdRicerca->setEnabled(true);
    cmdDelete->setEnabled(false);
    cmdConferma->setEnabled(false);
    cmdAnnulla->setEnabled(false);
    lblIstruzioni->setText(m_ctx.Testo(825));
    // Box 0 is editable only while searching: cmdRicerca enables it, and confirmSearch and Annulla
    // turn it off.
    if (!m_boxes.isEmpty())
        box(0)->setEnabled(false);
}

// Example: five records give " 5" followed by text 833, while exactly one record uses text 832
// alone.
void RecordForm::showCount(qint64 count)
{
    // The number is written with the blank that the conversion keeps for the sign.
    lblInformaRecord->setText(count == 1
            ? m_ctx.Testo(832)
            : QLatin1Char(' ') + QString::number(count) + m_ctx.Testo(833));
}

void RecordForm::cmdAdd_Click()
{
    // Unsaved changes are saved or dropped first; a cancel leaves the window as it was.
    if (!mayLeaveRecord())
        return;
    // Read before setModo overwrites the mode.
    const bool fromSelection = m_Modo == kSelection;
    setModo(kAdding);
    // From selection, the found records stay the set. Otherwise the source is enabled and
    // reloaded, so there is a set to add into.
    if (!fromSelection) {
        m_data.setEnabled(true);
        if (!m_data.refresh()) {
            m_ctx.message(this, m_ctx.Testo(m_messages.requeryFailed), QString());
            return;
        }
    }
    if (!m_data.addNew()) {
        m_ctx.message(this, m_ctx.Testo(826), QString());
        return;
    }
    cmdDelete->setEnabled(false);
    cmdConferma->setEnabled(true);
    cmdAnnulla->setEnabled(true);
    cmdAdd->setEnabled(false);
    cmdRicerca->setEnabled(false);
    box(0)->setEnabled(false);
    lblIstruzioni->setText(m_ctx.Testo(827));
    presetsForAdd();
    // The new record is typed next: the focus goes to its first box (Add,
    // which had it, is disabled now), unless the presets put it in a box.
    if (indexOf(focusWidget()) < 0)
        box(1)->setFocus(Qt::OtherFocusReason);
    // Taken after the presets, so the values they filled count as shown, and only what the user
    // then types makes the record unsaved.
    rememberShown();
}

void RecordForm::cmdRicerca_Click()
{
    if (!mayLeaveRecord())
        return;
    // Kept to know whether a found set was on show, whose bar is then hidden and disabled while
    // keys are typed.
    const qint16 previous = m_Modo;
    setModo(kSearching);
    if (previous == kSelection) {
        m_data.setVisible(false);
        m_data.setEnabled(false);
    }
    // Cleared boxes become empty search keys rather than a record, so nothing here counts as
    // unsaved.
    m_boxesShowRecord = false;
    for (int i = 0; i < boxCount(); ++i)
        setBoxText(i, QString());
    cmdDelete->setEnabled(false);
    cmdConferma->setEnabled(true);
    cmdAnnulla->setEnabled(true);
    cmdRicerca->setEnabled(false);
    cmdAdd->setEnabled(false);
    lblIstruzioni->setText(m_ctx.Testo(841));
    box(1)->setFocus();
    box(0)->setEnabled(true);
}

void RecordForm::cmdConferma_Click()
{
    // Conferma acts according to the mode; in idle mode it does nothing.
    switch (m_Modo) {
    case kAdding:
        confirmAdding();
        break;
    case kSelection:
        confirmChanges();
        break;
    case kSearching:
        confirmSearch();
        break;
    default:
        break;
    }
}

void RecordForm::confirmAdding()
{
    if (!validateBoxes() || !saveRecord())
        return;
    // The new record is taken to be the last of the set. The bar is shown only when there is more
    // than one record to move among.
    m_data.moveLast();
    const qint64 count = m_data.recordCount();
    if (count > 1)
        m_data.setVisible(true);
    enterSelection(count);
}

void RecordForm::enterSelection(qint64 count)
{
    setModo(kSelection);
    cmdDelete->setEnabled(true);
    cmdAdd->setEnabled(true);
    cmdRicerca->setEnabled(true);
    // Read before Conferma is disabled, because disabling it moves the focus away.
    const bool confirmHadFocus = cmdConferma->hasFocus();
    cmdConferma->setEnabled(false);
    cmdAnnulla->setEnabled(false);
    showCount(count);
    lblIstruzioni->clear();
    // A disabled Conferma hands the focus to the next button, which is Esci:
    // a space bar pressed next would close the window. Back to the record instead.
    if (confirmHadFocus && boxCount() > 1)
        box(1)->setFocus(Qt::OtherFocusReason);
}

void RecordForm::confirmChanges()
{
    // On success, the window stays in selection on the same record.
    if (!validateBoxes() || !saveRecord())
        return;
    lblIstruzioni->clear();
}

void RecordForm::confirmSearch()
{
    // Box 0 is turned off as soon as the search is confirmed, before any of the checks below can
    // return.
    box(0)->setEnabled(false);
    QList<SearchKey> keys;
    bool accepted = false;
    SqlDialect dialect = SqlDialect::Sqlite;
    {
        // The database is opened in its own block only to build the typed keys and learn its
        // dialect; it is closed again before the refresh.
        std::unique_ptr<Database> db = Database::open(m_data.databaseName());
        if (!db) {
            m_ctx.message(
                this, m_ctx.Testo(834), m_messages.searchOpenFailureTitled ? title31() : QString());
            return;
        }
        for (int i = 0; i < boxCount(); ++i)
            keys.append({ Schema::field(*db, m_table, m_boxes.at(i).field), m_boxes.at(i).kind,
                boxText(i) });
        // A key the engine refuses makes a statement that cannot run, even
        // where no record would have reached that key.
        accepted = EngineAcceptsKeys(*db, keys);
        dialect = db->dialect();
    }
    // The keys are saved because the refresh shows the first record found and overwrites the
    // boxes; if nothing is found, they are put back for the user to amend.
    QStringList typed;
    for (int i = 0; i < boxCount(); ++i)
        typed << boxText(i);

    // The source is enabled for the refresh and disabled again when nothing is found.
    m_data.setEnabled(true);
    SearchCondition search;
    // A refused key, a search that cannot be built and a failed refresh all give the same message,
    // and the window stays in search mode.
    if (!accepted || !BuildSearch(keys, m_ctx.regional(), dialect, &search)
        || !m_data.refresh(search)) {
        m_ctx.message(this, m_ctx.Testo(835), title31());
        return;
    }
    const qint64 count = m_data.recordCount();
    if (count > 1)
        m_data.setVisible(true);
    if (count < 1) {
        m_ctx.message(this, m_ctx.Testo(836) + QStringLiteral("\r\r") + m_ctx.Testo(837),
            m_messages.nothingFoundTitled ? title31() : QString());
        m_data.setEnabled(false);
        for (int i = 0; i < boxCount(); ++i)
            setBoxText(i, typed.at(i));
        // The boxes hold keys again rather than a record, so they do not count as unsaved.
        m_boxesShowRecord = false;
        return;
    }
    setModo(kSelection);
    // The first record found was loaded while still searching, when the rules
    // that follow records keep still; now they show what belongs to it.
    for (int i = 0; i < boxCount(); ++i)
        changeRules(i);
    enterSelection(count);
}

void RecordForm::cmdAnnulla_Click()
{
    // Whatever the mode, Annulla ends in the idle state; only a search and an addition have
    // something to undo first.
    if (m_Modo == kSearching) {
        for (int i = 0; i < boxCount(); ++i)
            setBoxText(i, QString());
        box(0)->setEnabled(false);
    } else if (m_Modo == kAdding) {
        // The started record is given up; the boxes show the record before it.
        m_data.cancelAdd();
    }
    StatoIniziale();
}

void RecordForm::cmdDelete_Click()
{
    // The question defaults to its second button, Cancel, so Enter alone does not delete.
    if (m_ctx.messages().show(this, m_ctx.Testo(838), title31(), MsgIcon::None,
            MsgButtons::OkCancel, MsgDefault::Second)
        != MsgAnswer::Ok)
        return;
    // Filled by deleteCurrent, to tell a refusal apart from a record that another desk already
    // deleted.
    RecordSource::Clash clash = RecordSource::Clash::None;
    if (!m_data.deleteCurrent(nullptr, &clash)) {
        if (clash != RecordSource::Clash::Deleted) {
            // The engine's reason, when it gives one, under the usual text
            // (which alone suggests a lock).
            const QString why = ServerRefusal::deleteMessage(m_ctx, m_data.lastErrorKind());
            m_ctx.message(this,
                why.isEmpty() ? m_ctx.Testo(839) : m_ctx.Testo(839) + QLatin1Char('\n') + why,
                QString());
            return;
        }
        // Another desk deleted it first: say so, and leave it as after a deletion.
        m_ctx.messages().show(
            this, m_ctx.Testo(443), title31(), MsgIcon::Exclamation, MsgButtons::Ok);
        m_data.dropCurrent();
    }
    showNextAfterDeletion();
}

void RecordForm::showNextAfterDeletion()
{
    // The record that followed becomes current; after the last one, the new last.
    const bool moved = m_data.moveNext();
    const qint64 count = m_data.recordCount();
    showCount(count);
    if (count == 0)
        StatoIniziale();
    // When no next record could be made current, the window says so and closes; m_closing skips
    // the unsaved-changes question in closeEvent.
    if (!moved) {
        m_ctx.message(this, m_ctx.Testo(840), title31(), MsgIcon::Stop);
        m_closing = true;
        close();
    }
}

void RecordForm::closeEvent(QCloseEvent *event)
{
    // m_closing lets a close that is already decided go through without asking again about unsaved
    // changes.
    if (!m_closing && !mayLeaveRecord()) {
        event->ignore();
        return;
    }
    // Set once the close is accepted, so any later close event passes straight through.
    m_closing = true;
    QMainWindow::closeEvent(event);
}

// --- the record shown ------------------------------------------------------------

void RecordForm::Data1_Reposition()
{
    // showRecord comes first because filling the boxes and checks fires their change handlers,
    // which can enable Conferma in selection; the lines below turn it back off.
    showRecord();
    m_ctx.busy().reset();
    if (m_Modo == kSelection) {
        cmdConferma->setEnabled(false);
        cmdAnnulla->setEnabled(false);
        cmdAdd->setEnabled(true);
        cmdRicerca->setEnabled(true);
        cmdDelete->setEnabled(true);
    }
}

void RecordForm::showRecord()
{
    const QLocale &regional = m_ctx.regional();
    QList<int> unchanged;
    for (int i = 0; i < boxCount(); ++i) {
        const Box &b = m_boxes.at(i);
        const QString text
            = FieldText::display(m_data.value(b.field), m_data.field(b.field), b.kind, regional);
        // Compared before setting, since a box that already holds the text raises no change
        // signal.
        if (text == boxText(i))
            unchanged << i;
        setBoxText(i, text);
    }
    // A record whose value happens to equal what the box held raises no
    // change, yet the rules that follow loaded records must see it too (a
    // found record with the code typed as the key, a time box empty before
    // and after).
    for (int i : std::as_const(unchanged))
        changeRules(i);
    for (const Check &c : std::as_const(m_checks))
        c.widget->setChecked(m_data.value(c.field).toBool());
    // The texts and checks just loaded become the baseline for hasUnsavedChanges, saveRecord and
    // reportClash.
    rememberShown();
    // Boxes left over from an empty set show no record, so they cannot hold unsaved changes.
    m_boxesShowRecord = m_data.hasCurrent() || m_data.isAdding();
    // recordShown runs last, once the boxes, the checks and the baseline all match the record.
    recordShown();
}

void RecordForm::rememberShown()
{
    for (int i = 0; i < boxCount(); ++i)
        m_shownText[i] = boxText(i);
    for (qsizetype c = 0; c < m_checks.size(); ++c)
        m_shownCheck[c] = m_checks.at(c).widget->isChecked();
}

bool RecordForm::hasUnsavedChanges() const
{
    // Boxes that show no record, or that hold search keys, never count as changed.
    if (!m_boxesShowRecord || m_Modo == kSearching)
        return false;
    for (int i = 0; i < boxCount(); ++i)
        if (boxText(i) != m_shownText.at(i))
            return true;
    for (qsizetype c = 0; c < m_checks.size(); ++c)
        if (m_checks.at(c).widget->isChecked() != m_shownCheck.at(c))
            return true;
    return false;
}

bool RecordForm::mayLeaveRecord()
{
    if (!hasUnsavedChanges())
        return true;
    // Yes saves. No drops the changes and lets the caller go on. Cancel, or closing the message,
    // keeps the user on the record.
    switch (m_ctx.messages().show(
        this, m_ctx.Testo(828), title31(), MsgIcon::Question, MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes:
        // While adding, the save goes through confirmAdding, which leaves adding mode only when
        // the record was stored; the mode check tells whether it succeeded.
        if (m_Modo == kAdding) {
            confirmAdding();
            return m_Modo != kAdding;
        }
        if (!validateBoxes() || !saveRecord())
            return false;
        if (m_Modo == kSelection)
            lblIstruzioni->clear();
        return true;
    case MsgAnswer::No:
        return true;
    default:
        return false;
    }
}

void RecordForm::moveRequested(int move)
{
    // The bar is already locked in adding and search modes; this check also covers a disabled
    // source and a refusal to leave the record.
    if (!m_data.isEnabled() || m_Modo == kAdding || m_Modo == kSearching || !mayLeaveRecord())
        return;
    bool moved = true;
    switch (static_cast<NavigationBar::Move>(move)) {
    case NavigationBar::Move::First:
        moved = m_data.moveFirst();
        break;
    case NavigationBar::Move::Previous:
        moved = m_data.movePrevious();
        break;
    case NavigationBar::Move::Next:
        moved = m_data.moveNext();
        break;
    case NavigationBar::Move::Last:
        moved = m_data.moveLast();
        break;
    }
    // A move the server could not carry out (out of time, out of reach, no
    // rights) is said, not left on the record it started from.
    if (!moved) {
        const QString why = ServerRefusal::message(m_ctx, m_data.lastErrorKind());
        // A failed move with no reason from the server passes silently.
        if (!why.isEmpty())
            m_ctx.message(this, why, title31(), MsgIcon::Exclamation);
    }
}

// --- checking and saving ---------------------------------------------------------

bool RecordForm::validateBoxes()
{
    // The first box that fails stops the check and receives the focus; later boxes are not looked
    // at.
    for (int i = 0; i < boxCount(); ++i) {
        const FieldInfo f = fieldOf(i);
        const QString t = boxText(i);
        if (t.isEmpty() && f.required) {
            // While adding, whether the required-field message has a title depends on the window's
            // messages.
            const bool titled = m_Modo != kAdding || m_messages.requiredTitledWhileAdding;
            m_ctx.message(this, m_ctx.Testo(829), titled ? title31() : QString());
            box(i)->setFocus();
            return false;
        }
        // Integer and Long fields must pass SoloNumeri; other field types are left to the
        // conversion in saveRecord.
        if ((f.type == FieldType::Integer || f.type == FieldType::Long) && !SoloNumeri(t)) {
            m_ctx.message(this, m_ctx.Testo(830), title31());
            box(i)->setFocus();
            return false;
        }
    }
    return true;
}

bool RecordForm::saveRecord()
{
    // A new record writes every box except auto-increment fields, and a stored one writes only the
    // boxes whose text differs from what was shown.
    const bool adding = m_data.isAdding();
    QVariantMap values;
    bool convertible = true;
    for (int i = 0; i < boxCount(); ++i) {
        const FieldInfo f = fieldOf(i);
        // Only what the user changed is written back: a value shown shorter
        // than it is stored (a time without its seconds) stays as it was.
        if (f.autoIncrement || (!adding && boxText(i) == m_shownText.at(i)))
            continue;
        QVariant v;
        // Once one box fails to convert, the later ones are no longer parsed, and nothing is
        // saved.
        convertible = convertible
            && FieldText::parse(boxText(i), f, m_boxes.at(i).kind, m_ctx.regional(), &v);
        values.insert(f.name, v);
    }
    for (qsizetype c = 0; c < m_checks.size(); ++c) {
        const bool on = m_checks.at(c).widget->isChecked();
        // Checks are written as 1 or 0: all of them for a new record, and only the toggled ones
        // otherwise.
        if (adding || on != m_shownCheck.at(c))
            values.insert(m_checks.at(c).field, on ? 1 : 0);
    }
    RecordSource::Clash clash = RecordSource::Clash::None;
    if (!convertible || !m_data.save(values, nullptr, &clash)) {
        // Not the typed values' fault: said what happened, the values stay.
        const QString refusal
            = convertible ? ServerRefusal::saveMessage(m_ctx, m_data.lastErrorKind()) : QString();
        // A clash is reported first, then the server's reason; otherwise text 831 is shown, which
        // also covers a value that would not convert.
        if (clash != RecordSource::Clash::None)
            reportClash(clash);
        else if (!refusal.isEmpty())
            m_ctx.message(this, refusal, title31());
        else
            m_ctx.message(this, m_ctx.Testo(831), title31());
        return false;
    }
    // After a save, the boxes' texts become the new baseline, so nothing is unsaved.
    rememberShown();
    m_boxesShowRecord = true;
    recordSaved();
    return true;
}

// Another desk changed or deleted the record since it was shown: nothing was
// written over its work. The user learns what happened and what they had
// typed, then sees the record as it now stands (or, if it is gone, the record
// a deletion would have shown).
void RecordForm::reportClash(RecordSource::Clash clash)
{
    // Collected before the reload or deletion below overwrites the boxes. Each changed box gives
    // its caption and text, and each toggled check gives its caption and text 842 or 843.
    QStringList typed;
    for (int i = 0; i < boxCount(); ++i)
        if (boxText(i) != m_shownText.at(i))
            typed << captionOf(m_boxes.at(i).widget, m_boxes.at(i).field) + QStringLiteral(": ")
                    + boxText(i);
    for (qsizetype c = 0; c < m_checks.size(); ++c) {
        const bool on = m_checks.at(c).widget->isChecked();
        if (on != m_shownCheck.at(c))
            typed << captionOf(m_checks.at(c).widget, m_checks.at(c).field) + QStringLiteral(": ")
                    + m_ctx.Testo(on ? 842 : 843);
    }
    // Text 441 is used for a deleted record and 440 for a changed one, followed by the typed
    // values when there are any.
    QString text = m_ctx.Testo(clash == RecordSource::Clash::Deleted ? 441 : 440);
    if (!typed.isEmpty())
        text += QStringLiteral("\r\r") + m_ctx.Testo(442) + QStringLiteral("\r")
            + typed.join(QStringLiteral("\r"));
    m_ctx.messages().show(this, text, title31(), MsgIcon::Exclamation, MsgButtons::Ok);
    if (clash == RecordSource::Clash::Deleted) {
        m_data.dropCurrent();
        showNextAfterDeletion();
    } else {
        m_data.reloadCurrent();
    }
}

// What the window calls a control: the text of the label naming it, else its field.
QString RecordForm::captionOf(const QWidget *control, const QString &field) const
{
    // Every label of the window is scanned for one whose buddy is the control.
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (const QLabel *l : labels) {
        if (l->buddy() != control)
            continue;
        QString caption = l->text().trimmed();
        // Example: "Code::" gives "Code". A label left blank after trimming is passed over in
        // favour of the next one.
        while (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        if (!caption.trimmed().isEmpty())
            return caption.trimmed();
    }
    // With no usable label, the field name is returned.
    return field;
}

// --- events ------------------------------------------------------------------------

void RecordForm::boxTextChanged(int i)
{
    const QString t = boxText(i);
    // m_lastText filters out signals that bring no new text, so the rules run once for each real
    // change.
    if (t == m_lastText.at(i))
        return;
    m_lastText[i] = t;
    changeRules(i);
    // In selection, any edit makes the record confirmable.
    if (m_Modo == kSelection)
        cmdConferma->setEnabled(true);
}

// Unlike the boxes, every toggle runs the check's rules, with no comparison against a previous
// state.
void RecordForm::checkToggled(QCheckBox *check)
{
    checkRules(check);
    if (m_Modo == kSelection)
        cmdConferma->setEnabled(true);
}

// Compares the focused control's value with text. A check counts as "1" or "0", and any other
// focused widget never matches.
bool RecordForm::focusHolds(const QString &text) const
{
    QWidget *f = focusWidget();
    if (auto *e = qobject_cast<QLineEdit *>(f))
        return e->text() == text;
    if (auto *p = qobject_cast<QPlainTextEdit *>(f))
        return p->toPlainText() == text;
    if (auto *c = qobject_cast<QCheckBox *>(f))
        return text == (c->isChecked() ? QLatin1String("1") : QLatin1String("0"));
    return false;
}

void RecordForm::setFocusQuietly(QWidget *w)
{
    // The flag tells eventFilter that the box losing the focus through this call is not being
    // left, so its leave rules stay quiet.
    m_restoringFocus = true;
    w->setFocus(Qt::OtherFocusReason);
    m_restoringFocus = false;
}

bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only registered boxes have their events looked at; every other object's events go straight
    // to QMainWindow.
    const int i = indexOf(watched);
    if (i >= 0) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The focus rules run on every arrival of the focus, including one made through
            // setFocusQuietly.
            focusRules(i);
            break;
        case QEvent::FocusOut: {
            // Another window coming to the front (a message, a menu) is no leaving.
            const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
            if (!m_restoringFocus && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                leaveRules(i);
            break;
        }
        case QEvent::KeyPress:
            // A key that the rules handle is consumed and never reaches the box.
            if (keyRules(i, static_cast<QKeyEvent *>(event)->key()))
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
