// SPDX-License-Identifier: GPL-3.0-or-later
// The customers window: the balance and when it follows, the active flag in
// words, its presets, searches and refusals.
#include "RecordTestUtil.h"
#include "data/Database.h"
#include "data/SaldoCliente.h"
#include "records/frmClienti.h"
#include "ui/Palette.h"

#include <QFile>

using namespace Qt::StringLiterals;

// Each private slot is run by QtTest as one test, with init before it and cleanup after it, so
// every test gets a new TestApp holding the four customers and four movements built in init. Each
// slot ending in _data supplies the rows for the slot of the same name, and that slot reads them
// with QFETCH.
class TestFrmClienti : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void balanceOfTheCustomerShown_data();
    void balanceOfTheCustomerShown();
    void balanceKeepsStillWhileTheCodeBoxHasTheFocus();
    void activeFlagInWords();
    void addingPresetsAndNewCodeBalance();
    void addPutsTheFocusInTheFirstBox();
    void duplicateCodeIsRefused();
    void searches_data();
    void searches();
    void searchingLooksUpTheTypedCodeOnLeaving();
    void customerWithMovementsCannotBeDeleted();
    void changedCodeTakesItsMovementsAlong();
    void balanceAfterASaveIsTheStoredOne_data();
    void balanceAfterASaveIsTheStoredOne();
    void unreadableFileKeepsTheBalanceShown();
    void englishCaptions();
    void saldoClienteReadsTheFileEachTime();
    void fieldChangedAtAnotherDeskIsNotOverwritten_data();
    void fieldChangedAtAnotherDeskIsNotOverwritten();
    void changesToDifferentFieldsMerge_data();
    void changesToDifferentFieldsMerge();
    void savingARecordDeletedAtAnotherDesk();
    void deletingARecordDeletedAtAnotherDesk();
    void pastedTextLongerThanItsFieldIsRefused_data();
    void pastedTextLongerThanItsFieldIsRefused();
    void searchKeyLongerThanTheFieldIsNotCut();
    void searchKeyTooComplexIsAnError_data();
    void searchKeyTooComplexIsAnError();
    void busyDatabaseKeepsTheTypingAndAsksForARetry();
    void nulCharacterCannotStretchAName();

private:
    // A second connection, as another desk working on the same file.
    void otherDesk(const QString &sql) { m_app->exec(sql); }
    QString stored(const QString &sql)
    {
        auto db = m_app->open();
        Statement q = db->select(sql);
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // Every row of a one- or two-column select: "a=b" parted by commas.
    QString storedRows(const QString &sql)
    {
        // Rows come back in the select's own order, so callers that compare the whole string use
        // ORDER BY to get a fixed result.
        auto db = m_app->open();
        Statement q = db->select(sql);
        QStringList rows;
        while (q.next())
            rows << (q.columnCount() > 1 ? q.value(0).toString() + u'=' + q.value(1).toString()
                                         : q.value(0).toString());
        return rows.join(u',');
    }
    // The window in selection mode over every customer, on the record at `index`.
    std::unique_ptr<frmClienti> openAt(int index);
    // The label showing the current customer's balance.
    QLabel *totalLabel(QWidget *w) { return rt::label(w, "lblTotale"); }
    // The window's red, as readable on its background.
    static QColor redOn(QWidget *w)
    {
        // The colour readableOn gives for red on this window's background, so the tests compare
        // against the red the window would actually use and not against a fixed Qt::red.
        return readableOn(w->palette().color(QPalette::Window), Qt::red);
    }
    // Created in init and released in cleanup. The windows, the database and the record of shown
    // messages and queued answers are all reached through it.
    std::unique_ptr<TestApp> m_app;
};

void TestFrmClienti::init()
{
    // The fixture's balances, read as added minus used: RS1 gets 10 - 2 - 1 = 7, NEG gets 1 - 5 =
    // -4, and RS2 and BN1 have no movements, so 0. The tests read the customers in this order
    // (RS1, RS2, BN1, NEG) as index 1 to 4.
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    const auto rows = m_app->rows(); // one transaction for the whole fixture
    m_app->addCustomer(u"RS1"_s, u"ROSSI"_s);
    m_app->addCustomer(u"RS2"_s, u"ROSSI MARIO"_s, false);
    m_app->addCustomer(u"BN1"_s, u"BIANCHI"_s);
    m_app->addCustomer(u"NEG"_s, u"NEGATIVO SRL"_s);
    m_app->addMovement(u"RS1"_s, u"2024-01-02"_s, 10, 0);
    m_app->addMovement(u"RS1"_s, u"2024-01-03"_s, 0, 2, u"T"_s);
    m_app->addMovement(u"RS1"_s, u"2024-01-04"_s, 0, 1, u"R"_s);
    m_app->addMovement(u"NEG"_s, u"2024-01-05"_s, 1, 5, u"T"_s);
}

// Drops the whole app after each test; the next init builds a new one from scratch.
void TestFrmClienti::cleanup() { m_app.reset(); }

// steps counts Next moves from the first record in fixture order, so 0 reaches RS1, 1 reaches RS2
// and 3 reaches NEG. The rows show the balance in red both at 0 and below it, and not at 7.
void TestFrmClienti::balanceOfTheCustomerShown_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("red");
    QTest::newRow("10 added, 3 used") << 0 << "RS1"
                                      << "7" << false;
    QTest::newRow("no movements") << 1 << "RS2"
                                  << "0" << true;
    QTest::newRow("more used than added") << 3 << "NEG"
                                          << "-4" << true;
}

void TestFrmClienti::balanceOfTheCustomerShown()
{
    QFETCH(int, steps);
    QFETCH(QString, code);
    QFETCH(QString, balance);
    QFETCH(bool, red);
    auto w = rt::open<frmClienti>(*m_app);
    // Puts the focus on the Add button so that it is not in the code box, where the balance would
    // stop following the records.
    rt::button(w.get(), "cmdAdd")->setFocus();
    for (int i = 0; i < steps; ++i)
        rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(w->boxText(2), code);
    QCOMPARE(totalLabel(w.get())->text(), balance);
    // The red flag is compared as a bool, so a row with red false checks that the colour is
    // anything but the window's red.
    QCOMPARE(totalLabel(w.get())->palette().color(QPalette::WindowText) == redOn(w.get()), red);
}

// The window opens on RS1. With the focus elsewhere, Last jumps to NEG and shows -4. With the
// focus in the code box, First changes the code to RS1 but the balance stays -4 until the box is
// left.
void TestFrmClienti::balanceKeepsStillWhileTheCodeBoxHasTheFocus()
{
    auto w = rt::open<frmClienti>(*m_app);
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    // The focus in the name box: the balance follows the records.
    w->box(1)->setFocus();
    rt::move(w.get(), NavigationBar::Move::Last);
    QCOMPARE(totalLabel(w.get())->text(), u"-4"_s);
    // The focus in the code box itself: it already holds the new code, so the
    // balance stays as it was until the box is left.
    w->box(2)->setFocus();
    rt::move(w.get(), NavigationBar::Move::First);
    QCOMPARE(w->boxText(2), u"RS1"_s);
    QCOMPARE(totalLabel(w.get())->text(), u"-4"_s);
    rt::leaveTo(w->box(1));
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    // Typing into the code box does not look up every keystroke.
    rt::type(w.get(), 2, u"NE"_s);
    // "NE" matches no customer, and the label still showing 7 proves no lookup ran while typing.
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    rt::type(w.get(), 2, u"NEG"_s);
    rt::leaveTo(w->box(1));
    QCOMPARE(totalLabel(w.get())->text(), u"-4"_s);
}

// RS1 is active and RS2 is not, so the words under the flag must switch between text 842 and text
// 843 as the record changes.
void TestFrmClienti::activeFlagInWords()
{
    auto w = rt::open<frmClienti>(*m_app);
    QLabel *word = rt::label(w.get(), "lblDecodifica");
    auto *chk = w->findChild<QCheckBox *>(u"chkfields(3)"_s);
    QVERIFY(chk->isChecked());
    QCOMPARE(word->text(), m_app->ctx().Testo(842));
    rt::move(w.get(), NavigationBar::Move::Next);
    QVERIFY(!chk->isChecked());
    QCOMPARE(word->text(), m_app->ctx().Testo(843));
    // In selection mode a click on the flag is a change to confirm.
    rt::click(w.get(), "cmdRicerca");
    QVERIFY(chk->isEnabled());
    rt::click(w.get(), "cmdConferma");
    QVERIFY(!rt::button(w.get(), "cmdConferma")->isEnabled());
    // Clicks at x = 4 to hit the check indicator itself. The words must follow whichever state the
    // click leaves, and Conferma becomes enabled because the record has changed.
    QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(4, chk->height() / 2));
    QCOMPARE(word->text(), chk->isChecked() ? m_app->ctx().Testo(842) : m_app->ctx().Testo(843));
    QVERIFY(rt::button(w.get(), "cmdConferma")->isEnabled());
    rt::click(w.get(), "cmdConferma");
    auto db = m_app->open();
    Statement q = db->select(u"SELECT ClienteAttivo FROM Customers WHERE Codice = 'RS1'"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toBool(), chk->isChecked());
}

// Add is pressed while showing the inactive RS2, yet the new record's flag is preset on. That
// shows the preset does not copy the record on screen.
void TestFrmClienti::addingPresetsAndNewCodeBalance()
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::move(w.get(), NavigationBar::Move::Next); // an inactive customer
    rt::click(w.get(), "cmdAdd");
    QVERIFY(w->findChild<QCheckBox *>(u"chkfields(3)"_s)->isChecked());
    QCOMPARE(rt::label(w.get(), "lblDecodifica")->text(), m_app->ctx().Testo(842));
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(), m_app->ctx().Testo(827));
    rt::type(w.get(), 1, u"NUOVO"_s);
    rt::type(w.get(), 2, u"NEW1"_s);
    rt::leaveTo(w->box(1));
    // NEW1 has no movements, so leaving the code box shows 0. After the save the caption reads
    // "Record: 5", that is the 4 fixture customers plus the new one.
    QCOMPARE(totalLabel(w.get())->text(), u"0"_s);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    auto db = m_app->open();
    Statement q = db->select(
        u"SELECT RagioneSociale, ClienteAttivo FROM Customers WHERE Codice = 'NEW1'"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"NUOVO"_s);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 5"_s);
}

// After Add the new record is typed at once: the focus is in its first box,
// so what is typed goes into the name, not to the button that took Add's place.
void TestFrmClienti::addPutsTheFocusInTheFirstBox()
{
    auto w = rt::open<frmClienti>(*m_app);
    QPushButton *add = rt::button(w.get(), "cmdAdd");
    // Tab focus and the space bar press the button the way a keyboard user would, rather than with
    // a mouse click.
    add->setFocus(Qt::TabFocusReason); // reached with Tab, pressed with the space bar
    QTest::keyClick(add, Qt::Key_Space);
    QCOMPARE(w->Modo(), RecordForm::kAdding);
    QCOMPARE(QApplication::focusWidget(), w->box(1));
    QTest::keyClicks(QApplication::focusWidget(), u" Rossi"_s);
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    // The leading space must reach the name box and must not press whatever button is now under
    // the focus.
    QCOMPARE(w->boxText(1), u" Rossi"_s);
    QCOMPARE(w->Modo(), RecordForm::kAdding);
}

// "rs1" clashes with the existing RS1. The save is refused with text 831, the window stays in
// adding mode with the typed code kept, and there are still 4 customers.
void TestFrmClienti::duplicateCodeIsRefused()
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), 1, u"DOPPIONE"_s);
    rt::type(w.get(), 2, u"rs1"_s); // codes are the same whatever the case
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(831));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(int(w->Modo()), int(RecordForm::kAdding));
    QCOMPARE(w->boxText(2), u"rs1"_s);
    auto db = m_app->open();
    Statement q = db->select(u"SELECT count(*) FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 4);
}

// box 0 is the index field, 1 the name and 2 the code. "*" matches any run and "?" one character,
// and the match ignores case. Without a wildcard the whole name must match, so "rossi" finds ROSSI
// but not ROSSI MARIO. "%" is taken literally, so "ROSSI%" finds nothing.
void TestFrmClienti::searches_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("name ROSSI*") << 1 << "ROSSI*" << QStringList { u"RS1"_s, u"RS2"_s };
    QTest::newRow("name rossi, no wildcard") << 1 << "rossi" << QStringList { u"RS1"_s };
    QTest::newRow("name ?IANCHI") << 1 << "?IANCHI" << QStringList { u"BN1"_s };
    QTest::newRow("name *SRL") << 1 << "*srl" << QStringList { u"NEG"_s };
    QTest::newRow("code R*") << 2 << "R*" << QStringList { u"RS1"_s, u"RS2"_s };
    QTest::newRow("index 3") << 0 << "3" << QStringList { u"BN1"_s };
    QTest::newRow("name with % is no wildcard") << 1 << "ROSSI%" << QStringList {};
}

void TestFrmClienti::searches()
{
    QFETCH(int, box);
    QFETCH(QString, key);
    QFETCH(QStringList, codes);
    auto w = rt::open<frmClienti>(*m_app);
    rt::move(w.get(), NavigationBar::Move::Next); // the flag is off: it is no key
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), box, key);
    rt::click(w.get(), "cmdConferma");
    // A search that finds nothing leaves the window in searching mode, with nothing to walk
    // through.
    if (codes.isEmpty()) {
        QCOMPARE(int(w->Modo()), int(RecordForm::kSearching));
        return;
    }
    // Walks the found records in order, taking each one's code, then checks the count label
    // against the same number.
    QCOMPARE(w->Data1().recordCount(), codes.size());
    QStringList found;
    for (int i = 0; i < codes.size(); ++i) {
        found << w->boxText(2);
        rt::move(w.get(), NavigationBar::Move::Next);
    }
    QCOMPARE(found, codes);
    QCOMPARE(
        rt::label(w.get(), "lblInformaRecord")->text(), rt::countText(m_app->ctx(), codes.size()));
}

// In searching mode, leaving the code box looks up the typed code regardless of case: "rs1" finds
// RS1 and shows 7.
void TestFrmClienti::searchingLooksUpTheTypedCodeOnLeaving()
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::move(w.get(), NavigationBar::Move::Last);
    QCOMPARE(totalLabel(w.get())->text(), u"-4"_s);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), 2, u"rs1"_s);
    rt::leaveTo(w->box(1));
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    // An emptied code box leaves the balance as it was.
    rt::type(w.get(), 2, u""_s);
    rt::leaveTo(w->box(1));
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
}

// The queued Ok answers the delete confirmation. The two shown messages are that question and then
// the refusal, and the refusal has an empty title.
void TestFrmClienti::customerWithMovementsCannotBeDeleted()
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), 2, u"RS1"_s);
    rt::click(w.get(), "cmdConferma");
    m_app->messages->answers.enqueue(MsgAnswer::Ok);
    rt::click(w.get(), "cmdDelete");
    QCOMPARE(m_app->messages->shown.size(), 2);
    // The reason follows the usual text, which alone suggests a lock.
    QCOMPARE(m_app->messages->last().text,
        m_app->ctx().Testo(839)
            + QStringLiteral("\nIl cliente ha movimenti nell'archivio: non può essere cancellato "
                             "finché ne ha"));
    QCOMPARE(m_app->messages->last().title, QString());
    // The refusal leaves RS1 on screen in selection mode and still stored.
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    QCOMPARE(w->boxText(2), u"RS1"_s);
    auto db = m_app->open();
    Statement q = db->select(u"SELECT count(*) FROM Customers WHERE Codice = 'RS1'"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// Renaming RS1 to RSX moves its movements along. RSX now has a balance of 7, and RS1, with no
// movements left, reads 0 rather than no value.
void TestFrmClienti::changedCodeTakesItsMovementsAlong()
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    rt::type(w.get(), 2, u"RSX"_s);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    QCOMPARE(SaldoCliente(m_app->ctx().NomeDatabase(), u"RSX"_s), std::optional<qint32>(7));
    QCOMPARE(SaldoCliente(m_app->ctx().NomeDatabase(), u"RS1"_s), std::optional<qint32>(0));
}

// The first row changes the code to RSX and expects its 7 to follow it. The second row changes the
// name while another desk adds 5 to RS1, so the stored balance 7 + 5 = 12 is shown instead of the
// 7 on screen before the save.
void TestFrmClienti::balanceAfterASaveIsTheStoredOne_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("soldMeanwhile");
    QTest::addColumn<QString>("balance");
    // The code box is left for Conferma while the movements still name the old code.
    QTest::newRow("code changed") << 2 << "RSX" << 0 << "7";
    QTest::newRow("name changed, tokens sold at another desk") << 1 << "ROSSI SPA" << 5 << "12";
}

void TestFrmClienti::balanceAfterASaveIsTheStoredOne()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(int, soldMeanwhile);
    QFETCH(QString, balance);
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    // Added after the window opened, so this movement is something the window has not read yet.
    if (soldMeanwhile)
        m_app->addMovement(u"RS1"_s, u"2024-02-01"_s, soldMeanwhile, 0);
    rt::type(w.get(), box, typed);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    QCOMPARE(totalLabel(w.get())->text(), balance);
    QVERIFY(totalLabel(w.get())->palette().color(QPalette::WindowText) != redOn(w.get()));
}

// The ledger file is renamed away so the balance lookup for NEG cannot read it. The label keeps
// RS1's 7 with no message shown, and the file is renamed back before cleanup.
void TestFrmClienti::unreadableFileKeepsTheBalanceShown()
{
    if (m_app->onServer())
        QSKIP("about a ledger file");
    auto w = rt::open<frmClienti>(*m_app);
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    const QString path = m_app->ctx().NomeDatabase();
    QVERIFY(QFile::rename(path, path + u".via"_s));
    rt::type(w.get(), 2, u"NEG"_s);
    rt::leaveTo(w->box(1));
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    QVERIFY(m_app->messages->shown.isEmpty());
    QVERIFY(QFile::rename(path + u".via"_s, path));
}

// A separate app with a US English locale and no customers, so the captions come out in English
// and the bar reads "Record: 0".
void TestFrmClienti::englishCaptions()
{
    TestApp en(QLocale(QLocale::English, QLocale::UnitedStates), 1000);
    en.createDatabase();
    auto w = rt::open<frmClienti>(en);
    QCOMPARE(w->windowTitle(), u"Customers"_s);
    QCOMPARE(rt::label(w.get(), "lblTitolo")->text(), u"Customers management"_s);
    QCOMPARE(rt::label(w.get(), "lblSituazione")->text(), u"CONDITION:"_s);
    QCOMPARE(rt::button(w.get(), "cmdConferma")->text(), u"OK"_s);
    QCOMPARE(rt::button(w.get(), "cmdRicerca")->text(), u"Search"_s);
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(), u"Click on a key to select a function"_s);
    QCOMPARE(w->navigationBar()->caption(), u"Record: 0"_s);
}

// SaldoCliente opens the file given by its path: 7 for RS1, 0 for a code with a double quote that
// has no movements, and no value at all when the file does not exist.
void TestFrmClienti::saldoClienteReadsTheFileEachTime()
{
    QCOMPARE(SaldoCliente(m_app->ctx().NomeDatabase(), u"RS1"_s), std::optional<qint32>(7));
    QCOMPARE(SaldoCliente(m_app->ctx().NomeDatabase(), u"nobody\""_s), std::optional<qint32>(0));
    QCOMPARE(SaldoCliente(m_app->path(u"missing.mdb"_s), u"RS1"_s), std::nullopt);
}

// Confirms an empty search to select every customer, then steps Next until the index box shows
// `index` or the last record is reached. If the index is not found it warns and returns the window
// on the last record.
std::unique_ptr<frmClienti> TestFrmClienti::openAt(int index)
{
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    while (w->boxText(0) != QString::number(index)
        && w->Data1().absolutePosition() + 1 < w->Data1().recordCount())
        rt::move(w.get(), NavigationBar::Move::Next);
    if (w->boxText(0) != QString::number(index))
        qWarning("no customer %d", index);
    return w;
}

// name is what the other desk wrote. In the code row, RS1's 3 movements must end up under the
// other desk's RSZ, not under this desk's RSX.
void TestFrmClienti::fieldChangedAtAnotherDeskIsNotOverwritten_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("name") << "UPDATE Customers SET RagioneSociale = 'ROSSI SPA' WHERE Indice = 1"
                          << 1 << "ROSSI SRL"
                          << "Ragione Sociale / Nome"
                          << "ROSSI SPA"
                          << "RS1";
    // The other desk's new code took the movements along; they stay with it.
    QTest::newRow("code") << "UPDATE Customers SET Codice = 'RSZ' WHERE Indice = 1" << 2 << "RSX"
                          << "Codice"
                          << "ROSSI"
                          << "RSZ";
}

void TestFrmClienti::fieldChangedAtAnotherDeskIsNotOverwritten()
{
    QFETCH(QString, other);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, code);
    auto w = openAt(1);
    QCOMPARE(w->boxText(2), u"RS1"_s);
    // The other desk writes after this window read the record, so its change is one the window has
    // not seen.
    otherDesk(other);
    rt::type(w.get(), box, typed);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    const ShownMessage m = m_app->messages->last();
    // The single message starts with text 440, holds text 442 and quotes the field caption with
    // what was typed, for example "Codice: RSX", so the typing is reported rather than silently
    // lost.
    QVERIFY2(m.text.startsWith(m_app->ctx().Testo(440)), qPrintable(m.text));
    // What was typed is not lost without a word.
    QVERIFY2(m.text.contains(m_app->ctx().Testo(442)), qPrintable(m.text));
    QVERIFY2(m.text.contains(caption + u": "_s + typed), qPrintable(m.text));
    QCOMPARE(m.title, m_app->ctx().Testo(31));
    // The other desk's work stands, and the window shows it.
    QCOMPARE(stored(u"SELECT RagioneSociale FROM Customers WHERE Indice = 1"_s), name);
    QCOMPARE(stored(u"SELECT Codice FROM Customers WHERE Indice = 1"_s), code);
    QCOMPARE(
        stored(u"SELECT count(*) FROM History WHERE RifCliente = '"_s + code + u"'"_s), u"3"_s);
    QCOMPARE(w->boxText(1), name);
    QCOMPARE(w->boxText(2), code);
    // The window has reloaded the record as the other desk left it, and the balance of 7 follows
    // the movements to whichever code now holds them.
    QCOMPARE(totalLabel(w.get())->text(), u"7"_s);
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    // Typed again over the record as it now stands, the change is saved.
    rt::type(w.get(), box, typed);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    QCOMPARE(stored(u"SELECT %1 FROM Customers WHERE Indice = 1"_s.arg(
                 box == 1 ? u"RagioneSociale"_s : u"Codice"_s)),
        typed);
}

// Each row names the field the other desk changed and the field this desk types, and the expected
// name and code after the save. Changes to different fields both survive, and equal changes to the
// same field are no clash.
void TestFrmClienti::changesToDifferentFieldsMerge_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("other desk the code, this one the name")
        << "UPDATE Customers SET Codice = 'RSZ' WHERE Indice = 1" << 1 << "ROSSI SRL"
        << "ROSSI SRL"
        << "RSZ";
    QTest::newRow("other desk the name, this one the code")
        << "UPDATE Customers SET RagioneSociale = 'ROSSI SPA' WHERE Indice = 1" << 2 << "RSX"
        << "ROSSI SPA"
        << "RSX";
    QTest::newRow("both desks the same name")
        << "UPDATE Customers SET RagioneSociale = 'ROSSI SRL' WHERE Indice = 1" << 1 << "ROSSI SRL"
        << "ROSSI SRL"
        << "RS1";
}

void TestFrmClienti::changesToDifferentFieldsMerge()
{
    QFETCH(QString, other);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, code);
    auto w = openAt(1);
    otherDesk(other);
    rt::type(w.get(), box, typed);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    QCOMPARE(stored(u"SELECT RagioneSociale FROM Customers WHERE Indice = 1"_s), name);
    QCOMPARE(stored(u"SELECT Codice FROM Customers WHERE Indice = 1"_s), code);
    // The code's movements follow it, whichever desk changed it.
    QCOMPARE(SaldoCliente(m_app->ctx().NomeDatabase(), code), std::optional<qint32>(7));
    // A second change of the same record by this desk is no clash with itself.
    rt::type(w.get(), box, typed + u"2"_s);
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    QCOMPARE(stored(u"SELECT %1 FROM Customers WHERE Indice = 1"_s.arg(
                 box == 1 ? u"RagioneSociale"_s : u"Codice"_s)),
        typed + u"2"_s);
}

// BN1 (index 3) is deleted by another desk before this desk saves a new name. The save reports
// text 441 quoting the typed value, stores nothing, and moves to NEG with a count of 3, as after a
// deletion done here.
void TestFrmClienti::savingARecordDeletedAtAnotherDesk()
{
    auto w = openAt(3);
    QCOMPARE(w->boxText(2), u"BN1"_s);
    otherDesk(u"DELETE FROM Customers WHERE Indice = 3"_s);
    rt::type(w.get(), 1, u"BIANCHI SRL"_s);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    const ShownMessage m = m_app->messages->last();
    QVERIFY2(m.text.startsWith(m_app->ctx().Testo(441)), qPrintable(m.text));
    QVERIFY2(m.text.contains(u"Ragione Sociale / Nome: BIANCHI SRL"_s), qPrintable(m.text));
    QCOMPARE(m.title, m_app->ctx().Testo(31));
    QCOMPARE(stored(u"SELECT count(*) FROM Customers"_s), u"3"_s);
    QCOMPARE(
        stored(u"SELECT count(*) FROM Customers WHERE RagioneSociale = 'BIANCHI SRL'"_s), u"0"_s);
    // As after a deletion: the record that followed.
    QCOMPARE(w->boxText(2), u"NEG"_s);
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), rt::countText(m_app->ctx(), 3));
}

// Two messages again: the confirmation answered by the queued Ok, then text 443 saying the record
// is already gone. The window moves to NEG and 3 customers remain.
void TestFrmClienti::deletingARecordDeletedAtAnotherDesk()
{
    auto w = openAt(3);
    otherDesk(u"DELETE FROM Customers WHERE Indice = 3"_s);
    m_app->messages->clear();
    m_app->messages->answers.enqueue(MsgAnswer::Ok);
    rt::click(w.get(), "cmdDelete");
    QCOMPARE(m_app->messages->shown.size(), 2);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(443));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(w->boxText(2), u"NEG"_s);
    QCOMPARE(rt::label(w.get(), "lblInformaRecord")->text(), rt::countText(m_app->ctx(), 3));
    QCOMPARE(stored(u"SELECT count(*) FROM Customers"_s), u"3"_s);
}

void TestFrmClienti::busyDatabaseKeepsTheTypingAndAsksForARetry()
{
    // Another connection opens a write transaction and holds it across this desk's save.
    auto w = openAt(3);
    rt::type(w.get(), 1, u"BIANCHI SRL"_s);
    auto other = m_app->open();
    // Another desk in the middle of writing every customer: the file is
    // locked whole, a server's rows one by one.
    QVERIFY(other->exec(other->isServer() ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s));
    QVERIFY(other->exec(u"UPDATE Customers SET RiepilogoGettoni = 7"_s));
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    // The save fails with text 401 and keeps "BIANCHI SRL" in the box. After the rollback and the
    // connection's release, the same Conferma saves it.
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(401));
    QCOMPARE(w->boxText(1), u"BIANCHI SRL"_s);
    QVERIFY(other->exec(u"ROLLBACK"_s));
    other.reset();
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    QCOMPARE(stored(u"SELECT RagioneSociale FROM Customers WHERE Indice = 3"_s), u"BIANCHI SRL"_s);
}

// The engine's length rule stops at a NUL character: one pasted into the
// name must not let 100 letters into a 40-letter field.
void TestFrmClienti::nulCharacterCannotStretchAName()
{
    // setText puts in 1 + 1 + 100 = 102 characters with a NUL second, as a paste would.
    auto w = openAt(3);
    auto *name = qobject_cast<QLineEdit *>(w->box(1));
    QVERIFY(name);
    name->setFocus(Qt::MouseFocusReason);
    name->setText(QStringLiteral("A") + QChar(0) + QString(100, QLatin1Char('B'))); // as pasted
    QVERIFY(name->text().contains(QChar(0)));
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    // The save is refused with text 831. Afterwards no stored name holds a NUL and every stored
    // name is within 80 UTF-8 bytes.
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(831));
    const QString names = storedRows(u"SELECT RagioneSociale FROM Customers"_s);
    QVERIFY(!names.contains(QChar(0)));
    for (const QString &n : names.split(u','))
        QVERIFY(n.toUtf8().size() <= 80);
}

// "RS123456" and "NEW12345" are 8 characters against the code's 7, and 41 Ns is one letter over
// the name's 40. Adding rows type a name first so that only the pasted field is out of range.
void TestFrmClienti::pastedTextLongerThanItsFieldIsRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("pasted");
    // Cut to seven characters, the code would name the existing RS12345.
    QTest::newRow("new customer, code of another one + 1") << true << 2 << "RS123456";
    QTest::newRow("new customer, free code + 1") << true << 2 << "NEW12345";
    QTest::newRow("changed code + 1") << false << 2 << "NEW12345";
    QTest::newRow("changed name, 41 letters") << false << 1 << QString(41, QLatin1Char('N'));
}

// RS12345 is the fifth customer, so openAt(1) still lands on RS1.
void TestFrmClienti::pastedTextLongerThanItsFieldIsRefused()
{
    QFETCH(bool, adding);
    QFETCH(int, box);
    QFETCH(QString, pasted);
    m_app->addCustomer(u"RS12345"_s, u"ROSSI LUNGO"_s);
    auto w = openAt(1);
    if (adding) {
        rt::click(w.get(), "cmdAdd");
        rt::type(w.get(), 1, u"NUOVO"_s);
    }
    // The box must show the whole paste, not a copy cut to the field's length.
    rt::paste(w.get(), box, pasted);
    QCOMPARE(w->boxText(box), pasted);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(831));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(w->boxText(box), pasted);
    // After the refusal the table holds exactly the 5 customers, each with its code and name
    // unchanged, in index order.
    QCOMPARE(stored(u"SELECT count(*) FROM Customers"_s), u"5"_s);
    QCOMPARE(storedRows(u"SELECT Codice, RagioneSociale FROM Customers ORDER BY Indice"_s),
        u"RS1=ROSSI,RS2=ROSSI MARIO,BN1=BIANCHI,NEG=NEGATIVO SRL,RS12345=ROSSI LUNGO"_s);
}

// A code key of 8 characters is refused with a message starting with text 836, and the window
// stays in searching mode with the key kept. Cut to 7 it would have found RS12345.
void TestFrmClienti::searchKeyLongerThanTheFieldIsNotCut()
{
    m_app->addCustomer(u"RS12345"_s, u"ROSSI LUNGO"_s);
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::paste(w.get(), 2, u"RS123456"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QVERIFY(m_app->messages->last().text.startsWith(m_app->ctx().Testo(836)));
    QCOMPARE(int(w->Modo()), int(RecordForm::kSearching));
    QCOMPARE(w->boxText(2), u"RS123456"_s);
}

// Each row carries 30000 escapable characters, so the engine's pattern gets 60000 of them. The
// third row uses "_" and a start, "ZZ", that no fixture name begins with.
void TestFrmClienti::searchKeyTooComplexIsAnError_data()
{
    QTest::addColumn<QString>("key");
    // Each "%" or "_" is written "\%" or "\_" in the engine's pattern: past
    // its limit. The engine says so only when a name reaches the comparison.
    const QString percents(30000, QLatin1Char('%'));
    QTest::newRow("any start") << u"*"_s + percents;
    QTest::newRow("ROSSI, then many %") << u"ROSSI"_s + percents + u"*"_s;
    QTest::newRow("ZZ, which no name starts with")
        << u"ZZ"_s + QString(30000, QLatin1Char(u'_')) + u"?"_s;
}

// Skipped on a server, which has no such pattern limit.
void TestFrmClienti::searchKeyTooComplexIsAnError()
{
    if (m_app->onServer())
        QSKIP("a server has no such limit: the search finds nothing");
    QFETCH(QString, key);
    auto w = rt::open<frmClienti>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    // setText puts in the whole key at once rather than typing 30000 keystrokes.
    auto *name = qobject_cast<QLineEdit *>(w->box(1));
    name->setText(key);
    QCOMPARE(w->boxText(1), key);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    // The failure comes back as text 835 under title 31, and the window stays in searching mode.
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(835));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(int(w->Modo()), int(RecordForm::kSearching));
}

// Creates the application object that the windows need and runs every slot. The moc include
// supplies the Q_OBJECT code for a class declared in this .cpp.
QTEST_MAIN(TestFrmClienti)
#include "tst_frmclienti.moc"
