// SPDX-License-Identifier: GPL-3.0-or-later
// The ledger's balance warning levels (kept in the ledger, shared by the call
// desk and the customers window), and the backup copy and check of the File
// menu.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "calldesk/frmHotLine.h"
#include "core/ConfigFile.h"
#include "core/LedgerName.h"
#include "data/AtomicFile.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/LedgerSettings.h"
#include "data/Schema.h"
#include "records/frmClienti.h"
#include "reports/ReportTestSupport.h"
#include "shell/BalanceLevelsWindow.h"
#include "shell/frmCorvan.h"
#include "ui/Palette.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Finds the label named lblBalanceNote anywhere under w and returns its text. When the window has
// no such label it returns the marker "<no note>", which matches no expected note, not even the
// empty one, so a missing label fails the comparison instead of passing as "no note".
QString noteOf(QWidget *w)
{
    auto *note = w->findChild<QLabel *>(u"lblBalanceNote"_s);
    return note ? note->text() : QStringLiteral("<no note>");
}

} // namespace

// Qt Test class: each private slot is one test, and a slot ending in _data supplies the rows that
// the slot of the same name reads with QFETCH. Each test builds its own TestApp. The AtomicFile
// rename hook is process-wide, so the test that sets it clears it with a scope guard.
class TestDeskAdditions : public QObject {
    Q_OBJECT
private slots:
    void levelsDefaultWithoutTheTable();
    void ledgerWithSettingsStillPasses();
    void levelsSharedByBothWindows_data();
    void levelsSharedByBothWindows();
    void levelsWindow();
    void levelsWrittenByAnotherTool_data();
    void levelsWrittenByAnotherTool();
    void lowBalanceList_data();
    void lowBalanceList();
    void backupWhileAnotherDeskWrites();
    void backupOfAServerLedgerIsExplained();
    void failedRenameOfTheCopyIsReported();
    void onlyCopiesAreWrittenOver_data();
    void onlyCopiesAreWrittenOver();
    void aLedgerOnReadOnlyMediaIsSaidReadOnly();
    void checkFindsADamagedLedger();
};

// A freshly created ledger has no settings table. Reading the levels there yields
// default-constructed BalanceLevels (warning 5, stop 0), and the read must leave the ledger
// without the table.
void TestDeskAdditions::levelsDefaultWithoutTheTable()
{
    TestApp app;
    app.createDatabase();
    auto db = app.open();
    QCOMPARE(LedgerSettings::balanceLevels(*db), BalanceLevels {});
    QCOMPARE(BalanceLevels {}.warning, 5);
    QCOMPARE(BalanceLevels {}.stop, 0);
    QVERIFY(!Schema::hasTableExactly(
        *db, QString::fromUtf8(LedgerSettings::kTable))); // reading adds nothing
}

// Levels are written twice through one handle, and reading gives the second pair. The file must
// then still be judged Ready by DatabaseCheck, and a full start of the main window must raise no
// message.
void TestDeskAdditions::ledgerWithSettingsStillPasses()
{
    TestApp app;
    const QString path = app.createDatabase();
    {
        // The handle lives only inside this block, so it is released before DatabaseCheck::run
        // opens the same file by its path.
        auto db = app.open();
        QVERIFY(LedgerSettings::setBalanceLevels(*db, { 10, 2 }));
        QVERIFY(LedgerSettings::setBalanceLevels(*db, { 8, -1 })); // replaced, not added
        QCOMPARE(LedgerSettings::balanceLevels(*db), (BalanceLevels { 8, -1 }));
    }
    const DatabaseCheck check = DatabaseCheck::run(path);
    QCOMPARE(int(check.result), int(DatabaseCheck::Result::Ready));
    // And the whole start-up takes it without a word.
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    // LinguaCorrente set to 0 plus database.ini holding the path make start() open this ledger.
    // The test expects no message and the customers button enabled.
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, path));
    frmCorvan w(app.ctx());
    w.start();
    QVERIFY(app.messages->shown.isEmpty());
    QVERIFY(w.cmdClienti->isEnabled());
}

// The balance comes from one movement of 100 in and 100 - balance out. The rows follow one rule: a
// balance at or below stop gives note 542, else a balance at or below warning gives 541, else no
// note. With equal levels 3/3 and balance 3, stop wins. With stop 4 above warning 1, the defaults
// 5/0 apply, so 3 is under 5 but above 0.
void TestDeskAdditions::levelsSharedByBothWindows_data()
{
    QTest::addColumn<int>("warning");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("balance");
    QTest::addColumn<int>("note"); // 0 none, else the string shown
    QTest::newRow("defaults, above") << 5 << 0 << 6 << 0;
    QTest::newRow("defaults, at warning") << 5 << 0 << 5 << 541;
    QTest::newRow("defaults, below warning") << 5 << 0 << 1 << 541;
    QTest::newRow("defaults, at stop") << 5 << 0 << 0 << 542;
    QTest::newRow("defaults, below stop") << 5 << 0 << -3 << 542;
    QTest::newRow("raised, above") << 20 << 10 << 21 << 0;
    QTest::newRow("raised, at warning") << 20 << 10 << 20 << 541;
    QTest::newRow("raised, just above stop") << 20 << 10 << 11 << 541;
    QTest::newRow("raised, at stop") << 20 << 10 << 10 << 542;
    QTest::newRow("equal levels") << 3 << 3 << 3 << 542;
    // Stored by another tool, contradicting each other: the defaults are used
    // (3 is low by them) and the note says why (-1).
    QTest::newRow("stop above warning") << 1 << 4 << 3 << -1;
}

void TestDeskAdditions::levelsSharedByBothWindows()
{
    QFETCH(int, warning);
    QFETCH(int, stop);
    QFETCH(int, balance);
    QFETCH(int, note);
    TestApp app;
    app.createDatabase();
    {
        // The guard returned by rows() is held only while the customer and its movement are added.
        // The block ends before the ledger is opened again to store levels.
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
        // Example: balance -3 gives 100 in and 103 out, so the total shown is -3.
        app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 100, 100 - balance);
    }
    // Levels are stored only when they differ from the defaults, so the default rows also exercise
    // a ledger that has no settings table.
    if (warning != 5 || stop != 0) {
        auto db = app.open();
        QVERIFY(LedgerSettings::setBalanceLevels(*db, { warning, stop }));
    }
    // -1 expects note 541, " - " and note 713 joined. 0 expects an empty note. Any other value
    // expects that text number.
    const QString expected = note == -1
        ? app.ctx().Testo(541) + QStringLiteral(" - ") + app.ctx().Testo(713)
        : note ? app.ctx().Testo(note)
               : QString();
    // Red or amber, as readable on the window's background.
    const QColor hue = note == 542  ? QColor(Qt::red)
        : note == 541 || note == -1 ? QColor(0xe0, 0x8a, 0x00)
                                    : QColor();
    // Red for 542, amber for 541 and -1, and an invalid colour for no note. The hue is passed
    // through readableOn against the window background colour. When it is invalid, no colour is
    // compared.
    const QColor colour
        = hue.isValid() ? readableOn(QApplication::palette().color(QPalette::Window), hue) : hue;

    // Typing the code into txtCliente is enough for the desk to show the total and note at once.
    // The customers window below is checked with QTRY_COMPARE, which spins the event loop until
    // its total appears or the default timeout passes.
    frmHotLine desk(app.ctx());
    desk.show();
    desk.findChild<QLineEdit *>(u"txtCliente"_s)->setText(u"ROSSI"_s);
    auto *deskTotal = desk.findChild<QLabel *>(u"lblTotale"_s);
    QCOMPARE(deskTotal->text(), QString::number(balance));
    QCOMPARE(noteOf(&desk), expected);
    // Polishing applies the style first, so the palette read next is the one the label is drawn
    // with.
    deskTotal->ensurePolished();
    if (colour.isValid())
        QCOMPARE(deskTotal->palette().color(deskTotal->foregroundRole()), colour);

    frmClienti customers(app.ctx());
    customers.show();
    auto *total = customers.findChild<QLabel *>(u"lblTotale"_s);
    QTRY_COMPARE(total->text(), QString::number(balance));
    QCOMPARE(noteOf(&customers), expected);
    // The customers window is checked on the WindowText role, while the desk uses whatever
    // foreground role its label has.
    if (colour.isValid())
        QCOMPARE(total->palette().color(QPalette::WindowText), colour);

    // The call may still be recorded: the operator decides.
    desk.findChild<QPlainTextEdit *>(u"txtDescrizione"_s)->setPlainText(u"chiamata"_s);
    // One token and a description are entered, then the call is closed. Whatever the balance, no
    // message may appear and the desk must hide.
    desk.findChild<QLineEdit *>(u"txtGettoni"_s)->setText(u"1"_s);
    desk.findChild<QPushButton *>(u"cmdFine"_s)->click();
    QVERIFY(app.messages->shown.isEmpty());
    QVERIFY(!desk.isVisible());
}

// The window opens with the defaults. Warning 2 with stop 3 is refused with message 547 and
// nothing is stored. Warning 12 with stop -2 is accepted and stored, and a second window reads the
// stored pair back.
void TestDeskAdditions::levelsWindow()
{
    TestApp app;
    app.createDatabase();
    BalanceLevelsWindow w(app.ctx());
    QCOMPARE(w.spnWarning->value(), 5);
    QCOMPARE(w.spnStop->value(), 0);
    w.spnWarning->setValue(2);
    w.spnStop->setValue(3);
    w.cmdConfirm->click();
    QCOMPARE(app.messages->last().text, app.ctx().Testo(547));
    // Read by the ledger's name rather than through an open handle. The stored levels are still
    // the defaults after the refusal.
    QCOMPARE(LedgerSettings::balanceLevels(app.ctx().NomeDatabase()), BalanceLevels {});
    w.spnWarning->setValue(12);
    w.spnStop->setValue(-2);
    w.cmdConfirm->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(LedgerSettings::balanceLevels(app.ctx().NomeDatabase()), (BalanceLevels { 12, -2 }));
    // Another desk opening the window reads what this one saved.
    BalanceLevelsWindow again(app.ctx());
    QCOMPARE(again.spnWarning->value(), 12);
    QCOMPARE(again.spnStop->value(), -2);
}

// Levels another tool stored: read whatever the letter case of the table and
// its names; levels that contradict each other are not used but shown in the
// levels window, as stored, to be put right.
void TestDeskAdditions::levelsWrittenByAnotherTool_data()
{
    // Each row's SQL is run straight on the ledger. contradictory is what readBalanceLevels must
    // report, and the stored pair is what the window must show. In "one level twice", 7 and 8 are
    // both stored as the warning under names that differ only in case. That counts as
    // contradictory, and the window shows 8 with stop 0.
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<bool>("contradictory");
    QTest::addColumn<int>("storedWarning");
    QTest::addColumn<int>("storedStop");
    QTest::newRow("names in lower case")
        << QStringList { u"CREATE TABLE corvansettings (name VARCHAR(40), value INTEGER)"_s,
               u"INSERT INTO corvansettings VALUES ('balancewarning', 9), ('BALANCESTOP', 2)"_s }
        << false << 9 << 2;
    QTest::newRow("stop above warning")
        << QStringList { u"CREATE TABLE CorvanSettings (Name VARCHAR(40), Value INTEGER)"_s,
               u"INSERT INTO CorvanSettings VALUES ('BalanceWarning', 1), ('BalanceStop', 4)"_s }
        << true << 1 << 4;
    QTest::newRow("one level twice")
        << QStringList { u"CREATE TABLE CorvanSettings (Name VARCHAR(40), Value INTEGER)"_s,
               u"INSERT INTO CorvanSettings VALUES ('BalanceWarning', 7), ('balancewarning', 8)"_s }
        << true << 8 << 0;
}

void TestDeskAdditions::levelsWrittenByAnotherTool()
{
    QFETCH(QStringList, sql);
    QFETCH(bool, contradictory);
    QFETCH(int, storedWarning);
    QFETCH(int, storedStop);
    TestApp app;
    app.createDatabase();
    for (const QString &s : sql)
        app.exec(s);
    const QString ledger = app.ctx().NomeDatabase();
    // read.levels carries the stored pair only when it is usable. A contradictory reading carries
    // the defaults instead.
    const LedgerSettings::LevelsReading read = LedgerSettings::readBalanceLevels(ledger);
    QCOMPARE(read.contradictory, contradictory);
    QCOMPARE(read.levels,
        contradictory ? BalanceLevels {} : (BalanceLevels { storedWarning, storedStop }));

    BalanceLevelsWindow w(app.ctx());
    QCOMPARE(w.spnWarning->value(), storedWarning);
    QCOMPARE(w.spnStop->value(), storedStop);
    // isVisibleTo checks visibility relative to the window itself, so this works without the
    // dialog ever being shown.
    QCOMPARE(w.lblContradiction->isVisibleTo(&w), contradictory);
    if (contradictory)
        QCOMPARE(w.lblContradiction->text(),
            QStringLiteral("I livelli salvati nell'archivio si contraddicono (avviso a %1, credito "
                           "esaurito a %2): finché non vengono corretti qui, si usano i livelli "
                           "predefiniti (5 e 0).")
                .arg(storedWarning)
                .arg(storedStop));

    // Put right in the window: one row for each level, used from then on.
    w.spnWarning->setValue(6);
    w.spnStop->setValue(1);
    // After confirming 6 and 1, a fresh reading must no longer be contradictory. This includes the
    // row whose warning was stored twice under two letter cases.
    w.cmdConfirm->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const LedgerSettings::LevelsReading again = LedgerSettings::readBalanceLevels(ledger);
    QVERIFY(!again.contradictory);
    QCOMPARE(again.levels, (BalanceLevels { 6, 1 }));
}

// The language code is written to LinguaCorrente and decides which report file is used. The
// expected codes are the customers at or below the warning level, lowest balance first: at 5 they
// are VERDI -2, ALFA 0, BETA 3, ROSSI 5, and GAMMA at 6 is left out.
void TestDeskAdditions::lowBalanceList_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("warning");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("file");
    QTest::newRow("italian, default level")
        << 0 << 5 << QStringList { u"VERDI"_s, u"ALFA"_s, u"BETA"_s, u"ROSSI"_s }
        << "LowBalance.rpt";
    QTest::newRow("english, level 0")
        << 1000 << 0 << QStringList { u"VERDI"_s, u"ALFA"_s } << "LowBalance_en.rpt";
}

void TestDeskAdditions::lowBalanceList()
{
    QFETCH(int, language);
    QFETCH(int, warning);
    QFETCH(QStringList, codes);
    QFETCH(QString, file);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    ReportTest::useShippedReports(app);
    app.createDatabase();
    {
        const auto rows = app.rows();
        for (const auto &[code, balance] : { std::pair { "ROSSI", 5 }, std::pair { "ALFA", 0 },
                 std::pair { "VERDI", -2 }, std::pair { "GAMMA", 6 }, std::pair { "BETA", 3 } }) {
            app.addCustomer(QString::fromUtf8(code), u"Cliente "_s + QString::fromUtf8(code));
            // Balances are set as 10 in and 10 - balance out. For example, VERDI gets 10 and 12,
            // giving -2.
            app.addMovement(QString::fromUtf8(code), u"2026-01-10"_s, 10, 10 - balance);
        }
    }
    if (warning != 5) {
        auto db = app.open();
        // The stop is clamped to at most the warning, so the pair is never contradictory. For
        // warning 0 the stop is 0.
        QVERIFY(LedgerSettings::setBalanceLevels(*db, { warning, qMin(warning, 0) }));
    }
    app.ctx().settings().write(u"LinguaCorrente"_s, QString::number(language));
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase()));
    frmCorvan w(app.ctx());
    w.start();
    QVERIFY(triggerAction(w, "mnuStampeLowBalance"));
    // On failure, the text of the last message shown is printed.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    ReportPreview *preview = ReportTest::openPreview();
    QVERIFY(preview);
    // The rows of the preview's first page must match the codes in the same order.
    QCOMPARE(ReportTest::rows(ReportTest::previewPages(preview), 0), codes);
    QCOMPARE(preview->request().reportFile, file);
    QCOMPARE(preview->windowTitle().contains(app.ctx().Testo(549)), true);
    ReportTest::closePreviews();
}

void TestDeskAdditions::backupWhileAnotherDeskWrites()
{
    TestApp app;
    const QString ledger = app.createDatabase(u"archivio.mdb"_s);
    {
        const auto rows = app.rows();
        // 300 customers, C000 to C299: arg pads to three digits, so 7 becomes C007. Then 3000
        // movements of 5 in and 1 out are spread over them by i % 300.
        for (int i = 0; i < 300; ++i)
            app.addCustomer(u"C%1"_s.arg(i, 3, 10, QChar(u'0')), u"Cliente"_s);
        for (int i = 0; i < 3000; ++i)
            app.addMovement(u"C%1"_s.arg(i % 300, 3, 10, QChar(u'0')), u"2026-01-10"_s, 5, 1);
    }
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, ledger));
    frmCorvan w(app.ctx());
    w.start();

    // Another desk saves movements, one transaction after the other, all along.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    // The writer thread uses its own connection and inserts in a loop until stop is set, counting
    // each successful insert. Both flags are atomic because the main thread reads them. The lambda
    // captures by reference, so the thread must be stopped and waited for while those locals still
    // exist.
    QThread *writer = QThread::create([&] {
        auto db = Database::open(ledger);
        while (db && !stop) {
            if (db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                         "TokenMinus, Tipo) VALUES ('C001', 'altra postazione', '2026-02-01', "
                         "0, 1, 'T')"_s))
                ++written;
        }
    });
    writer->start();
    // Spins the event loop until more than 20 inserts have succeeded, so the backup below runs
    // while writes are under way.
    QTRY_VERIFY(written > 20);

    const QString copy = app.path(u"copia"_s);
    // The dialog double returns "copia" without an extension. Everything checked afterwards is
    // copia.mdb.
    app.files->names.enqueue(copy);
    QVERIFY(triggerAction(w, "mnuBackup"));
    stop = true;
    writer->wait();
    delete writer;

    // Exactly one save dialog was opened, suggesting a name derived from the ledger's own name in
    // the same folder.
    QCOMPARE(app.files->calls.size(), 1);
    QCOMPARE(app.files->calls.first().initialPath, app.path(u"archivio-2026-12-13.mdb"_s));
    QCOMPARE(app.messages->shown.size(), 1);
    const ShownMessage done = app.messages->last();
    QVERIFY2(done.icon == MsgIcon::Information, qPrintable(done.text));
    const Backup::CheckResult check = Backup::checkLedger(app.path(u"copia.mdb"_s));
    QVERIFY(check.sound());
    QCOMPARE(check.customers, 300);
    // The copy holds all 3000 prepared movements plus at most the concurrent inserts counted so
    // far.
    QVERIFY(check.movements >= 3000 && check.movements <= 3000 + written);
    // Message 567 is filled with the copy's native path, the customer count and the movement count
    // formatted by the regional settings.
    QCOMPARE(done.text,
        app.ctx().Testo(567).arg(QDir::toNativeSeparators(app.path(u"copia.mdb"_s)), u"300"_s,
            app.ctx().regional().toString(check.movements)));
    // A copy of its own: no log beside it, it opens on its own.
    QVERIFY(!QFile::exists(app.path(u"copia.mdb-wal"_s)));
    auto db = Database::open(app.path(u"copia.mdb"_s));
    QVERIFY(db);

    // The check of the current ledger says the same kind of thing.
    app.messages->clear();
    // Only the part of text 568 before its first %1 is compared. section takes that prefix, so
    // counts and paths are not matched.
    QVERIFY(triggerAction(w, "mnuCheckLedger"));
    QCOMPARE(app.messages->last().icon, MsgIcon::Information);
    QVERIFY(app.messages->last().text.startsWith(app.ctx().Testo(568).section(u"%1"_s, 0, 0)));

    // The ledger in use is never the target.
    app.messages->clear();
    // Choosing the ledger in use as the target yields message 572 instead of a copy.
    app.files->names.enqueue(ledger);
    QVERIFY(triggerAction(w, "mnuBackup"));
    QCOMPARE(app.messages->last().text, app.ctx().Testo(572));
}

// With a server-style ledger name, both items show a single message mentioning pg_dump and never
// open the save dialog. With an empty name they show message 17. copyLedger from an empty source
// returns false and creates no file.
void TestDeskAdditions::backupOfAServerLedgerIsExplained()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    app.messages->clear();
    app.ctx().setNomeDatabase(u"postgresql://desk@server/corvan"_s);
    for (const char *item : { "mnuBackup", "mnuCheckLedger" }) {
        app.messages->clear();
        QVERIFY(triggerAction(w, item));
        QCOMPARE(app.messages->shown.size(), 1);
        QVERIFY(app.messages->last().text.contains(u"pg_dump"_s));
    }
    QVERIFY(app.files->calls.isEmpty());

    // Without a ledger there is nothing to copy or check.
    app.ctx().setNomeDatabase(QString());
    for (const char *item : { "mnuBackup", "mnuCheckLedger" }) {
        app.messages->clear();
        QVERIFY(triggerAction(w, item));
        QCOMPARE(app.messages->last().text, app.ctx().Testo(17));
    }
    QVERIFY(app.files->calls.isEmpty());
    QVERIFY(!Backup::copyLedger(QString(), app.path(u"copia.mdb"_s)));
    QVERIFY(!QFile::exists(app.path(u"copia.mdb"_s)));
    QVERIFY(LedgerName::isServer(u"postgres://x/y"_s));
    QVERIFY(!LedgerName::isServer(app.path(u"postgres.mdb"_s)));
}

// The copy is complete and checked, and then cannot take its name (something
// else took it meanwhile): the person is told, with the file and the system's
// reason, and no check of a copy that is not there follows.
void TestDeskAdditions::failedRenameOfTheCopyIsReported()
{
    TestApp app;
    const QString ledger = app.createDatabase(QStringLiteral("archivio.mdb"));
    {
        const auto rows = app.rows();
        app.addCustomer(QStringLiteral("ROSSI"), QStringLiteral("Rossi"));
        app.addMovement(QStringLiteral("ROSSI"), QStringLiteral("2026-01-10"), 5, 0);
    }
    app.ctx().settings().write(QStringLiteral("LinguaCorrente"), QStringLiteral("0"));
    QVERIFY(ConfigFile::writeOneLine(app.dir(), QStringLiteral("database.ini"), ledger));
    frmCorvan w(app.ctx());
    w.start();
    const QString copy = app.path(QStringLiteral("copia.mdb"));
    // A folder with a file in it: no rename replaces it, whoever runs the test.
    AtomicFile::setBeforeRename([&copy](const QString &, const QString &) {
        // The hook runs just before the finished copy is renamed. It puts a folder holding a file
        // at the target name, so the rename fails and the error reported is EISDIR.
        QDir().mkdir(copy);
        QFile inside(copy + QStringLiteral("/dentro.txt"));
        if (inside.open(QIODevice::WriteOnly))
            inside.write("kept");
    });
    // Clears the process-wide hook on every exit from this test, including an early return from a
    // failed check, so later tests rename normally.
    const auto noHook = qScopeGuard([] { AtomicFile::setBeforeRename({}); });

    app.messages->clear();
    app.files->names.enqueue(copy);
    QVERIFY(triggerAction(w, "mnuBackup"));
    QCOMPARE(app.messages->shown.size(), 1);
    const ShownMessage failed = app.messages->last();
    // Expected text: message 570, a space, the native path, two carriage returns, the path again,
    // ": " and the system text for EISDIR decoded from the local 8-bit encoding.
    QCOMPARE(failed.text,
        app.ctx().Testo(570) + QStringLiteral(" ") + QDir::toNativeSeparators(copy)
            + QStringLiteral("\r\r") + QDir::toNativeSeparators(copy) + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(EISDIR)));
    // Whatever busy state the backup raised has been lowered again on the failure path.
    QCOMPARE(app.busy->depth, 0);
    QVERIFY(QFileInfo(copy).isDir());
    QCOMPARE(readFile(copy + QStringLiteral("/dentro.txt")), QByteArray("kept"));
    // No hidden file matching ".*part*" remains in the folder, so the temporary copy was removed.
    QCOMPARE(QDir(app.dir()).entryList({ QStringLiteral(".*part*") }, QDir::Files | QDir::Hidden),
        QStringList());
    QCOMPARE(app.ctx().NomeDatabase(), ledger);
}

// item is the menu action triggered. make says what stands at the target name. Links to the
// ledger's -wal or -shm give 572 for a backup and 802 for a new ledger. A pipe, device or folder
// gives 573 with the path.
void TestDeskAdditions::onlyCopiesAreWrittenOver_data()
{
    // What the name chosen in the save dialog ("copia.mdb") is made to be.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("make");
    QTest::addColumn<int>("refusal"); // the message shown instead of the overwrite question
    QTest::newRow("backup onto the ledger's log") << "mnuBackup"
                                                  << "link-wal" << 572;
    QTest::newRow("backup onto its index") << "mnuBackup"
                                           << "link-shm" << 572;
    QTest::newRow("backup onto a pipe") << "mnuBackup"
                                        << "fifo" << 573;
    QTest::newRow("backup onto a device") << "mnuBackup"
                                          << "device" << 573;
    QTest::newRow("backup onto a folder") << "mnuBackup"
                                          << "folder" << 573;
    QTest::newRow("new ledger onto the log") << "mnuCrea"
                                             << "link-wal" << 802;
    QTest::newRow("new ledger onto a pipe") << "mnuCrea"
                                            << "fifo" << 573;
}

void TestDeskAdditions::onlyCopiesAreWrittenOver()
{
    QFETCH(QString, item);
    QFETCH(QString, make);
    QFETCH(int, refusal);
    TestApp app;
    const QString ledger = app.createDatabase(u"archivio.mdb"_s);
    {
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
        app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 5, 0);
    }
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, ledger));
    frmCorvan w(app.ctx());
    w.start();
    // Another desk works on the ledger meanwhile: its log and index are in use.
    auto desk = Database::open(ledger);
    // A second connection changes a row, so the ledger's -wal file exists. Its bytes are kept to
    // prove later that nothing was written into it.
    QVERIFY(desk);
    QVERIFY(desk->exec(u"UPDATE Customers SET RagioneSociale = 'Rossi e figli'"_s));
    QVERIFY(QFile::exists(ledger + u"-wal"_s));
    const QByteArray walBefore = readFile(ledger + u"-wal"_s);

    const QString target = app.path(u"copia.mdb"_s);
    if (make == "link-wal"_L1)
        QVERIFY(QFile::link(ledger + u"-wal"_s, target));
    else if (make == "link-shm"_L1)
        QVERIFY(QFile::link(ledger + u"-shm"_s, target));
    else if (make == "fifo"_L1)
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (make == "device"_L1)
        QVERIFY(QFile::link(u"/dev/null"_s, target));
    else
        QVERIFY(QDir(app.dir()).mkdir(u"copia.mdb"_s));
    const QString shownName = make == "link-wal"_L1 || make == "link-shm"_L1 ? QString() : target;

    app.messages->clear();
    app.files->names.enqueue(target);
    QVERIFY(triggerAction(w, qPrintable(item)));
    QCOMPARE(app.messages->shown.size(), 1);
    // Only message 573 takes an argument, the target's native path.
    const QString expected = refusal == 573
        ? app.ctx().Testo(573).arg(QDir::toNativeSeparators(target))
        : app.ctx().Testo(refusal);
    QCOMPARE(app.messages->last().text, expected);
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);

    // Nothing was written: the log is as the other desk left it, the device
    // and the pipe are still what they were, no temporary file stays.
    QCOMPARE(readFile(ledger + u"-wal"_s), walBefore);
    if (make == "device"_L1)
        QVERIFY(QFileInfo(u"/dev/null"_s).exists() && !QFileInfo(u"/dev/null"_s).isFile());
    // The target is still a symlink or a non-regular file, never replaced by a written ledger.
    QVERIFY((QFileInfo(target).exists() && !QFileInfo(target).isFile())
        || QFileInfo(target).isSymLink());
    QCOMPARE(
        QDir(app.dir()).entryList({ u".*part*"_s }, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(app.ctx().NomeDatabase(), ledger);
    // The second connection is dropped and letGoOfAll is called before the ledger is checked. The
    // ledger must still be sound after the refused write.
    desk.reset();
    Database::letGoOfAll();
    QVERIFY(Backup::checkLedger(ledger).sound());
}

void TestDeskAdditions::aLedgerOnReadOnlyMediaIsSaidReadOnly()
{
    // A ledger copied alone onto read-only media (no log beside it) opens
    // with the read-only message, not as a ledger locked by other programs.
    TestApp app;
    QVERIFY(QDir(app.dir()).mkdir(u"media"_s));
    const QString ledger = app.path(u"media/archivio.mdb"_s);
    // A fresh ledger created as source.mdb is copied alone into the media folder.
    QVERIFY(Backup::copyLedger(app.createDatabase(u"source.mdb"_s), ledger));
    {
        auto db = Database::open(ledger); // used once: the log's mode stays in the file
        QVERIFY(db);
    }
    Database::letGoOfAll();
    // After opening once and letting go, no -shm file stays beside the copy.
    QVERIFY(!QFile::exists(ledger + u"-shm"_s));
    // Immutable is applied to the media folder. When ok() is false, the test is skipped with the
    // message below.
    Immutable media(app.path(u"media"_s));
    if (!media.ok())
        QSKIP("this file system cannot make a folder unchangeable");
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, ledger));
    frmCorvan w(app.ctx());
    w.start();
    // Start-up shows exactly message 400, and the customers button stays enabled.
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(400));
    QVERIFY(w.findChild<QPushButton *>(u"cmdClienti"_s)->isEnabled());
}

void TestDeskAdditions::checkFindsADamagedLedger()
{
    TestApp app;
    const QString ledger = app.createDatabase();
    {
        const auto rows = app.rows();
        app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
        app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 5, 0);
    }
    {
        // A movement of a customer that does not exist, written past the relation.
        auto db = app.open();
        // With foreign keys off, a movement naming a missing customer is accepted. The check must
        // then open the file, judge it unsound, name History among its problems and still count
        // both movements.
        QVERIFY(db->exec(u"PRAGMA foreign_keys = OFF"_s));
        QVERIFY(db->exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                         "TokenMinus) VALUES ('NESSUNO', 'orfano', '2026-01-11', 0, 1)"_s));
    }
    const Backup::CheckResult check = Backup::checkLedger(ledger);
    QVERIFY(check.opened);
    QVERIFY(!check.sound());
    QVERIFY2(
        check.problems.join(u';').contains(u"History"_s), qPrintable(check.problems.join(u';')));
    QCOMPARE(check.movements, 2);

    // One hundred repeats of a plain text line: a file that is not a database must not be judged
    // sound.
    writeFile(app.path(u"testo.mdb"_s), QByteArray("non un database\n").repeated(100));
    QVERIFY(!Backup::checkLedger(app.path(u"testo.mdb"_s)).sound());
}

// QTEST_MAIN builds the main function that creates the application and runs every test slot. The
// .moc include supplies the meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestDeskAdditions)
#include "tst_deskadditions.moc"
