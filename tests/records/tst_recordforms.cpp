// SPDX-License-Identifier: GPL-3.0-or-later
// The edit modes shared by the customers window and the movements archive,
// run against both real windows: buttons per mode, transitions, messages and
// the counts, the search, the unsaved-changes question.
#include "RecordTestUtil.h"
#include "data/Database.h"
#include "records/frmArchivio.h"
#include "records/frmClienti.h"

using namespace Qt::StringLiterals;

namespace {

// Qt Test suite that opens the customers window (frmClienti) or the movements archive
// (frmArchivio) on a fresh database filled by init, and drives it only through the rt helpers:
// clicks by button name, typing into numbered boxes, and navigation-bar moves. Outcomes are read
// back from the window (Modo, enabled buttons, labels, caption), from m_app->messages, which
// records every message shown and answers it from a queue, and from direct SQL on the database.
// Most tests are data-driven on a "kind" string that picks the window, the box indices and the
// search keys. Any answer a question needs must be queued before the click or move that raises it.
// Off and On are ints so they compare directly with int(isEnabled()).
enum { Off = 0, On = 1 };

// Any kind other than "clienti" opens the archive, so a misspelled kind silently tests
// frmArchivio. The window is a local of each test, so it is destroyed when the test returns,
// before cleanup resets m_app.
std::unique_ptr<RecordForm> make(const QString &kind, TestApp &app)
{
    if (kind == "clienti"_L1)
        return rt::open<frmClienti>(app);
    return rt::open<frmArchivio>(app);
}

// A record the window accepts, different for each `n`.
void fillValid(RecordForm *w, const QString &kind, int n)
{
    // Customers use box 1 for the name and box 2 for the code. For n = 3 they get "NUOVO CLIENTE
    // 3" and "NEW3", so repeated adds never share a code. Movements point at BN1, which init
    // creates.
    if (kind == "clienti"_L1) {
        rt::type(w, 1, QStringLiteral("NUOVO CLIENTE %1").arg(n));
        rt::type(w, 2, QStringLiteral("NEW%1").arg(n));
    } else {
        rt::type(w, frmArchivio::RifCliente, u"BN1"_s);
        rt::type(w, frmArchivio::Descrizione, QStringLiteral("nuovo movimento %1").arg(n));
        rt::type(w, frmArchivio::Data, u"05/01/2024"_s);
        rt::type(w, frmArchivio::TokenPlus, QString::number(n));
        rt::type(w, frmArchivio::TokenMinus, u"0"_s);
    }
}

// The box a change is typed into in selection mode, and a key that finds
// exactly one record.
int textBox(const QString &kind) { return kind == "clienti"_L1 ? 1 : frmArchivio::Descrizione; }

// Searches without '*' match the whole text, which is why "ROSSI MARIO" finds customer 2 only and
// not "ROSSI". "acquisto bianchi" finds movement 3 only. Tests that need exactly one found record
// rely on this.
QString uniqueKey(const QString &kind)
{
    return kind == "clienti"_L1 ? QStringLiteral("ROSSI MARIO")
                                : QStringLiteral("acquisto bianchi");
}

// Opens its own connection on every call, so it sees what the window committed. count(*) always
// returns one row, so the result of next() is not checked.
qint64 rows(TestApp &app, const QString &kind)
{
    auto db = app.open();
    Statement q = db->select(kind == "clienti"_L1 ? u"SELECT count(*) FROM Customers"_s
                                                  : u"SELECT count(*) FROM History"_s);
    q.next();
    return q.value(0).toLongLong();
}

} // namespace

// QTest runs each private slot as a test, with init before it and cleanup after it. A slot with
// the _data suffix fills the table that its namesake reads with QFETCH.
class TestRecordForms : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buttonsPerMode_data();
    void buttonsPerMode();
    void openingShowsTheFirstRecord_data();
    void openingShowsTheFirstRecord();
    void searchWithAllBoxesEmptySelectsEverything_data();
    void searchWithAllBoxesEmptySelectsEverything();
    void nothingFoundPutsTheKeysBack_data();
    void nothingFoundPutsTheKeysBack();
    void keyWithQuotesIsSearchedLiterally_data();
    void keyWithQuotesIsSearchedLiterally();
    void oneRecordFoundFromSelectionKeepsTheBarHidden_data();
    void oneRecordFoundFromSelectionKeepsTheBarHidden();
    void requiredBoxEmptyKeepsAdding_data();
    void requiredBoxEmptyKeepsAdding();
    void addingToOneRecordShowsTwoAndTheBar_data();
    void addingToOneRecordShowsTwoAndTheBar();
    void cancelWhileAddingDiscardsTheRecord_data();
    void cancelWhileAddingDiscardsTheRecord();
    void changeThenConfirmSavesTheRecord_data();
    void changeThenConfirmSavesTheRecord();
    void leavingAChangedRecordAsks_data();
    void leavingAChangedRecordAsks();
    void yesToLeavingChecksLikeAConfirm_data();
    void yesToLeavingChecksLikeAConfirm();
    void otherWaysOfLeavingAChangedRecordAsk_data();
    void otherWaysOfLeavingAChangedRecordAsk();
    void searchBoxesAreNeverWrittenIntoARecord_data();
    void searchBoxesAreNeverWrittenIntoARecord();
    void deleteAsksAndCancelKeepsTheRecord_data();
    void deleteAsksAndCancelKeepsTheRecord();
    void deletingTheLastRecordReturnsToIdle_data();
    void deletingTheLastRecordReturnsToIdle();
    void countsBeyondSixteenBits();
    void helpOpensTheWindowsPage_data();
    void helpOpensTheWindowsPage();

private:
    // Shared data function: one "kind" column with one row per window, used by every test that
    // needs no other column.
    void bothWindows();
    // Rebuilt for every test, so no test sees rows or queued answers left by another.
    std::unique_ptr<TestApp> m_app;
};

void TestRecordForms::init()
{
    // Each test starts from a new database, so record numbers and counts are the same in every
    // test.
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    const auto rows = m_app->rows(); // one transaction for the whole fixture
    // Rows get Indice 1 to 4 in insertion order. Later checks rely on this: Indice 2 is ROSSI
    // MARIO among customers and "telefonata rossi" among movements.
    m_app->addCustomer(u"RS1"_s, u"ROSSI"_s);
    m_app->addCustomer(u"RS2"_s, u"ROSSI MARIO"_s);
    m_app->addCustomer(u"BN1"_s, u"BIANCHI"_s, false);
    // The name holds both a single and a double quote, for keyWithQuotesIsSearchedLiterally.
    m_app->addCustomer(u"VR1"_s, u"D'Angelo \"Bar\""_s);
    // Fields are customer code, ISO date, tokens bought, tokens used, type and description.
    // Movement 2 therefore has 0 bought and 3 used, which is what yesToLeavingChecksLikeAConfirm
    // expects to stay stored.
    m_app->addMovement(u"RS1"_s, u"2024-01-02"_s, 10, 0, u"A"_s, u"acquisto rossi"_s);
    m_app->addMovement(u"RS1"_s, u"2024-01-03"_s, 0, 3, u"T"_s, u"telefonata rossi"_s);
    m_app->addMovement(u"BN1"_s, u"2024-01-04"_s, 5, 0, u"A"_s, u"acquisto bianchi"_s);
    m_app->addMovement(u"VR1"_s, u"2024-01-05"_s, 0, 1, u"T"_s, u"D'Angelo \"Bar\" chiama"_s);
}

void TestRecordForms::cleanup() { m_app.reset(); }

void TestRecordForms::bothWindows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("clienti") << QStringLiteral("clienti");
    QTest::newRow("archivio") << QStringLiteral("archivio");
}

// Each row is a comma-separated list of steps, followed by the state the window must reach. mode
// is compared with int(w->Modo()), so it holds the enum's raw values.
void TestRecordForms::buttonsPerMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("add");
    QTest::addColumn<int>("search");
    QTest::addColumn<int>("del");
    QTest::addColumn<int>("confirm");
    QTest::addColumn<int>("cancel");
    QTest::addColumn<int>("box0");
    QTest::addColumn<int>("instructions"); // Testo number, 0 for an empty line

    // customers and archive are the expected instruction texts for each window. They differ only
    // in rows that end while adding.
    struct Row {
        const char *steps;
        int mode, add, search, del, confirm, cancel, box0, customers, archive;
    };
    const Row table[] = {
        { "open", 0, On, On, Off, Off, Off, Off, 825, 825 },
        { "add", 1, Off, Off, Off, On, On, Off, 827, 119 },
        { "add, confirm", 9, On, On, On, Off, Off, Off, 0, 0 },
        { "add, cancel", 0, On, On, Off, Off, Off, Off, 825, 825 },
        // Leaving the type box ends the archive's hint.
        { "add, confirm empty", 1, Off, Off, Off, On, On, Off, 827, 0 },
        { "search", 2, Off, Off, Off, On, On, On, 841, 841 },
        { "search, confirm", 9, On, On, On, Off, Off, Off, 0, 0 },
        { "search, confirm nothing", 2, Off, Off, Off, On, On, Off, 841, 841 },
        { "search, cancel", 0, On, On, Off, Off, Off, Off, 825, 825 },
        { "search, confirm, change", 9, On, On, On, On, Off, Off, 0, 0 },
        { "search, confirm, change, move", 9, On, On, On, Off, Off, Off, 0, 0 },
        { "search, confirm, change, confirm", 9, On, On, On, On, Off, Off, 0, 0 },
        { "search, confirm, search", 2, Off, Off, Off, On, On, On, 841, 841 },
        { "search, confirm, add", 1, Off, Off, Off, On, On, Off, 827, 119 },
        { "search, confirm, delete", 9, On, On, On, Off, Off, Off, 0, 0 },
        { "search one, confirm, delete", 0, On, On, Off, Off, Off, Off, 825, 825 },
    };
    // 2 kinds × 16 steps give 32 rows, named like "archivio: add, cancel". Only the instruction
    // text for the row's window is kept.
    for (const QString &kind : { QStringLiteral("clienti"), QStringLiteral("archivio") })
        for (const Row &r : table)
            QTest::addRow("%s: %s", qPrintable(kind), r.steps)
                << kind << QString::fromLatin1(r.steps) << r.mode << r.add << r.search << r.del
                << r.confirm << r.cancel << r.box0
                << (kind == "clienti"_L1 ? r.customers : r.archive);
}

// Replays the steps of one row in order, then checks the mode, six enabled states and the
// instruction label in a single pass.
void TestRecordForms::buttonsPerMode()
{
    QFETCH(QString, kind);
    QFETCH(QString, steps);
    auto w = make(kind, *m_app);
    // The window must open without raising any message. Otherwise the message checks in later
    // steps would compare against the wrong entry.
    QVERIFY(m_app->messages->shown.isEmpty());
    for (const QString &step : steps.split(u", "_s)) {
        // "open" does nothing, because make has already opened the window. It exists so a row can
        // check the state right after opening.
        if (step == "open"_L1) {
        } else if (step == "add"_L1) {
            rt::click(w.get(), "cmdAdd");
        } else if (step == "confirm"_L1) {
            // Valid data is filled only while adding. In searching mode, confirm runs with
            // whatever keys are there, and empty keys select every record.
            if (w->Modo() == RecordForm::kAdding)
                fillValid(w.get(), kind, 1);
            rt::click(w.get(), "cmdConferma");
        } else if (step == "confirm empty"_L1) {
            rt::click(w.get(), "cmdConferma");
            // A confirm with nothing typed while adding must be refused with the same text that
            // requiredBoxEmptyKeepsAdding checks.
            QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(829));
        } else if (step == "confirm nothing"_L1) {
            // A key that matches no record, in the box that textBox picks for this window.
            rt::type(w.get(), textBox(kind), u"nessuno così"_s);
            rt::click(w.get(), "cmdConferma");
            QCOMPARE(m_app->messages->last().text,
                m_app->ctx().Testo(836) + u"\r\r"_s + m_app->ctx().Testo(837));
        } else if (step == "cancel"_L1) {
            rt::click(w.get(), "cmdAnnulla");
        } else if (step == "search"_L1) {
            rt::click(w.get(), "cmdRicerca");
        } else if (step == "search one"_L1) {
            rt::click(w.get(), "cmdRicerca");
            // After this step only one record is found, so the following delete empties the
            // selection.
            rt::type(w.get(), textBox(kind), uniqueKey(kind));
        } else if (step == "change"_L1) {
            rt::type(w.get(), textBox(kind), u"cambiato"_s);
        } else if (step == "move"_L1) {
            m_app->messages->answers.enqueue(MsgAnswer::No); // drop the change
            rt::move(w.get(), NavigationBar::Move::Next);
        } else if (step == "delete"_L1) {
            // Ok is queued before the click because the delete question is answered from the queue
            // while the click runs.
            m_app->messages->answers.enqueue(MsgAnswer::Ok);
            rt::click(w.get(), "cmdDelete");
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
    QFETCH(int, mode);
    QFETCH(int, add);
    QFETCH(int, search);
    QFETCH(int, del);
    QFETCH(int, confirm);
    QFETCH(int, cancel);
    QFETCH(int, box0);
    // 0 means the label must be empty, not Testo(0). See the ternary below.
    QFETCH(int, instructions);
    QCOMPARE(int(w->Modo()), mode);
    QCOMPARE(int(rt::button(w.get(), "cmdAdd")->isEnabled()), add);
    QCOMPARE(int(rt::button(w.get(), "cmdRicerca")->isEnabled()), search);
    QCOMPARE(int(rt::button(w.get(), "cmdDelete")->isEnabled()), del);
    QCOMPARE(int(rt::button(w.get(), "cmdConferma")->isEnabled()), confirm);
    QCOMPARE(int(rt::button(w.get(), "cmdAnnulla")->isEnabled()), cancel);
    // Only the search rows expect box 0 to be enabled: the index can be typed into only as a
    // search key.
    QCOMPARE(int(w->box(0)->isEnabled()), box0);
    // Close is the one button that no mode disables.
    QVERIFY(rt::button(w.get(), "cmdClose")->isEnabled());
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(),
        instructions ? m_app->ctx().Testo(instructions) : QString());
}

void TestRecordForms::openingShowsTheFirstRecord_data() { bothWindows(); }

// Record 1 is shown with its index in box 0 and its first field in box 1: the customer's name, or
// the movement's customer code RS1. Last reaches record 4, so the whole fixture is loaded.
void TestRecordForms::openingShowsTheFirstRecord()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 1"_s);
    QVERIFY(w->navigationBar()->isVisible());
    QCOMPARE(w->boxText(0), u"1"_s);
    QCOMPARE(w->boxText(1), kind == "clienti"_L1 ? u"ROSSI"_s : u"RS1"_s);
    QVERIFY(rt::label(w.get(), "lblInformaRecord")->text().isEmpty());
    QCOMPARE(w->windowTitle(), m_app->ctx().Testo(kind == "clienti"_L1 ? 140 : 100));
    rt::move(w.get(), NavigationBar::Move::Last);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 4"_s);
    QVERIFY(m_app->messages->shown.isEmpty());
}

void TestRecordForms::searchWithAllBoxesEmptySelectsEverything_data() { bothWindows(); }

void TestRecordForms::searchWithAllBoxesEmptySelectsEverything()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    // Search empties every box and puts the focus on box 1, the first box a key can be typed into.
    rt::click(w.get(), "cmdRicerca");
    for (int i = 0; i < w->boxCount(); ++i)
        QVERIFY2(w->boxText(i).isEmpty(), qPrintable(QString::number(i)));
    QVERIFY(w->box(1)->hasFocus());
    // The focus is placed on Conferma on purpose, so the focus check after the confirm has
    // something to catch.
    w->findChild<QPushButton *>(u"cmdConferma"_s)->setFocus();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    // The count text is a space, the number, then Testo(833). For 4 records that gives " 4"
    // followed by the text.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 4"_s + m_app->ctx().Testo(833));
    // The disabled Conferma does not hand the focus on to Esci.
    QVERIFY(w->box(1)->hasFocus());
    QVERIFY(w->navigationBar()->isVisible());
    QVERIFY(w->navigationBar()->isEnabled());
    QCOMPARE(w->navigationBar()->caption(), u"Record: 1"_s);
}

void TestRecordForms::nothingFoundPutsTheKeysBack_data() { bothWindows(); }

void TestRecordForms::nothingFoundPutsTheKeysBack()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), 0, u"2"_s);
    // Filled keys must all match together, so an index and a name taken from two different records
    // find nothing.
    rt::type(w.get(), textBox(kind), u"ROSSI"_s); // box 0 = 2 is ROSSI MARIO / a call, not ROSSI
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    const ShownMessage m = m_app->messages->last();
    // The two texts are joined by two carriage returns.
    QCOMPARE(m.text, m_app->ctx().Testo(836) + u"\r\r"_s + m_app->ctx().Testo(837));
    // The customers window titles it Corvan, the archive leaves the title empty.
    QCOMPARE(m.title, kind == "clienti"_L1 ? m_app->ctx().Testo(31) : QString());
    QCOMPARE(m.icon, MsgIcon::None);
    QCOMPARE(int(w->Modo()), int(RecordForm::kSearching));
    // The keys stay in place and the window stays in searching mode, so the user can correct them
    // and confirm again.
    QCOMPARE(w->boxText(0), u"2"_s);
    QCOMPARE(w->boxText(textBox(kind)), u"ROSSI"_s);
    QVERIFY(!w->Data1().isEnabled());
    QVERIFY(!w->navigationBar()->isEnabled());

    // Corrected keys find the record.
    rt::type(w.get(), textBox(kind), kind == "clienti"_L1 ? u"rossi m*"_s : u"telefonata*"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    // One record found shows Testo(832) on its own, not the spaced count text.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), m_app->ctx().Testo(832));

    // Nothing found again, then Cancel empties the boxes.
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), textBox(kind), u"zzz"_s);
    rt::click(w.get(), "cmdConferma");
    // Cancel out of a failed search ends in idle mode with every box emptied and the index box
    // disabled.
    rt::click(w.get(), "cmdAnnulla");
    QCOMPARE(int(w->Modo()), int(RecordForm::kIdle));
    for (int i = 0; i < w->boxCount(); ++i)
        QVERIFY(w->boxText(i).isEmpty());
    QVERIFY(!w->box(0)->isEnabled());
    // The count keeps its text until the next count.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), m_app->ctx().Testo(832));
}

void TestRecordForms::keyWithQuotesIsSearchedLiterally_data() { bothWindows(); }

// If the quotes were pasted into the SQL, the search would fail or raise a message. Finding record
// 4 with no message shows the key is matched as plain text.
void TestRecordForms::keyWithQuotesIsSearchedLiterally()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    const QString key = kind == "clienti"_L1 ? u"D'Angelo \"Bar\""_s : u"D'Angelo \"Bar\" chiama"_s;
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), textBox(kind), key);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    QCOMPARE(w->boxText(textBox(kind)), key);
    QCOMPARE(w->boxText(0), u"4"_s);
}

void TestRecordForms::oneRecordFoundFromSelectionKeepsTheBarHidden_data() { bothWindows(); }

void TestRecordForms::oneRecordFoundFromSelectionKeepsTheBarHidden()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    // Searching with empty keys selects all four records.
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    rt::click(w.get(), "cmdRicerca");
    // Starting a search from selection mode hides the bar and disables Data1.
    QVERIFY(!w->navigationBar()->isVisible());
    QVERIFY(!w->Data1().isEnabled());
    rt::type(w.get(), textBox(kind), uniqueKey(kind));
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    QVERIFY(!w->navigationBar()->isVisible());
    // One record found this way leaves the bar hidden. Box 0 shows 2 for ROSSI MARIO and 3 for
    // "acquisto bianchi".
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), m_app->ctx().Testo(832));
    QCOMPARE(w->boxText(0), kind == "clienti"_L1 ? u"2"_s : u"3"_s);
    // Adding brings the bar back once the selection holds two records.
    rt::click(w.get(), "cmdAdd");
    fillValid(w.get(), kind, 7);
    rt::click(w.get(), "cmdConferma");
    // The new record joins the selection of one. The count becomes " 2", the bar reappears and the
    // new record is shown second.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 2"_s + m_app->ctx().Testo(833));
    QVERIFY(w->navigationBar()->isVisible());
    QCOMPARE(w->navigationBar()->caption(), u"Record: 2"_s);
}

// emptied is a box index, and typed replaces that box's text; "" empties it. In these rows, 829
// follows an empty required box and 830 follows a malformed number (12a, -5, 1.5). Titles are
// compared as literal text.
void TestRecordForms::requiredBoxEmptyKeepsAdding_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("emptied");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("clienti: name") << "clienti" << 1 << "" << 829 << "Corvan";
    QTest::newRow("clienti: code") << "clienti" << 2 << "" << 829 << "Corvan";
    QTest::newRow("archivio: customer")
        << "archivio" << int(frmArchivio::RifCliente) << "" << 829 << "";
    QTest::newRow("archivio: date") << "archivio" << int(frmArchivio::Data) << "" << 829 << "";
    QTest::newRow("archivio: tokens 12a")
        << "archivio" << int(frmArchivio::TokenPlus) << "12a" << 830 << "Corvan";
    QTest::newRow("archivio: tokens -5")
        << "archivio" << int(frmArchivio::TokenMinus) << "-5" << 830 << "Corvan";
    QTest::newRow("archivio: report 1.5")
        << "archivio" << int(frmArchivio::NumeroRapportino) << "1.5" << 830 << "Corvan";
}

void TestRecordForms::requiredBoxEmptyKeepsAdding()
{
    QFETCH(QString, kind);
    QFETCH(int, emptied);
    QFETCH(QString, typed);
    QFETCH(int, message);
    QFETCH(QString, title);
    auto w = make(kind, *m_app);
    // The row count is taken first, so the end of the test can prove the refused record was never
    // inserted.
    const qint64 before = rows(*m_app, kind);
    rt::click(w.get(), "cmdAdd");
    fillValid(w.get(), kind, 3);
    rt::type(w.get(), emptied, typed);
    // Focus moves to Conferma first so the box's own leave handling runs. Any message it shows is
    // then cleared, and only the confirm's message is counted.
    rt::leaveTo(rt::button(w.get(), "cmdConferma"));
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(message));
    QCOMPARE(m_app->messages->last().title, title);
    QCOMPARE(m_app->messages->last().icon, MsgIcon::None);
    // After a refusal the focus goes back to the box that failed, and the window stays in adding
    // mode.
    QVERIFY(w->box(emptied)->hasFocus());
    QCOMPARE(int(w->Modo()), int(RecordForm::kAdding));
    QCOMPARE(rows(*m_app, kind), before);
    // The same check in selection mode is titled Corvan in both windows.
    if (message == 829) {
        rt::click(w.get(), "cmdAnnulla");
        rt::click(w.get(), "cmdRicerca");
        rt::click(w.get(), "cmdConferma");
        rt::type(w.get(), emptied, QString());
        m_app->messages->clear();
        rt::click(w.get(), "cmdConferma");
        QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(829));
        QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    }
}

void TestRecordForms::addingToOneRecordShowsTwoAndTheBar_data() { bothWindows(); }

void TestRecordForms::addingToOneRecordShowsTwoAndTheBar()
{
    QFETCH(QString, kind);
    // History is emptied before Customers, so no movement points at a removed customer. Each
    // window is left with a table of exactly one row.
    if (kind == "clienti"_L1) {
        m_app->exec(u"DELETE FROM History"_s);
        m_app->exec(u"DELETE FROM Customers WHERE Codice <> 'BN1'"_s);
    } else {
        m_app->exec(u"DELETE FROM History WHERE Indice <> 1"_s);
    }
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma"); // one record: the bar is not hidden by that
    rt::click(w.get(), "cmdRicerca"); // from selection: hidden
    // Cancel returns to idle, yet the bar stays hidden since the search from selection hid it.
    rt::click(w.get(), "cmdAnnulla");
    QVERIFY(!w->navigationBar()->isVisible());
    rt::click(w.get(), "cmdAdd");
    fillValid(w.get(), kind, 5);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 2"_s + m_app->ctx().Testo(833));
    QVERIFY(w->navigationBar()->isVisible());
    QCOMPARE(w->navigationBar()->caption(), u"Record: 2"_s);
    // The selection count and the table both reach 2: the kept row plus the added one.
    QCOMPARE(rows(*m_app, kind), 2);
}

void TestRecordForms::cancelWhileAddingDiscardsTheRecord_data() { bothWindows(); }

void TestRecordForms::cancelWhileAddingDiscardsTheRecord()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    // Record 2's box 1 is saved so the end of the test can check that the same record is reached
    // again.
    rt::move(w.get(), NavigationBar::Move::Next);
    const QString shown = w->boxText(1);
    rt::click(w.get(), "cmdAdd");
    // A record being added has no position in the set, so the caption shows 0.
    QCOMPARE(w->navigationBar()->caption(), u"Record: 0"_s);
    fillValid(w.get(), kind, 9);
    rt::click(w.get(), "cmdAnnulla");
    QCOMPARE(int(w->Modo()), int(RecordForm::kIdle));
    // Four rows still exist: cancel discarded the typed record without inserting it.
    QCOMPARE(rows(*m_app, kind), 4);
    // After Add from idle the set was read again: its first record is back.
    QCOMPARE(w->boxText(0), u"1"_s);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 1"_s);
    // Nothing typed is pending: moving asks nothing.
    rt::move(w.get(), NavigationBar::Move::Next);
    // Next from record 1 lands on record 2 again, and its text matches what was saved before Add.
    QCOMPARE(w->boxText(1), shown);
    QVERIFY(m_app->messages->shown.isEmpty());
}

void TestRecordForms::changeThenConfirmSavesTheRecord_data() { bothWindows(); }

void TestRecordForms::changeThenConfirmSavesTheRecord()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    // The test moves to record 2, Indice 2, the row that the SQL below reads back.
    rt::move(w.get(), NavigationBar::Move::Next);
    // Confirm becomes enabled only once a box of the shown record has been changed.
    QVERIFY(!rt::button(w.get(), "cmdConferma")->isEnabled());
    rt::type(w.get(), textBox(kind), u"cambiato"_s);
    QVERIFY(rt::button(w.get(), "cmdConferma")->isEnabled());
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    auto db = m_app->open();
    // The window's own connection is not used: a separate read of Indice 2 proves the change was
    // committed.
    Statement q = db->select(kind == "clienti"_L1
            ? u"SELECT RagioneSociale FROM Customers WHERE Indice = 2"_s
            : u"SELECT Descrizione FROM History WHERE Indice = 2"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"cambiato"_s);
    // Moving away and back shows the stored change; nothing is asked.
    rt::move(w.get(), NavigationBar::Move::Next);
    rt::move(w.get(), NavigationBar::Move::Previous);
    QCOMPARE(w->boxText(textBox(kind)), u"cambiato"_s);
    QVERIFY(m_app->messages->shown.isEmpty());
}

// Each row sets the answer to the leave question, the text typed into record 2, the value expected
// in the database afterwards, and whether the move went through. An empty text fails the required
// check, so Yes cannot save it.
void TestRecordForms::leavingAChangedRecordAsks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("moved");
    for (const QString &kind : { QStringLiteral("clienti"), QStringLiteral("archivio") }) {
        // The value record 2 holds in init. No, Cancel and a refused Yes must all leave it stored.
        const QString before = kind == "clienti"_L1 ? u"ROSSI MARIO"_s : u"telefonata rossi"_s;
        QTest::addRow("%s: yes saves", qPrintable(kind))
            << kind << int(MsgAnswer::Yes) << "nuovo testo"
            << "nuovo testo" << true;
        QTest::addRow("%s: no drops", qPrintable(kind))
            << kind << int(MsgAnswer::No) << "nuovo testo" << before << true;
        QTest::addRow("%s: cancel stays", qPrintable(kind))
            << kind << int(MsgAnswer::Cancel) << "nuovo testo" << before << false;
        QTest::addRow("%s: yes, but invalid", qPrintable(kind))
            << kind << int(MsgAnswer::Yes) << "" << before << false;
    }
}

void TestRecordForms::leavingAChangedRecordAsks()
{
    QFETCH(QString, kind);
    QFETCH(int, answer);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, moved);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    rt::move(w.get(), NavigationBar::Move::Next);
    rt::type(w.get(), textBox(kind), typed);
    // The answer is queued before the move, because the question is asked and answered inside the
    // move.
    m_app->messages->answers.enqueue(MsgAnswer(answer));
    rt::move(w.get(), NavigationBar::Move::Next);
    QVERIFY(!m_app->messages->shown.isEmpty());
    // The first shown message is the question. For a refused Yes, a second message about the bad
    // box follows it.
    const ShownMessage question = m_app->messages->shown.first();
    QCOMPARE(question.text, m_app->ctx().Testo(828));
    QCOMPARE(question.buttons, MsgButtons::YesNoCancel);
    QCOMPARE(question.title, m_app->ctx().Testo(31));
    // The caption reads 3 only if the move went through. Otherwise it stays on 2 and the typed
    // text remains in the box.
    QCOMPARE(w->navigationBar()->caption(), QString(moved ? u"Record: 3"_s : u"Record: 2"_s));
    if (!moved)
        QCOMPARE(w->boxText(textBox(kind)), typed);
    auto db = m_app->open();
    Statement q = db->select(kind == "clienti"_L1
            ? u"SELECT RagioneSociale FROM Customers WHERE Indice = 2"_s
            : u"SELECT Descrizione FROM History WHERE Indice = 2"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), stored);
}

void TestRecordForms::yesToLeavingChecksLikeAConfirm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    // stored is the untouched value from init, read as text: RS2, 3 used, 0 bought, and so on.
    QTest::newRow("clienti: name emptied") << "clienti" << 1 << "" << 829 << "RagioneSociale"
                                           << "ROSSI MARIO";
    QTest::newRow("clienti: code emptied") << "clienti" << 2 << "" << 829 << "Codice"
                                           << "RS2";
    QTest::newRow("archivio: tokens used -5")
        << "archivio" << int(frmArchivio::TokenMinus) << "-5" << 830 << "TokenMinus"
        << "3";
    QTest::newRow("archivio: tokens bought 12a")
        << "archivio" << int(frmArchivio::TokenPlus) << "12a" << 830 << "TokenPlus"
        << "0";
    QTest::newRow("archivio: description emptied")
        << "archivio" << int(frmArchivio::Descrizione) << "" << 829 << "Descrizione"
        << "telefonata rossi";
}

// Answering Yes to the question asked on moving away saves only what a
// confirm would save: the same checks, the same refusal, the record stays.
void TestRecordForms::yesToLeavingChecksLikeAConfirm()
{
    QFETCH(QString, kind);
    QFETCH(int, changed);
    QFETCH(QString, typed);
    QFETCH(int, message);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 2"_s);
    rt::type(w.get(), changed, typed);
    // Old messages are cleared so that exactly two are counted: the question, and the same refusal
    // a confirm would raise.
    m_app->messages->clear();
    m_app->messages->answers.enqueue(MsgAnswer::Yes);
    rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(m_app->messages->shown.size(), 2);
    QCOMPARE(m_app->messages->shown.at(0).text, m_app->ctx().Testo(828));
    QCOMPARE(m_app->messages->shown.at(1).text, m_app->ctx().Testo(message));
    // The refused save cancels the move: still record 2, typed text kept, focus on the box that
    // failed.
    QCOMPARE(w->navigationBar()->caption(), u"Record: 2"_s);
    QCOMPARE(w->boxText(changed), typed);
    QVERIFY(w->box(changed)->hasFocus());
    auto db = m_app->open();
    // Both the column and the table come from the test data, and Indice 2 is the record that was
    // changed.
    Statement q = db->select(
        QStringLiteral("SELECT %1 FROM %2 WHERE Indice = 2")
            .arg(column,
                kind == "clienti"_L1 ? QStringLiteral("Customers") : QStringLiteral("History")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), stored);
}

void TestRecordForms::otherWaysOfLeavingAChangedRecordAsk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("way");
    // Every button that leaves the record is tried in each window: 2 × 3 = 6 rows, named by the
    // button's object name.
    for (const QString &kind : { QStringLiteral("clienti"), QStringLiteral("archivio") })
        for (const char *way : { "cmdClose", "cmdAdd", "cmdRicerca" })
            QTest::addRow("%s: %s", qPrintable(kind), way) << kind << QString::fromLatin1(way);
}

void TestRecordForms::otherWaysOfLeavingAChangedRecordAsk()
{
    QFETCH(QString, kind);
    QFETCH(QString, way);
    auto w = make(kind, *m_app);
    // The change is typed into the first record while idle, without any search. Editing a record
    // shown on opening counts as a change too.
    rt::type(w.get(), textBox(kind), u"cambiato"_s);
    // Cancel: nothing happens, the change is still there.
    m_app->messages->answers.enqueue(MsgAnswer::Cancel);
    // With Cancel, the button's action is dropped entirely: the window stays open, idle, with the
    // text still there.
    rt::click(w.get(), qPrintable(way));
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(828));
    QVERIFY(w->isVisible());
    QCOMPARE(int(w->Modo()), int(RecordForm::kIdle));
    QCOMPARE(w->boxText(textBox(kind)), u"cambiato"_s);
    // No: the step goes on and the record keeps what it had.
    m_app->messages->answers.enqueue(MsgAnswer::No);
    // With No, the action goes on: Close hides the window, Add enters adding mode, and Search
    // enters searching mode.
    rt::click(w.get(), qPrintable(way));
    QCOMPARE(m_app->messages->shown.size(), 2);
    if (way == "cmdClose"_L1)
        QVERIFY(!w->isVisible());
    else
        QCOMPARE(
            int(w->Modo()), int(way == "cmdAdd"_L1 ? RecordForm::kAdding : RecordForm::kSearching));
    auto db = m_app->open();
    // No row may hold "cambiato". The No answer, and the Cancel answer before it, both left the
    // stored record untouched.
    Statement q = db->select(kind == "clienti"_L1
            ? u"SELECT count(*) FROM Customers WHERE RagioneSociale = 'cambiato'"_s
            : u"SELECT count(*) FROM History WHERE Descrizione = 'cambiato'"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestRecordForms::searchBoxesAreNeverWrittenIntoARecord_data() { bothWindows(); }

void TestRecordForms::searchBoxesAreNeverWrittenIntoARecord()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), textBox(kind), u"chiave"_s);
    // Cancel out of searching leaves idle mode with emptied boxes and no record loaded into them.
    rt::click(w.get(), "cmdAnnulla");
    // Idle with emptied boxes; typing there and moving writes nothing.
    rt::type(w.get(), textBox(kind), u"scritto a mano"_s);
    rt::move(w.get(), NavigationBar::Move::Next);
    // Neither the move nor the close may ask to save. The query below then proves that neither the
    // search key nor the hand-typed text reached any row.
    rt::click(w.get(), "cmdClose");
    QVERIFY(m_app->messages->shown.isEmpty());
    auto db = m_app->open();
    Statement q = db->select(kind == "clienti"_L1
            ? u"SELECT count(*) FROM Customers WHERE RagioneSociale IN ('chiave', 'scritto a mano')"_s
            : u"SELECT count(*) FROM History WHERE Descrizione IN ('chiave', 'scritto a mano')"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestRecordForms::deleteAsksAndCancelKeepsTheRecord_data() { bothWindows(); }

void TestRecordForms::deleteAsksAndCancelKeepsTheRecord()
{
    QFETCH(QString, kind);
    // Customers RS1 and RS2 are left with no movements before the window opens, so it reads the
    // reduced data.
    if (kind == "clienti"_L1)
        m_app->exec(u"DELETE FROM History WHERE RifCliente = 'RS2' OR RifCliente = 'RS1'"_s);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    const qint64 before = rows(*m_app, kind);
    m_app->messages->answers.enqueue(MsgAnswer::Cancel);
    rt::click(w.get(), "cmdDelete");
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(838));
    QCOMPARE(m_app->messages->last().buttons, MsgButtons::OkCancel);
    // Cancel is the default answer, so Enter on the delete question keeps the record.
    QCOMPARE(m_app->messages->last().defaultAnswer(), MsgAnswer::Cancel);
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(rows(*m_app, kind), before);
    m_app->messages->answers.enqueue(MsgAnswer::Ok);
    rt::click(w.get(), "cmdDelete");
    // Ok removes record 1 of four: the count becomes " 3" and the next record, Indice 2, is shown
    // at position 1.
    QCOMPARE(rows(*m_app, kind), before - 1);
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 3"_s + m_app->ctx().Testo(833));
    QCOMPARE(w->boxText(0), u"2"_s);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 1"_s);
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
}

void TestRecordForms::deletingTheLastRecordReturnsToIdle_data() { bothWindows(); }

void TestRecordForms::deletingTheLastRecordReturnsToIdle()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), textBox(kind), uniqueKey(kind));
    rt::click(w.get(), "cmdConferma");
    // Exactly one record is selected, so deleting it empties the selection.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), m_app->ctx().Testo(832));
    m_app->messages->answers.enqueue(MsgAnswer::Ok);
    rt::click(w.get(), "cmdDelete");
    QCOMPARE(m_app->messages->shown.size(), 1);
    // An emptied selection still shows the spaced count, " 0", and the window falls back to idle
    // with the opening instructions.
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 0"_s + m_app->ctx().Testo(833));
    QCOMPARE(int(w->Modo()), int(RecordForm::kIdle));
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(), m_app->ctx().Testo(825));
    QVERIFY(!rt::button(w.get(), "cmdDelete")->isEnabled());
    for (int i = 0; i < w->boxCount(); ++i)
        QVERIFY(w->boxText(i).isEmpty());
    // With nothing left to show, the caption drops to 0, as it does while adding.
    QCOMPARE(w->navigationBar()->caption(), u"Record: 0"_s);
}

void TestRecordForms::countsBeyondSixteenBits()
{
    {
        // The inner block closes the connection and commits the 40000 rows before the window
        // opens. A single transaction keeps the inserts fast.
        auto db = m_app->open();
        Transaction t(*db);
        Statement q = db->query();
        q.prepare(u"INSERT INTO Customers (RagioneSociale, Codice) VALUES (?, ?)"_s);
        // 40000 is above 32767, the largest signed 16-bit value, so a count or position stored in
        // 16 bits would show wrong numbers.
        for (int i = 0; i < 40000; ++i) {
            q.addBindValue(QStringLiteral("CLIENTE %1").arg(i));
            q.addBindValue(QStringLiteral("K%1").arg(i));
            QVERIFY(q.exec());
        }
        QVERIFY(t.commit());
    }
    auto w = make(u"clienti"_s, *m_app);
    rt::click(w.get(), "cmdRicerca");
    // "cliente*" matches the 40000 new names but none of the four fixture customers, so the count
    // is exactly 40000.
    rt::type(w.get(), 1, u"cliente*"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), u" 40000"_s + m_app->ctx().Testo(833));
    // The bar's last position must also reach 40000, not only the count label.
    rt::move(w.get(), NavigationBar::Move::Last);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 40000"_s);
}

void TestRecordForms::helpOpensTheWindowsPage_data() { bothWindows(); }

void TestRecordForms::helpOpensTheWindowsPage()
{
    QFETCH(QString, kind);
    auto w = make(kind, *m_app);
    // Triggering the menu action records one help call, with the file and a context number that
    // differs between the two windows.
    w->findChild<QAction *>(u"mnuManuale"_s)->trigger();
    QCOMPARE(m_app->help->calls.size(), 1);
    QCOMPARE(m_app->help->calls.first().file, u"corvan.hlp"_s);
    QCOMPARE(m_app->help->calls.first().context, kind == "clienti"_L1 ? 6 : 7);
    // The other menu action closes the window just like the Close button.
    w->findChild<QAction *>(u"mnuFine"_s)->trigger();
    QVERIFY(!w->isVisible());
}

// QTEST_MAIN provides main(). Because the Q_OBJECT class is defined in this .cpp, the generated
// moc file has to be included at the end.
QTEST_MAIN(TestRecordForms)
#include "tst_recordforms.moc"
