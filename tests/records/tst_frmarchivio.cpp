// SPDX-License-Identifier: GPL-3.0-or-later
// The movements archive: type letters, report numbers, dates and times as
// typed and stored, the call length, the customer name and the code lookup.
#include "ModalDriver.h"
#include "RecordTestUtil.h"
#include "data/Database.h"
#include "lookup/frmHelp.h"
#include "records/frmArchivio.h"

#include <QTableView>

using namespace Qt::StringLiterals;

using A = frmArchivio;

namespace {

// Opens the code lookup with `trigger` and runs `act` in it; a lookup still
// open afterwards is cancelled. Empty when all went well, else what failed.
QString duringLookup(
    const std::function<void()> &trigger, const std::function<void(frmHelp *)> &act)
{
    // ModalDriver opens the window named frmHelp through `trigger` and runs the lambda in it. A
    // failed QVERIFY returns from the lambda before `act`, and rejecting a lookup that is still
    // visible ends its modal loop.
    return ModalDriver::drive(QStringLiteral("frmHelp"), trigger, [=](QWidget *w) {
        auto *h = qobject_cast<frmHelp *>(w);
        QVERIFY(h);
        act(h);
        if (h->isVisible())
            h->reject();
    });
}

// Types a root, starts the search, and confirms with OK whichever row the search leaves current.
void chooseInLookup(frmHelp *w, const QString &root)
{
    w->findChild<QLineEdit *>(u"txtRadice"_s)->setText(root);
    w->findChild<QPushButton *>(u"cmdAvvia"_s)->click();
    w->findChild<QPushButton *>(u"cmdOk"_s)->click();
}

} // namespace

class TestFrmArchivio : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typeLettersAndWords_data();
    void typeLettersAndWords();
    void wrongTypeIsRefusedOnLeaving();
    void nextReportNumber_data();
    void nextReportNumber();
    void dateBox_data();
    void dateBox();
    void datesShownRegionalStoredIso();
    void callLength_data();
    void callLength();
    void callLengthOfTypedTimes_data();
    void callLengthOfTypedTimes();
    void unchangedTimesKeepTheirSeconds();
    void customerNameFollowsTheCode();
    void foundRecordShowsItsOwnNameAndTotal();
    void unknownCustomerIsRefusedOnSave();
    void f3InTheCodeBoxOpensTheLookup();
    void f3ElsewhereDoesNothing();
    void lookupButtonWritesTheCodeAndName();
    void searches_data();
    void searches();
    void keyThatIsNoDateOrTimeKeepsSearching_data();
    void keyThatIsNoDateOrTimeKeepsSearching();
    void addingStartsAtTheTypeBox();
    void otherDesksChanges_data();
    void otherDesksChanges();
    void pastedCodeOfAnotherCustomerIsNotCut();
    void authorBoxTakesFifteenCharacters();

private:
    QString stored(const QString &sql)
    {
        auto db = m_app->open();
        Statement q = db->select(sql);
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    std::unique_ptr<TestApp> m_app;
};

void TestFrmArchivio::init()
{
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    const auto rows = m_app->rows(); // one transaction for the whole fixture
    m_app->addCustomer(u"RS1"_s, u"ROSSI MARIO"_s);
    m_app->addCustomer(u"BN1"_s, u"BIANCHI LUIGI"_s);
    // One INSERT serves all five fixture rows. The tests rely on them getting Indice 1 to 5 in
    // this order.
    const QString insert
        = u"INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
          "TokenMinus, Tipo, Autore, NumeroRapportino) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
    // A null QVariant, stored as NULL.
    const QVariant none;
    // Indice 1: a purchase with 50 tokens in and no times.
    m_app->exec(insert,
        { u"RS1"_s, u"acquisto"_s, u"2024-01-02"_s, none, none, 50, 0, u"A"_s, u"Anna"_s, none });
    // Indice 2: a call from 10:00 to 11:30 using 15 tokens.
    m_app->exec(insert,
        { u"RS1"_s, u"telefonata"_s, u"2024-01-03"_s, u"10:00:00"_s, u"11:30:00"_s, 0, 15, u"T"_s,
            u"Anna"_s, none });
    // Indice 3: report 41, the highest report number, with a start that has seconds.
    m_app->exec(insert,
        { u"RS1"_s, u"rapporto"_s, u"2024-01-04"_s, u"10:30:15"_s, u"12:00:00"_s, 0, 20, u"R"_s,
            u"Marco"_s, 41 });
    // Indice 4: a call with no end time.
    m_app->exec(insert,
        { u"BN1"_s, u"telefonata"_s, u"2024-01-04"_s, u"10:31:00"_s, none, 0, 1, u"T"_s, u"Marco"_s,
            none });
    // Indice 5: a report with no number and no author, lasting 09:00:40 to 09:06:20, which is 5
    // min 40 s.
    m_app->exec(insert,
        { u"BN1"_s, u"rapporto senza numero"_s, u"2024-01-05"_s, u"09:00:40"_s, u"09:06:20"_s, 0, 5,
            u"R"_s, none, none });
}

void TestFrmArchivio::cleanup() { m_app.reset(); }

// `word` is the text id expected in lblDecodTipo, and 0 means empty. Letters are upper-cased, and
// anything that is not a single R, T or A gives 118.
void TestFrmArchivio::typeLettersAndWords_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("word");
    QTest::newRow("r") << "r"
                       << "R" << 116;
    QTest::newRow("t") << "t"
                       << "T" << 115;
    QTest::newRow("a") << "a"
                       << "A" << 117;
    QTest::newRow("A") << "A"
                       << "A" << 117;
    QTest::newRow("X") << "X"
                       << "X" << 118;
    QTest::newRow("RR") << "RR"
                        << "RR" << 118;
    QTest::newRow("empty") << ""
                           << "" << 0;
}

void TestFrmArchivio::typeLettersAndWords()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, word);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::Tipo, typed);
    QCOMPARE(w->boxText(A::Tipo), shown);
    QCOMPARE(
        rt::label(w.get(), "lblDecodTipo")->text(), word ? m_app->ctx().Testo(word) : QString());
}

// The type is checked when the box is left: one message with text 121 and title 31, and the focus
// goes back to Tipo.
void TestFrmArchivio::wrongTypeIsRefusedOnLeaving()
{
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::Tipo, u"X"_s);
    rt::leaveTo(w->box(A::RifCliente));
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(121));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QVERIFY(w->box(A::Tipo)->hasFocus());
    // An empty type is accepted.
    rt::type(w.get(), A::Tipo, u""_s);
    rt::leaveTo(w->box(A::RifCliente));
    QCOMPARE(m_app->messages->shown.size(), 1);
    QVERIFY(w->box(A::RifCliente)->hasFocus());
    // The check runs in every mode, also while browsing.
    rt::click(w.get(), "cmdAnnulla");
    rt::type(w.get(), A::Tipo, u"Q"_s);
    rt::leaveTo(w->box(A::RifCliente));
    QCOMPARE(m_app->messages->shown.size(), 2);
}

// `before` goes into the number box first. Leaving the type box then fills it with the highest R
// number plus one (41 + 1 = 42), but only for a report type.
void TestFrmArchivio::nextReportNumber_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("highest 41 gives 42") << ""
                                         << "R"
                                         << ""
                                         << "42";
    QTest::newRow("overwrites what was typed") << ""
                                               << "r"
                                               << "7"
                                               << "42";
    QTest::newRow("a call leaves it alone") << ""
                                            << "T"
                                            << "7"
                                            << "7";
    // With no report numbers at all, nothing is filled in.
    QTest::newRow("no report numbers") << "UPDATE History SET NumeroRapportino = NULL"
                                       << "R"
                                       << ""
                                       << "";
    // The 99s set on calls are ignored; only R rows count, so it is still 42.
    QTest::newRow("numbers of other types do not count")
        << "UPDATE History SET NumeroRapportino = 99 WHERE Tipo = 'T'"
        << "R"
        << ""
        << "42";
}

void TestFrmArchivio::nextReportNumber()
{
    QFETCH(QString, setup);
    QFETCH(QString, type);
    QFETCH(QString, before);
    QFETCH(QString, after);
    if (!setup.isEmpty())
        m_app->exec(setup);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    // Typed before the type, so the type's leave rule has a value to overwrite or keep.
    rt::type(w.get(), A::NumeroRapportino, before);
    rt::type(w.get(), A::Tipo, type);
    // While the type box has the focus, the instructions show text 119; leaving clears them.
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(), m_app->ctx().Testo(119));
    rt::leaveTo(w->box(A::RifCliente));
    QCOMPARE(w->boxText(A::NumeroRapportino), after);
    QVERIFY(rt::label(w.get(), "lblIstruzioni")->text().isEmpty());
}

// Six digits are read as ddmmyy and shown with slashes. Eight digits are kept as typed and
// accepted. Invalid dates keep what was typed, and day 32 is shown rearranged before being
// refused.
void TestFrmArchivio::dateBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    QTest::newRow("ddmmyy") << "010297"
                            << "01/02/97" << false;
    QTest::newRow("ddmmyyyy") << "01021997"
                              << "01021997" << false;
    QTest::newRow("with slashes") << "1/2/1997"
                                  << "1/2/1997" << true; // 8 characters, rearranged
    QTest::newRow("day 32, six digits") << "320197"
                                        << "32/01/97" << true;
    QTest::newRow("31 february") << "31/02/1997"
                                 << "31/02/1997" << true;
    QTest::newRow("letters") << "abc"
                             << "abc" << true;
}

void TestFrmArchivio::dateBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::Data, typed);
    rt::leaveTo(w->box(A::Dalle));
    QCOMPARE(w->boxText(A::Data), shown);
    // A refusal is one exclamation message, text 824 with title 31, and the focus stays in the
    // date box.
    QCOMPARE(m_app->messages->shown.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(824));
        QCOMPARE(m_app->messages->last().icon, MsgIcon::Exclamation);
        QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
        QVERIFY(w->box(A::Data)->hasFocus());
    }
}

void TestFrmArchivio::datesShownRegionalStoredIso()
{
    // The same six digits are read in the regional order: Italian 050224 and US 020524 both mean 5
    // February 2024, stored as 2024-02-05.
    for (const auto &[locale, typed, shown] :
        { std::tuple { QLocale(QLocale::Italian, QLocale::Italy), u"050224"_s, u"05/02/2024"_s },
            std::tuple { QLocale(QLocale::English, QLocale::UnitedStates), u"020524"_s,
                u"02/05/2024"_s } }) {
        TestApp app(locale, locale.language() == QLocale::Italian ? 0 : 1000);
        app.createDatabase();
        app.addCustomer(u"RS1"_s, u"ROSSI"_s);
        auto w = rt::open<A>(app);
        rt::click(w.get(), "cmdAdd");
        rt::type(w.get(), A::Tipo, u"T"_s);
        rt::type(w.get(), A::RifCliente, u"RS1"_s);
        // The newline is typed as Return and comes back from storage as CR LF.
        rt::type(w.get(), A::Descrizione, u"riga uno\nriga due"_s);
        rt::type(w.get(), A::Data, typed);
        // "9:05" and "9.20" are both read as times and stored as 09:05:00 and 09:20:00, giving a
        // length of 00:15.
        rt::type(w.get(), A::Dalle, u"9:05"_s);
        rt::type(w.get(), A::Alle, u"9.20"_s);
        rt::type(w.get(), A::TokenPlus, u"0"_s);
        rt::type(w.get(), A::TokenMinus, u"3"_s);
        rt::click(w.get(), "cmdConferma");
        QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
        auto db = app.open();
        Statement q = db->select(
            u"SELECT Data, Dalle, Alle, Descrizione, Tipo, Autore, NumeroRapportino FROM History"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"2024-02-05"_s);
        QCOMPARE(q.value(1).toString(), u"09:05:00"_s);
        QCOMPARE(q.value(2).toString(), u"09:20:00"_s);
        QCOMPARE(q.value(3).toString(), u"riga uno\r\nriga due"_s);
        // Author and report number were left empty and are stored as NULL.
        QVERIFY(q.value(5).isNull());
        QVERIFY(q.value(6).isNull());
        // Shown again as the regional short date and hh:mm.
        rt::move(w.get(), NavigationBar::Move::First);
        QCOMPARE(w->boxText(A::Data), shown);
        QCOMPARE(w->boxText(A::Dalle), u"09:05"_s);
        QCOMPARE(rt::label(w.get(), "lblTotale")->text(), u"00:15"_s);
    }
}

// `steps` is how many Next moves are made from the first record. Step 2 lasts 1:29:45 and shows
// 01:29, so seconds are cut, not rounded; step 4 lasts 5:40 and shows 00:05.
void TestFrmArchivio::callLength_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("total");
    QTest::newRow("no times") << 0 << "";
    QTest::newRow("10:00 to 11:30") << 1 << "01:30";
    QTest::newRow("10:30:15 to 12:00") << 2 << "01:29";
    QTest::newRow("no end time") << 3 << "";
    QTest::newRow("seconds count") << 4 << "00:05";
}

void TestFrmArchivio::callLength()
{
    QFETCH(int, steps);
    QFETCH(QString, total);
    auto w = rt::open<A>(*m_app);
    for (int i = 0; i < steps; ++i)
        rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(rt::label(w.get(), "lblTotale")->text(), total);
}

// Across midnight, 23:50 to 00:10 counts as 20 minutes. A missing or unreadable end gives no
// length.
void TestFrmArchivio::callLengthOfTypedTimes_data()
{
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QString>("total");
    QTest::newRow("new call") << "14:05"
                              << "14:47"
                              << "00:42";
    QTest::newRow("across midnight") << "23:50"
                                     << "00:10"
                                     << "00:20";
    QTest::newRow("end missing") << "14:05"
                                 << ""
                                 << "";
    QTest::newRow("end no time") << "14:05"
                                 << "14-47"
                                 << "";
}

void TestFrmArchivio::callLengthOfTypedTimes()
{
    QFETCH(QString, startTime);
    QFETCH(QString, endTime);
    QFETCH(QString, total);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::Dalle, startTime);
    rt::type(w.get(), A::Alle, endTime);
    // The length is worked out when the end box is left.
    rt::leaveTo(w->box(A::TokenPlus));
    QCOMPARE(rt::label(w.get(), "lblTotale")->text(), total);
}

// Indice 5 shows its times as hh:mm. After only the author is changed, saving keeps the stored
// seconds (09:00:40 and 09:06:20), since untouched times are not rewritten from what is shown.
void TestFrmArchivio::unchangedTimesKeepTheirSeconds()
{
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), A::Descrizione, u"rapporto senza*"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(w->boxText(A::Dalle), u"09:00"_s);
    rt::type(w.get(), A::Autore, u"Giulia"_s);
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    auto db = m_app->open();
    Statement q = db->select(u"SELECT Dalle, Alle, Autore, Data FROM History WHERE Indice = 5"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"09:00:40"_s);
    QCOMPARE(q.value(1).toString(), u"09:06:20"_s);
    QCOMPARE(q.value(2).toString(), u"Giulia"_s);
    QCOMPARE(q.value(3).toString(), u"2024-01-05"_s);
}

void TestFrmArchivio::customerNameFollowsTheCode()
{
    auto w = rt::open<A>(*m_app);
    QLabel *name = rt::label(w.get(), "lblDecodificaCliente");
    QCOMPARE(name->text(), u"ROSSI MARIO"_s);
    rt::move(w.get(), NavigationBar::Move::Last);
    QCOMPARE(name->text(), u"BIANCHI LUIGI"_s);
    // Typed: shown when the box is left, not at each keystroke.
    rt::type(w.get(), A::RifCliente, u"rs1"_s);
    QCOMPARE(name->text(), u"BIANCHI LUIGI"_s);
    rt::leaveTo(w->box(A::Descrizione));
    QCOMPARE(name->text(), u"ROSSI MARIO"_s);
    rt::type(w.get(), A::RifCliente, u"NOBODY"_s);
    rt::leaveTo(w->box(A::Descrizione));
    // An unknown code clears the name.
    QVERIFY(name->text().isEmpty());
}

void TestFrmArchivio::foundRecordShowsItsOwnNameAndTotal()
{
    auto w = rt::open<A>(*m_app);
    rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(rt::label(w.get(), "lblTotale")->text(), u"01:30"_s);
    rt::click(w.get(), "cmdRicerca");
    // Entering search clears the name label.
    QVERIFY(rt::label(w.get(), "lblDecodificaCliente")->text().isEmpty());
    rt::type(w.get(), A::RifCliente, u"RS1"_s);
    rt::type(w.get(), A::TokenPlus, u"50"_s);
    rt::click(w.get(), "cmdConferma");
    // RS1 with 50 tokens in matches only Indice 1.
    QCOMPARE(w->boxText(A::Indice), u"1"_s);
    // The code found is the key typed, and the times were empty before and
    // after: still the labels belong to the record found.
    QCOMPARE(rt::label(w.get(), "lblDecodificaCliente")->text(), u"ROSSI MARIO"_s);
    QVERIFY(rt::label(w.get(), "lblTotale")->text().isEmpty());
    QCOMPARE(rt::label(w.get(), "lblDecodTipo")->text(), m_app->ctx().Testo(117));
}

// An unknown code is refused only at save: text 831, the window stays in adding mode, and the
// typed code is kept.
void TestFrmArchivio::unknownCustomerIsRefusedOnSave()
{
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::RifCliente, u"NOBODY"_s);
    rt::type(w.get(), A::Descrizione, u"chi?"_s);
    rt::type(w.get(), A::Data, u"05/01/2024"_s);
    rt::type(w.get(), A::TokenPlus, u"1"_s);
    rt::type(w.get(), A::TokenMinus, u"0"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(831));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(int(w->Modo()), int(RecordForm::kAdding));
    QCOMPARE(w->boxText(A::RifCliente), u"NOBODY"_s);
}

void TestFrmArchivio::f3InTheCodeBoxOpensTheLookup()
{
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    w->box(A::RifCliente)->setFocus();
    // Shift+F3 in the code box opens the lookup, and choosing BIANCHI writes BN1.
    const QString why = duringLookup(
        [&] { QTest::keyClick(w->box(A::RifCliente), Qt::Key_F3, Qt::ShiftModifier); },
        [](frmHelp *h) { chooseInLookup(h, u"BIANCHI"_s); });
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(w->boxText(A::RifCliente), u"BN1"_s);
    // The focus waits in the description box for the window to be active again.
    QCOMPARE(w->focusWidget(), w->box(A::Descrizione));
    QCOMPARE(rt::label(w.get(), "lblDecodificaCliente")->text(), u"BIANCHI LUIGI"_s);
    QVERIFY(m_app->messages->shown.isEmpty());
}

void TestFrmArchivio::f3ElsewhereDoesNothing()
{
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdAdd");
    w->box(A::Descrizione)->setFocus();
    // `settle()` lets the key's events run before ModalDriver decides. A non-empty result means
    // the lookup never opened, which is the expected outcome here.
    const QString why = duringLookup(
        [&] {
            QTest::keyClick(w->box(A::Descrizione), Qt::Key_F3);
            settle();
        },
        [](frmHelp *) {});
    QVERIFY2(!why.isEmpty(), "F3 outside the code box opened the lookup");
    QVERIFY(w->boxText(A::RifCliente).isEmpty());
}

void TestFrmArchivio::lookupButtonWritesTheCodeAndName()
{
    auto w = rt::open<A>(*m_app);
    QPushButton *helpButton = rt::button(w.get(), "AiutoCli");
    QCOMPARE(helpButton->text(), u"? (F3)"_s);
    QVERIFY(helpButton->isEnabled());
    rt::click(w.get(), "cmdAdd");
    QString why = duringLookup([&] { QTest::mouseClick(helpButton, Qt::LeftButton); },
        [](frmHelp *h) { chooseInLookup(h, u"ROSSI"_s); });
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(w->boxText(A::RifCliente), u"RS1"_s);
    QCOMPARE(rt::label(w.get(), "lblDecodificaCliente")->text(), u"ROSSI MARIO"_s);
    // Cancelled lookup: the box stays as it was.
    why = duringLookup([&] { QTest::mouseClick(helpButton, Qt::LeftButton); }, [](frmHelp *) {});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(w->boxText(A::RifCliente), u"RS1"_s);
}

// Each row gives boxes with their keys, and the Indice values expected in order. "r" matches R;
// "10:30" matches the stored 10:30:15; "9.06" matches 09:06:20; both date forms find the two rows
// of 2024-01-04; the author match ignores case.
void TestFrmArchivio::searches_data()
{
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("reports of one customer")
        << QList<int> { A::Tipo, A::RifCliente } << QStringList { u"r"_s, u"RS1"_s }
        << QList<int> { 3 };
    QTest::newRow("all reports") << QList<int> { A::Tipo } << QStringList { u"R"_s }
                                 << QList<int> { 3, 5 };
    QTest::newRow("start time 10:30")
        << QList<int> { A::Dalle } << QStringList { u"10:30"_s } << QList<int> { 3 };
    QTest::newRow("start time 10:30:15")
        << QList<int> { A::Dalle } << QStringList { u"10:30:15"_s } << QList<int> { 3 };
    QTest::newRow("end time 9.06")
        << QList<int> { A::Alle } << QStringList { u"9.06"_s } << QList<int> { 5 };
    QTest::newRow("date, ddmmyy") << QList<int> { A::Data } << QStringList { u"040124"_s }
                                  << QList<int> { 3, 4 };
    QTest::newRow("date, regional")
        << QList<int> { A::Data } << QStringList { u"04/01/2024"_s } << QList<int> { 3, 4 };
    QTest::newRow("tokens used") << QList<int> { A::TokenMinus } << QStringList { u"15"_s }
                                 << QList<int> { 2 };
    QTest::newRow("author, any case")
        << QList<int> { A::Autore } << QStringList { u"marco"_s } << QList<int> { 3, 4 };
    QTest::newRow("report number")
        << QList<int> { A::NumeroRapportino } << QStringList { u"41"_s } << QList<int> { 3 };
}

void TestFrmArchivio::searches()
{
    QFETCH(QList<int>, boxes);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, found);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    for (int i = 0; i < boxes.size(); ++i)
        rt::type(w.get(), boxes.at(i), keys.at(i));
    rt::click(w.get(), "cmdConferma");
    QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
    // The count must match first, then Next walks the selection to collect each Indice.
    QCOMPARE(w->Data1().recordCount(), found.size());
    QList<int> indexes;
    for (int i = 0; i < found.size(); ++i) {
        indexes << w->boxText(A::Indice).toInt();
        rt::move(w.get(), NavigationBar::Move::Next);
    }
    QCOMPARE(indexes, found);
}

// Keys that are not a valid date, time or number for their box.
void TestFrmArchivio::keyThatIsNoDateOrTimeKeepsSearching_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("date") << int(A::Data) << "31/02/2024";
    QTest::newRow("start time") << int(A::Dalle) << "25:61";
    QTest::newRow("end time as a date") << int(A::Alle) << "04/01/2024";
    QTest::newRow("tokens") << int(A::TokenPlus) << "dieci";
}

void TestFrmArchivio::keyThatIsNoDateOrTimeKeepsSearching()
{
    QFETCH(int, box);
    QFETCH(QString, key);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::type(w.get(), box, key);
    rt::click(w.get(), "cmdConferma");
    // The search is refused with text 835: the window stays in search mode and the key stays in
    // its box.
    QVERIFY(!m_app->messages->shown.isEmpty());
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(835));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(int(w->Modo()), int(RecordForm::kSearching));
    QCOMPARE(w->boxText(box), key);
    // Corrected, the same search runs.
    rt::type(w.get(), box, QString());
    rt::type(w.get(), A::RifCliente, u"BN1"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(int(w->Modo()), int(RecordForm::kSelection));
    QCOMPARE(w->Data1().recordCount(), 2);
}

void TestFrmArchivio::addingStartsAtTheTypeBox()
{
    auto w = rt::open<A>(*m_app);
    // On opening, the focus is on cmdAdd.
    QVERIFY(rt::button(w.get(), "cmdAdd")->hasFocus());
    rt::click(w.get(), "cmdAdd");
    QVERIFY(w->box(A::Tipo)->hasFocus());
    QCOMPARE(rt::label(w.get(), "lblIstruzioni")->text(), m_app->ctx().Testo(119));
    for (int i = 0; i < w->boxCount(); ++i)
        QVERIFY(w->boxText(i).isEmpty());
    QVERIFY(rt::label(w.get(), "lblDecodTipo")->text().isEmpty());
    QVERIFY(rt::label(w.get(), "lblTotale")->text().isEmpty());
}

// `other` is SQL run as another desk after the record is shown. A clash is expected only when both
// desks changed the same field, or the record is gone; changes to different fields or rows are
// both kept.
void TestFrmArchivio::otherDesksChanges_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("clash");
    QTest::addColumn<QString>("tokens"); // TokenMinus stored afterwards
    QTest::addColumn<QString>("author"); // Autore stored afterwards
    QTest::newRow("tokens at both desks: the other desk's stand")
        << 2 << "UPDATE History SET TokenMinus = 16 WHERE Indice = 2" << int(A::TokenMinus) << "14"
        << true << "16"
        << "Anna";
    QTest::newRow("author set at the other desk where there was none")
        << 5 << "UPDATE History SET Autore = 'Luca' WHERE Indice = 5" << int(A::Autore) << "Anna"
        << true << "5"
        << "Luca";
    QTest::newRow("author here, tokens there: both")
        << 2 << "UPDATE History SET TokenMinus = 16 WHERE Indice = 2" << int(A::Autore) << "Marco"
        << false << "16"
        << "Marco";
    QTest::newRow("author where there was none, nothing there")
        << 5 << "UPDATE History SET Descrizione = 'altro' WHERE Indice = 4" << int(A::Autore)
        << "Anna" << false << "5"
        << "Anna";
    QTest::newRow("deleted at the other desk") << 4 << "DELETE FROM History WHERE Indice = 4"
                                               << int(A::Autore) << "Anna" << true << "<none>"
                                               << "<none>";
}

void TestFrmArchivio::otherDesksChanges()
{
    QFETCH(int, index);
    QFETCH(QString, other);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(bool, clash);
    QFETCH(QString, tokens);
    QFETCH(QString, author);
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    // An empty search selects every record, then Next walks to `index`. Positions run 0 to 4,
    // which bounds the loop.
    while (w->boxText(A::Indice) != QString::number(index) && w->Data1().absolutePosition() < 4)
        rt::move(w.get(), NavigationBar::Move::Next);
    QCOMPARE(w->boxText(A::Indice), QString::number(index));
    // The other desk's change lands between loading the record and saving it.
    m_app->exec(other);
    rt::type(w.get(), box, typed);
    // Only messages raised by the save are counted.
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    const QString row = u" FROM History WHERE Indice = %1"_s.arg(index);
    QCOMPARE(stored(u"SELECT TokenMinus"_s + row), tokens);
    QCOMPARE(stored(u"SELECT Autore"_s + row), author);
    if (!clash) {
        QVERIFY2(m_app->messages->shown.isEmpty(), qPrintable(m_app->messages->last().text));
        QCOMPARE(w->boxText(box), typed);
        return;
    }
    QCOMPARE(m_app->messages->shown.size(), 1);
    const bool deleted = tokens == "<none>"_L1;
    const ShownMessage m = m_app->messages->last();
    // The message starts with text 441 for a deleted record or 440 for a changed one, and ends
    // with ": " plus the value typed here.
    QVERIFY2(m.text.startsWith(m_app->ctx().Testo(deleted ? 441 : 440)), qPrintable(m.text));
    QVERIFY2(m.text.endsWith(u": "_s + typed), qPrintable(m.text));
    QCOMPARE(m.title, m_app->ctx().Testo(31));
    // The window shows the record as it now stands, or the one that followed.
    QCOMPARE(w->boxText(A::Indice), QString::number(deleted ? index + 1 : index));
    if (!deleted) {
        QCOMPARE(w->boxText(A::TokenMinus), tokens);
        QCOMPARE(w->boxText(A::Autore), author);
    }
}

void TestFrmArchivio::pastedCodeOfAnotherCustomerIsNotCut()
{
    // RS12345 exists, so cutting the pasted RS123456 to seven characters would point at that other
    // customer.
    m_app->addCustomer(u"RS12345"_s, u"ROSSI LUNGO"_s);
    auto w = rt::open<A>(*m_app);
    // A search key is not cut either: nothing is found.
    rt::click(w.get(), "cmdRicerca");
    rt::paste(w.get(), A::RifCliente, u"RS123456"_s);
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    // The uncut key finds nothing: text 836, and the box keeps all eight characters.
    QVERIFY(m_app->messages->last().text.startsWith(m_app->ctx().Testo(836)));
    QCOMPARE(w->boxText(A::RifCliente), u"RS123456"_s);
    rt::click(w.get(), "cmdAnnulla");

    rt::click(w.get(), "cmdAdd");
    rt::type(w.get(), A::Tipo, u"A"_s);
    rt::paste(w.get(), A::RifCliente, u"RS123456"_s);
    rt::type(w.get(), A::Descrizione, u"acquisto"_s);
    rt::type(w.get(), A::Data, u"05/01/2024"_s);
    rt::type(w.get(), A::TokenPlus, u"10"_s);
    rt::type(w.get(), A::TokenMinus, u"0"_s);
    QCOMPARE(w->boxText(A::RifCliente), u"RS123456"_s);
    m_app->messages->clear();
    rt::click(w.get(), "cmdConferma");
    QCOMPARE(m_app->messages->shown.size(), 1);
    QCOMPARE(m_app->messages->last().text, m_app->ctx().Testo(831));
    QCOMPARE(m_app->messages->last().title, m_app->ctx().Testo(31));
    QCOMPARE(int(w->Modo()), int(RecordForm::kAdding));
    // Still five rows: the refused record was not saved.
    QCOMPARE(stored(u"SELECT count(*) FROM History"_s), u"5"_s);
}

// The author box takes a name of at most 15 characters, typed or pasted, as
// the field holds (a code is never cut: that box refuses at save instead).
void TestFrmArchivio::authorBoxTakesFifteenCharacters()
{
    // A search with no keys selects all rows, so the edit lands on Indice 1.
    auto w = rt::open<A>(*m_app);
    rt::click(w.get(), "cmdRicerca");
    rt::click(w.get(), "cmdConferma");
    rt::paste(w.get(), A::Autore, QString(16, QLatin1Char('a')));
    // 16 pasted characters are cut to 15.
    QCOMPARE(w->boxText(A::Autore), QString(15, QLatin1Char('a')));
    rt::type(w.get(), A::Autore, QStringLiteral("Annamaria Bianchini"));
    // "Annamaria Bianchini" is cut after its 15th character.
    QCOMPARE(w->boxText(A::Autore), QStringLiteral("Annamaria Bianc"));
    rt::click(w.get(), "cmdConferma");
    QVERIFY(m_app->messages->shown.isEmpty());
    QCOMPARE(stored(u"SELECT Autore FROM History WHERE Indice = 1"_s),
        QStringLiteral("Annamaria Bianc"));
}

QTEST_MAIN(TestFrmArchivio)
#include "tst_frmarchivio.moc"
