// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalDriver.h"
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/Schema.h"
#include "import/RefusedRowsWindow.h"
#include "shell/HelpWindow.h"
#include "shell/QtSeams.h"
#include "shell/frmCorvan.h"
#include "shell/frmInformazioniSu.h"
#include "shell/frmLingua.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

using namespace Qt::StringLiterals;

// Registers the three message enums with the meta-type system so they can serve as columns in the
// test data of enterAnswersTheDefaultButton and be read back with QFETCH.
Q_DECLARE_METATYPE(MsgButtons)
Q_DECLARE_METATYPE(MsgDefault)
Q_DECLARE_METATYPE(MsgAnswer)

namespace {

// An older file: Customers still has Tipo and lacks the two newer fields.
void makeOldLayout(const QString &path)
{
    // Starts from a file of the current layout, so History and the other tables stay as they are;
    // only Customers is rebuilt below.
    QVERIFY(Schema::createDatabaseFile(path));
    auto db = Database::open(path);
    QVERIFY(db);
    // Foreign-key checks are switched off on this connection so that dropping Customers is not
    // stopped by constraints that name it.
    QVERIFY(db->exec(u"PRAGMA foreign_keys = OFF"_s));
    QVERIFY(db->exec(u"DROP TABLE Customers"_s));
    // The older Customers keeps Tipo and has neither ClienteAttivo nor RiepilogoGettoni; the
    // upgrade tests expect Tipo to go and those two to be added.
    QVERIFY(db->exec(
        u"CREATE TABLE Customers (Indice INTEGER PRIMARY KEY AUTOINCREMENT, "
        "RagioneSociale VARCHAR(40) NOT NULL, Codice VARCHAR(7) NOT NULL, Tipo VARCHAR(1))"_s));
    // One row, so the upgrade can be seen to keep existing data: its code stays ROSSI and the two
    // new fields come out null.
    QVERIFY(db->exec(
        u"INSERT INTO Customers (RagioneSociale, Codice, Tipo) VALUES ('Rossi', 'ROSSI', 'X')"_s));
}

// Opens its own connection on each call, so it sees what is on disk; the names come in the
// schema's order, which lets tests compare whole layouts.
QStringList fieldNames(const QString &path, const QString &table)
{
    auto db = Database::open(path);
    QStringList names;
    for (const FieldInfo &f : Schema::fields(*db, table))
        names << f.name;
    return names;
}

// True only when all three of the main window's work buttons are enabled.
bool buttonsEnabled(const frmCorvan &w)
{
    return w.cmdClienti->isEnabled() && w.cmdArchivio->isEnabled() && w.cmdTelefonata->isEnabled();
}

// Not the negation of buttonsEnabled: a mix of enabled and disabled buttons fails both, so a test
// asking for either state also catches a window left half-enabled.
bool buttonsDisabled(const frmCorvan &w)
{
    return !w.cmdClienti->isEnabled() && !w.cmdArchivio->isEnabled()
        && !w.cmdTelefonata->isEnabled();
}

// A copy of a real Jet ledger in the test's folder, as a user's file would be;
// `damage` spoils it: "zeros" over its last pages, "password" sets one,
// "missing customer" makes one movement name a code no customer has.
QString jetCopy(TestApp &app, const QString &fixture, const QString &damage = QString())
{
    // The fixture is read from the folder CORVAN_TEST_JET_DIR names and only ever copied, so every
    // run starts from the same bytes.
    QByteArray bytes = readFile(QDir(QStringLiteral(CORVAN_TEST_JET_DIR)).filePath(fixture));
    // Keeps the first 40 pages of 4096 bytes (163840 bytes) and overwrites all the rest with as
    // many zeros, so the file keeps its size but loses its later pages.
    if (damage == "zeros"_L1) {
        bytes.replace(40 * 4096, bytes.size() - 40 * 4096, QByteArray(bytes.size() - 40 * 4096, 0));
    } else if (damage == "password"_L1) {
        // Changes one byte of the file's header; convertMenuItem expects the copy to be refused
        // with message 508.
        bytes[0x42] = char(bytes.at(0x42) ^ 0x41);
    } else if (damage == "missing customer"_L1) {
        // Texts are kept in UTF-16; the movements' pages follow the customers'.
        const QByteArray code(reinterpret_cast<const char *>(u"C0020"), 10);
        // The search starts at byte 147456 (page 36), so an occurrence among the customers' pages
        // is passed over and the one changed is a movement's.
        const qsizetype at = bytes.indexOf(code, 36 * 4096);
        // When the code is not found the copy is written unchanged; a match turns "C0020" into
        // "Z0020", the code refusedRowsAreListedBeforeAnythingIsWritten expects in its refused
        // line.
        if (at > 0)
            bytes[at] = 'Z';
    }
    // The copy goes into the test's own folder under the fixture's name; the fixture itself is
    // never written.
    const QString path = app.path(fixture);
    writeFile(path, bytes);
    return path;
}

// A SHA-256 of the whole file, taken before and after, to show that a conversion left its source
// byte for byte as it was.
QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

// Gives -1 both when the file cannot be opened and when the count yields no row, so a failure
// never passes for an empty table; the table name is quoted before it enters the statement.
qint64 rowsIn(const QString &path, const QString &table)
{
    auto db = Database::open(path);
    if (!db)
        return -1;
    Statement q = db->select(QStringLiteral("SELECT COUNT(*) FROM ") + Database::quoted(table));
    return q.next() ? q.int64(0) : -1;
}

// The one message opening `ledger` showed (820 with 821, or 822), or none (0).
void checkOpenMessage(TestApp &app, int message, const QString &ledger)
{
    // With 0 no message may have been shown at all; otherwise exactly one, always with the Stop
    // icon.
    if (message == 0) {
        QVERIFY(app.messages->shown.isEmpty());
        return;
    }
    QCOMPARE(app.messages->shown.size(), 1);
    const ShownMessage m = app.messages->last();
    QCOMPARE(m.icon, MsgIcon::Stop);
    // Message 820 is built from text 820, the ledger's path and text 821, and shown without a
    // title; any other number is taken as 822, shown alone under the title "Corvan".
    if (message == 820) {
        QCOMPARE(m.text, app.ctx().Testo(820) + ledger + app.ctx().Testo(821));
        QCOMPARE(m.title, QString());
    } else {
        QCOMPARE(m.text, app.ctx().Testo(822));
        QCOMPARE(m.title, u"Corvan"_s);
    }
}

} // namespace

// Drives frmCorvan, the main window, through its start, its menus and the windows it opens;
// TestApp records each message shown and each file dialog asked for, and answers them from queues
// each test fills beforehand.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
    void oldLayoutUpgradedOnce();
    void upgradeRefusedLeavesFileAsItWas();
    void firstStartAsksLanguage();
    void languageWindowChangesCaptions();
    void captionsInBothLanguages();
    void menuOrder();
    void fileMenuItemsAskTheirOwnQuestion_data();
    void fileMenuItemsAskTheirOwnQuestion();
    void selectDatabase_data();
    void selectDatabase();
    void selectingAJetLedgerOffersItsConversion_data();
    void selectingAJetLedgerOffersItsConversion();
    void startUpMeetsAJetLedger_data();
    void startUpMeetsAJetLedger();
    void startsOnTheLedgerGiven_data();
    void startsOnTheLedgerGiven();
    void startsOnAGivenJetLedger_data();
    void startsOnAGivenJetLedger();
    void startsOnAGivenServerLedger_data();
    void startsOnAGivenServerLedger();
    void convertMenuItem_data();
    void convertMenuItem();
    void refusedRowsAreListedBeforeAnythingIsWritten_data();
    void refusedRowsAreListedBeforeAnythingIsWritten();
    void connectServerLedger_data();
    void connectServerLedger();
    void badServerAddressIsRefused_data();
    void badServerAddressIsRefused();
    void createDatabase_data();
    void createDatabase();
    void createReplacesOnlyAfterYes();
    void enterAnswersTheDefaultButton_data();
    void enterAnswersTheDefaultButton();
    void createRefusesDatabaseInUse();
    void createFailureChangesNothing();
    void createRefusesFileAWindowStillUses();
    void readOnlyDatabaseIsSaidAtStart();
    void aboutText();
    void helpOpensAtContext();
    void windowsExistOnce();
    void everyWindowOpens_data();
    void everyWindowOpens();
    void quitClosesEverything();
    void callWindowLeavesTheMenusInSight_data();
    void callWindowLeavesTheMenusInSight();
    void progressWindowShowsLateAndCancels();
};

// One row per state of database.ini and of the ledger it names; message is the Testo number
// expected, withPath whether 820 carries the path, titled whether the title is Testo(31), enabled
// whether the work buttons end up usable.
void TestMainWindow::startup_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("message"); // Testo number of the message, 0 none
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<bool>("titled"); // title Testo(31) or empty
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("enabled");

    // Icons are kept as int because the column is an int; startup compares them the same way.
    const int none = int(MsgIcon::None), stop = int(MsgIcon::Stop);
    QTest::newRow("good database") << "good" << 0 << false << false << none << true;
    // Without database.ini, or with an empty one, message 17 comes with no icon and leaves the
    // buttons disabled.
    QTest::newRow("no ini") << "no-ini" << 17 << false << true << none << false;
    QTest::newRow("empty ini") << "empty-ini" << 17 << false << true << none << false;
    QTest::newRow("empty first line") << "empty-line" << 820 << false << true << stop << false;
    QTest::newRow("missing file") << "missing" << 820 << true << true << stop << false;
    QTest::newRow("text file named .mdb") << "text" << 820 << true << true << stop << false;
    QTest::newRow("random bytes") << "random" << 820 << true << true << stop << false;
    QTest::newRow("empty file") << "zero" << 820 << true << true << stop << false;
    QTest::newRow("History lacks a field") << "no-autore" << 822 << false << true << stop << false;
    // A file that opens but has no table named exactly Customers gets message 20 with " Customers"
    // appended and, unlike the 820 and 822 rows, keeps the buttons enabled; a lower-case
    // "customers" counts as missing.
    QTest::newRow("no Customers table") << "no-customers" << 20 << false << false << stop << true;
    QTest::newRow("customers in other case")
        << "lower-customers" << 20 << false << false << stop << true;
    QTest::newRow("locked by another connection")
        << "locked" << 820 << true << true << stop << false;
}

// Builds the setup, starts a fresh main window and checks the one message or none, its text,
// title, icon and single OK button, then the buttons' state and the version number.
void TestMainWindow::startup()
{
    QFETCH(QString, setup);
    QFETCH(int, message);
    QFETCH(bool, withPath);
    QFETCH(bool, titled);
    QFETCH(int, icon);
    QFETCH(bool, enabled);

    TestApp app;
    // A language already stored keeps start from opening the language window first, which
    // firstStartAsksLanguage covers.
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString db = app.path(u"ledger.mdb"_s);
    // The three setups about database.ini itself write it their own way, or not at all.
    if (setup != "no-ini"_L1 && setup != "empty-ini"_L1 && setup != "empty-line"_L1)
        ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, db);
    if (setup == "good"_L1 || setup == "locked"_L1) {
        QVERIFY(Schema::createDatabaseFile(db));
    } else if (setup == "empty-ini"_L1) {
        writeFile(app.path(u"database.ini"_s), "");
    } else if (setup == "empty-line"_L1) {
        // Named with a capital D and holding only a line break; the row expects 820 without a path
        // rather than 17, so this file is read as database.ini and its first line taken as an
        // empty ledger name.
        writeFile(app.path(u"Database.ini"_s), "\r\n");
    } else if (setup == "text"_L1) {
        writeFile(db, "This is not a database at all.\r\n");
    } else if (setup == "zero"_L1) {
        writeFile(db, QByteArray());
    } else if (setup == "no-autore"_L1) {
        QVERIFY(Schema::createDatabaseFile(db));
        QVERIFY(Database::open(db)->exec(u"ALTER TABLE History DROP COLUMN Autore"_s));
    } else if (setup == "random"_L1) {
        // A fixed pattern, the same bytes on every run: each byte is the low eight bits of i *
        // 7919, so i = 1 gives 239.
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 7919) & 0xff);
        writeFile(db, bytes);
    } else if (setup == "no-customers"_L1 || setup == "lower-customers"_L1) {
        // A real database file, but with no table named Customers: either another table, or
        // customers in lower case.
        auto d = Database::createFile(db);
        QVERIFY(d->exec(setup == "no-customers"_L1 ? u"CREATE TABLE Other (x)"_s
                                                   : u"CREATE TABLE customers (x)"_s));
    }
    // Another connection holds the file exclusively for as long as start runs; the row expects 820
    // with the path.
    std::unique_ptr<ExclusiveLock> lock;
    if (setup == "locked"_L1) {
        lock = std::make_unique<ExclusiveLock>(db);
        QVERIFY(lock->held());
    }

    frmCorvan w(app.ctx());
    w.start();
    if (message == 0) {
        QVERIFY(app.messages->shown.isEmpty());
    } else {
        QCOMPARE(app.messages->shown.size(), 1);
        const ShownMessage m = app.messages->last();
        QString expected = app.ctx().Testo(message);
        // For 820 the path stands between texts 820 and 821 only when withPath; after an empty
        // first line nothing stands there.
        if (message == 820)
            expected += (withPath ? db : QString()) + app.ctx().Testo(821);
        if (message == 20)
            expected += u" Customers"_s;
        QCOMPARE(m.text, expected);
        QCOMPARE(m.title, titled ? app.ctx().Testo(31) : QString());
        QCOMPARE(int(m.icon), icon);
        QCOMPARE(m.buttons, MsgButtons::Ok);
    }
    QVERIFY(enabled ? buttonsEnabled(w) : buttonsDisabled(w));
    // The version number is set whatever state the ledger is in, even when start stops on a
    // message.
    QCOMPARE(app.ctx().NumeroVersione(), qint16(111));
}

// The first start upgrades the older layout without a word; a second start on the upgraded file
// must not change a single byte.
void TestMainWindow::oldLayoutUpgradedOnce()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString db = app.path(u"old.mdb"_s);
    makeOldLayout(db);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, db);
    {
        frmCorvan w(app.ctx());
        w.start();
        QVERIFY(app.messages->shown.isEmpty());
    }
    // Tipo is gone and the two newer fields come last, after the three the older layout already
    // had.
    QCOMPARE(fieldNames(db, u"Customers"_s),
        (QStringList { u"Indice"_s, u"RagioneSociale"_s, u"Codice"_s, u"ClienteAttivo"_s,
            u"RiepilogoGettoni"_s }));
    {
        auto d = Database::open(db);
        Statement q = d->select(u"SELECT Codice, ClienteAttivo, RiepilogoGettoni FROM Customers"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"ROSSI"_s);
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
    }
    // The raw bytes are read before the second start so it can be shown to leave the file exactly
    // as it was.
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    frmCorvan again(app.ctx());
    again.start();
    QVERIFY(app.messages->shown.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// When the upgrade cannot be applied the ledger is reported with 820 and its path and its layout
// stays as it was, yet the buttons are enabled.
void TestMainWindow::upgradeRefusedLeavesFileAsItWas()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString db = app.path(u"odd.mdb"_s);
    makeOldLayout(db);
    {
        auto d = Database::open(db);
        // A table that already has ClienteAttivo cannot take the upgrade.
        QVERIFY(d->exec(u"ALTER TABLE Customers ADD COLUMN ClienteAttivo BOOLEAN"_s));
    }
    // Taken after ClienteAttivo was added, so the comparison below shows that the refused upgrade
    // changed nothing at all.
    const QStringList before = fieldNames(db, u"Customers"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, db);
    frmCorvan w(app.ctx());
    w.start();
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(820) + db + app.ctx().Testo(821));
    QCOMPARE(fieldNames(db, u"Customers"_s), before);
    QVERIFY(buttonsEnabled(w));
}

// With no language stored, start opens frmLingua modally before anything else; the callback
// answers it as the user would, and the choice is stored and applied at once.
void TestMainWindow::firstStartAsksLanguage()
{
    TestApp app;
    frmCorvan w(app.ctx());
    QVERIFY_MODAL(
        u"frmLingua"_s, [&] { w.start(); },
        [](QWidget *shown) {
            auto *language = qobject_cast<frmLingua *>(shown);
            QVERIFY(language);
            QCOMPARE(language->windowTitle(), u"Language setup"_s);
            // English / USA is preselected when no language has ever been stored.
            QVERIFY(language->optUSA->isChecked());
            QVERIFY(!language->Picture1->pixmap().isNull());
            language->optItaliano->click();
            language->cmdOK->click();
        });
    // "MAI" is only the default of the read, so getting "0" shows the choice was written.
    QCOMPARE(app.ctx().settings().read(u"LinguaCorrente"_s, u"MAI"_s), u"0"_s);
    QCOMPARE(app.ctx().LinguaCorrente(), qint16(0));
    QCOMPARE(w.cmdClienti->text(), u"Clienti"_s);
}

// Changing the language from the File menu rewrites the main window's captions and Qt's own
// translations at once and stores 1000, and the language window then goes away by itself.
void TestMainWindow::languageWindowChangesCaptions()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    QCOMPARE(w.cmdTelefonata->text(), u"Ricezione Telefonata"_s);
    // Qt's own buttons follow the program's language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Annulla"_s);
    QVERIFY(triggerAction(w, "mnuLingua"));
    auto *language = WindowRegistry::of(app.ctx()).find<frmLingua>(u"frmLingua"_s);
    QVERIFY(language);
    QVERIFY(language->optItaliano->isChecked());
    QCOMPARE(language->windowTitle(), u"Scelta lingua"_s);
    language->optInglese->click();
    language->cmdOK->click();
    QCOMPARE(app.ctx().settings().read(u"LinguaCorrente"_s, u"MAI"_s), u"1000"_s);
    QCOMPARE(w.cmdTelefonata->text(), u"Answer a call"_s);
    QCOMPARE(visibleCaption(w.mnuStampe->title()), u"Reports"_s);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    // The language window goes after OK without a further call, so the registry is polled until it
    // no longer holds it.
    QTRY_VERIFY(!WindowRegistry::of(app.ctx()).find(u"frmLingua"_s));
    // English chosen either way: the next opening selects "English / USA".
    QVERIFY(triggerAction(w, "mnuLingua"));
    language = WindowRegistry::of(app.ctx()).find<frmLingua>(u"frmLingua"_s);
    // Both English choices store 1000, and 1000 is shown as the USA option whichever of them was
    // clicked.
    QVERIFY(language->optUSA->isChecked());
    // Closing by the frame changes and stores nothing.
    language->optItaliano->click();
    language->close();
    QCOMPARE(app.ctx().settings().read(u"LinguaCorrente"_s, u"MAI"_s), u"1000"_s);
    QCOMPARE(app.ctx().LinguaCorrente(), qint16(1000));
}

void TestMainWindow::captionsInBothLanguages()
{
    // One pair per stored language: the value written to LinguaCorrente and the captions expected,
    // in the order got lists them.
    for (const auto &[language, texts] :
        { std::pair { u"0"_s,
              QStringList { u"Corvan"_s, u"GESTIONE HOT LINE"_s, u"Clienti"_s, u"Archivio"_s,
                  u"Ricezione Telefonata"_s, u"File"_s, u"Stampe"_s, u"Statistiche"_s,
                  u"Informazioni su"_s, u"?"_s } },
            std::pair { u"1000"_s,
                QStringList { u"Corvan"_s, u"HOT-LINE"_s, u"Customers"_s, u"Archive"_s,
                    u"Answer a call"_s, u"File"_s, u"Reports"_s, u"Statistics"_s, u"About"_s,
                    u"?"_s } } }) {
        TestApp app;
        app.ctx().settings().write(u"LinguaCorrente"_s, language);
        frmCorvan w(app.ctx());
        w.start();
        // (as they read: the marks of the menus' access keys do not show)
        const QStringList got { w.windowTitle(), w.Label1->text(), w.cmdClienti->text(),
            w.cmdArchivio->text(), w.cmdTelefonata->text(), visibleCaption(w.mnuFile->title()),
            visibleCaption(w.mnuStampe->title()), visibleCaption(w.mnuStatistiche->title()),
            visibleCaption(w.mnuInfo->text()), visibleCaption(w.mnuManuale->text()) };
        QCOMPARE(got, texts);
    }
}

void TestMainWindow::menuOrder()
{
    // The menu bar's top items and the File and statistics menus must keep this order; separators
    // are written as "-" so their places are checked too.
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    QStringList top;
    for (QAction *a : w.menuBar()->actions())
        top << visibleCaption(a->text());
    QCOMPARE(top,
        (QStringList { u"File"_s, u"Stampe"_s, u"Statistiche"_s, u"Informazioni su"_s, u"?"_s }));
    QStringList file;
    for (QAction *a : w.mnuFile->actions())
        file << (a->isSeparator() ? u"-"_s : visibleCaption(a->text()));
    QCOMPARE(file,
        (QStringList { u"Creazione nuovi archivi"_s, u"Collegamento ad archivi esistenti"_s,
            u"Conversione di un archivio Access"_s, u"Collegamento ad un archivio su server..."_s,
            u"Trasferimento dell'archivio su un server..."_s, u"Esportazione archivi"_s,
            u"Language setup"_s, u"-"_s, u"Livelli di avviso del saldo..."_s,
            u"Copia di sicurezza dell'archivio..."_s, u"Verifica dell'archivio"_s,
            u"Collegamento al telefono..."_s, u"-"_s, u"Fine"_s }));
    QStringList stats;
    for (QAction *a : w.mnuStatistiche->actions())
        stats << visibleCaption(a->text());
    QCOMPARE(stats, (QStringList { u"Statistica acquisti"_s, u"Statstica uso gettoni"_s }));
}

void TestMainWindow::fileMenuItemsAskTheirOwnQuestion_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("title");
    QTest::newRow("create") << "Creazione nuovi archivi" << 7;
    QTest::newRow("select") << "Collegamento ad archivi esistenti" << 18;
}

// The menu items themselves, as the user chooses them (not their handlers).
void TestMainWindow::fileMenuItemsAskTheirOwnQuestion()
{
    QFETCH(QString, item);
    QFETCH(int, title);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    app.messages->clear();
    QAction *chosen = nullptr;
    // If two items had the same caption the later one would be chosen.
    for (QAction *a : w.mnuFile->actions())
        if (visibleCaption(a->text()) == item)
            chosen = a;
    QVERIFY(chosen);
    app.files->names.enqueue(QString()); // the user cancels the file dialog
    chosen->trigger();
    QCOMPARE(app.files->calls.size(), 1);
    QCOMPARE(app.files->calls.first().title, app.ctx().Testo(title));
    QVERIFY(app.messages->shown.isEmpty());
}

// kind says which file the user picks; message is the one shown after it (0 none), and -1 means
// the dialog was cancelled.
void TestMainWindow::selectDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("message");
    QTest::newRow("current layout") << "good" << 0;
    QTest::newRow("older layout") << "old" << 0;
    QTest::newRow("not a database") << "text" << 820;
    QTest::newRow("no Customers") << "no-customers" << 822;
    QTest::newRow("Customers lacks a field") << "no-name" << 822;
    QTest::newRow("cancelled") << "cancel" << -1;
}

// Starts without database.ini, then picks a file through File > "Collegamento ad archivi
// esistenti" and checks what becomes current, what is written and what is shown.
void TestMainWindow::selectDatabase()
{
    QFETCH(QString, kind);
    QFETCH(int, message);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start(); // no database.ini: buttons disabled
    app.messages->clear();
    QVERIFY(buttonsDisabled(w));

    const QString db = app.path(u"chosen.mdb"_s);
    if (kind == "good"_L1)
        QVERIFY(Schema::createDatabaseFile(db));
    else if (kind == "old"_L1)
        makeOldLayout(db);
    else if (kind == "text"_L1)
        writeFile(db, "plain text");
    else if (kind == "no-customers"_L1)
        Database::createFile(db)->exec(u"CREATE TABLE Other (x)"_s);
    else if (kind == "no-name"_L1) {
        QVERIFY(Schema::createDatabaseFile(db));
        QVERIFY(Database::open(db)->exec(
            u"ALTER TABLE Customers RENAME COLUMN RagioneSociale TO Nome"_s));
    }
    // Queued for the one open dialog the selection asks for; an empty name is how the fixture
    // cancels that dialog.
    app.files->names.enqueue(kind == "cancel"_L1 ? QString() : db);

    QVERIFY(triggerAction(w, "mnuSeleziona"));
    QCOMPARE(app.files->calls.size(), 1);
    QCOMPARE(app.files->calls.first().title, u"Selezione di un database esistente"_s);
    QCOMPARE(app.files->calls.first().filter, u"Database tipo Access  *.mdb |*.mdb"_s);
    // A cancelled selection shows nothing, keeps the buttons disabled and writes no database.ini.
    if (message < 0) {
        QVERIFY(app.messages->shown.isEmpty());
        QVERIFY(buttonsDisabled(w));
        QVERIFY(!QFile::exists(app.path(u"database.ini"_s)));
        return;
    }
    // The choice stands whatever the file turns out to be.
    QCOMPARE(app.ctx().NomeDatabase(), db);
    // A file whose tables lack the program's fields is not worked on.
    QVERIFY(kind == "no-name"_L1 ? buttonsDisabled(w) : buttonsEnabled(w));
    QFile ini(app.path(u"database.ini"_s));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // database.ini holds the path and a CR LF line end, in the local 8-bit encoding.
    QCOMPARE(ini.readAll(), (db + u"\r\n"_s).toLocal8Bit());
    checkOpenMessage(app, message, db);
    // Selecting an older file upgrades it on the spot, as a start does; selecting it again finds
    // the five fields already there and says nothing.
    if (kind == "old"_L1) {
        QCOMPARE(fieldNames(db, u"Customers"_s),
            (QStringList { u"Indice"_s, u"RagioneSociale"_s, u"Codice"_s, u"ClienteAttivo"_s,
                u"RiepilogoGettoni"_s }));
        app.files->names.enqueue(db);
        QVERIFY(triggerAction(w, "mnuSeleziona")); // a second selection changes nothing
        QVERIFY(app.messages->shown.isEmpty());
        QCOMPARE(fieldNames(db, u"Customers"_s).size(), 5);
    }
}

// answer is the reply to the conversion offer; saved says which name the save dialog gives back.
void TestMainWindow::selectingAJetLedgerOffersItsConversion_data()
{
    QTest::addColumn<int>("answer"); // MsgAnswer to the offer
    QTest::addColumn<QString>("saved"); // "default", "other" or "" (save dialog cancelled)
    QTest::newRow("declined") << int(MsgAnswer::No) << QString();
    QTest::newRow("accepted, default name") << int(MsgAnswer::Yes) << "default";
    QTest::newRow("accepted, name chosen") << int(MsgAnswer::Yes) << "other";
    QTest::newRow("accepted, save dialog cancelled") << int(MsgAnswer::Yes) << QString();
}

// Selecting a Jet ledger does not make it current: it offers a conversion and, once accepted and
// saved, makes the new file current.
void TestMainWindow::selectingAJetLedgerOffersItsConversion()
{
    QFETCH(int, answer);
    QFETCH(QString, saved);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start(); // no database.ini: buttons disabled
    app.messages->clear();
    const QString jet = jetCopy(app, u"ledger-jet4.mdb"_s);
    const QByteArray before = checksum(jet);
    // The default name is the source's base name followed by " (convertito)", the program being in
    // Italian.
    const QString defaultName = app.path(u"ledger-jet4 (convertito).mdb"_s);
    const QString target = saved == "other"_L1 ? app.path(u"nuovo"_s) : defaultName;
    // Queued in the order they are asked for: the file to select, the reply to the offer, then the
    // name from the save dialog.
    app.files->names.enqueue(jet);
    app.messages->answers.enqueue(MsgAnswer(answer));
    app.files->names.enqueue(saved.isEmpty() ? QString() : target);

    QVERIFY(triggerAction(w, "mnuSeleziona"));
    const ShownMessage offer = app.messages->shown.value(0);
    QCOMPARE(offer.text, app.ctx().Testo(500).arg(jet));
    QCOMPARE(offer.buttons, MsgButtons::YesNo);
    QCOMPARE(offer.icon, MsgIcon::Question);
    // Whatever the answer, the Jet file itself is never written.
    QCOMPARE(checksum(jet), before);
    if (answer == int(MsgAnswer::No) || saved.isEmpty()) {
        // Nothing changes.
        QCOMPARE(app.files->calls.size(), answer == int(MsgAnswer::No) ? 1 : 2);
        QCOMPARE(app.messages->shown.size(), 1);
        QVERIFY(app.ctx().NomeDatabase().isEmpty());
        QVERIFY(!QFile::exists(app.path(u"database.ini"_s)));
        QVERIFY(buttonsDisabled(w));
        QVERIFY(!QFile::exists(defaultName));
        return;
    }
    QCOMPARE(app.files->calls.size(), 2);
    QVERIFY(app.files->calls.at(1).save);
    QCOMPARE(app.files->calls.at(1).title, app.ctx().Testo(503));
    // The save dialog proposes the default name beside the source.
    QCOMPARE(app.files->calls.at(1).initialPath, defaultName);
    // The new ledger is the current database, as after any selection.
    const QString made = saved == "other"_L1 ? target + u".mdb"_s : defaultName;
    QCOMPARE(app.ctx().NomeDatabase(), made);
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (made + u"\r\n"_s).toLocal8Bit());
    QVERIFY(buttonsEnabled(w));
    QCOMPARE(app.messages->shown.size(), 2);
    // The report names the new file and the fixture's counts, whose 600 matches the History rows
    // counted next.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(506).arg(made, u"40"_s, u"600"_s));
    QCOMPARE(rowsIn(made, u"History"_s), qint64(600));
    // One progress run, titled with Testo(505), and every progress window and busy mark closed by
    // the end.
    QCOMPARE(app.progress->starts, QList<QString> { app.ctx().Testo(505) });
    QCOMPARE(app.progress->open, 0);
    QCOMPARE(app.busy->depth, 0);
}

// The default name follows the language, " (convertito)" in Italian and " (converted)" in English;
// an empty made means the offer is declined.
void TestMainWindow::startUpMeetsAJetLedger_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("made");
    QTest::newRow("Italian, accepted")
        << "0" << int(MsgAnswer::Yes) << "ledger-older-jet4 (convertito).mdb";
    QTest::newRow("English, accepted")
        << "1000" << int(MsgAnswer::Yes) << "ledger-older-jet4 (converted).mdb";
    QTest::newRow("declined") << "0" << int(MsgAnswer::No) << QString();
}

// When database.ini names a Jet ledger, start makes the same offer; declined, that ledger stays
// named but is not worked on.
void TestMainWindow::startUpMeetsAJetLedger()
{
    QFETCH(QString, language);
    QFETCH(int, answer);
    QFETCH(QString, made);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, language);
    const QString jet = jetCopy(app, u"ledger-older-jet4.mdb"_s);
    const QByteArray before = checksum(jet);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, jet);
    app.messages->answers.enqueue(MsgAnswer(answer));
    // Queued even when declined; then no save dialog is asked for and the name is never used.
    app.files->names.enqueue(app.path(made));

    frmCorvan w(app.ctx());
    w.start();
    QCOMPARE(app.messages->shown.value(0).text, app.ctx().Testo(500).arg(jet));
    QCOMPARE(checksum(jet), before);
    // Declined: the Jet ledger stays current and in database.ini, with the buttons disabled.
    if (made.isEmpty()) {
        QCOMPARE(app.messages->shown.size(), 1);
        QCOMPARE(app.ctx().NomeDatabase(), jet);
        QCOMPARE(readFile(app.path(u"database.ini"_s)), (jet + u"\r\n"_s).toLocal8Bit());
        QVERIFY(buttonsDisabled(w));
        QCOMPARE(app.files->calls.size(), 0);
        return;
    }
    QCOMPARE(app.files->calls.value(0).initialPath, app.path(made));
    QCOMPARE(app.ctx().NomeDatabase(), app.path(made));
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (app.path(made) + u"\r\n"_s).toLocal8Bit());
    QVERIFY(buttonsEnabled(w));
    QCOMPARE(fieldNames(app.path(made), u"Customers"_s),
        (QStringList { u"Indice"_s, u"RagioneSociale"_s, u"Codice"_s, u"ClienteAttivo"_s,
            u"RiepilogoGettoni"_s }));
    // The offer first and, after the conversion, a report shown with the Information icon.
    QCOMPARE(app.messages->shown.size(), 2);
    QCOMPARE(app.messages->last().icon, MsgIcon::Information);
}

// A ledger named on the command line (a file opened from the file manager)
// is chosen as File > "Collegamento ad archivi esistenti" chooses one: it
// becomes current and is remembered in database.ini instead of the one
// database.ini named, with the selection's own messages.
void TestMainWindow::startsOnTheLedgerGiven_data()
{
    // Of these rows only the file whose Customers lacks a field leaves the buttons disabled; a
    // missing or unusable file is still made current, and said.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("message"); // Testo number of the message, 0 none
    QTest::addColumn<bool>("enabled");
    QTest::newRow("current layout") << "good" << 0 << true;
    QTest::newRow("older layout, upgraded") << "old" << 0 << true;
    QTest::newRow("missing file") << "missing" << 820 << true;
    QTest::newRow("not a database") << "text" << 820 << true;
    QTest::newRow("no Customers") << "no-customers" << 822 << true;
    QTest::newRow("Customers lacks a field") << "no-name" << 822 << false;
}

// database.ini names a good "usual" ledger; the one given to start must replace it in every row.
void TestMainWindow::startsOnTheLedgerGiven()
{
    QFETCH(QString, kind);
    QFETCH(int, message);
    QFETCH(bool, enabled);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString usual = app.path(u"usual.mdb"_s);
    QVERIFY(Schema::createDatabaseFile(usual));
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, usual);
    const QString given = app.path(u"hot line.mdb"_s);
    if (kind == "good"_L1)
        QVERIFY(Schema::createDatabaseFile(given));
    else if (kind == "old"_L1)
        makeOldLayout(given);
    else if (kind == "text"_L1)
        writeFile(given, "plain text");
    else if (kind == "no-customers"_L1)
        Database::createFile(given)->exec(u"CREATE TABLE Other (x)"_s);
    else if (kind == "no-name"_L1) {
        QVERIFY(Schema::createDatabaseFile(given));
        QVERIFY(Database::open(given)->exec(
            u"ALTER TABLE Customers RENAME COLUMN RagioneSociale TO Nome"_s));
    }

    frmCorvan w(app.ctx());
    w.start(given);
    QCOMPARE(app.ctx().NomeDatabase(), given);
    // The title carries the file's name alone, without its folder.
    QCOMPARE(w.windowTitle(), u"Corvan - hot line.mdb"_s);
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (given + u"\r\n"_s).toLocal8Bit());
    QVERIFY(enabled ? buttonsEnabled(w) : buttonsDisabled(w));
    // No file dialog: the argument takes the dialog's place.
    QVERIFY(app.files->calls.isEmpty());
    checkOpenMessage(app, message, given);
    if (kind == "old"_L1)
        QCOMPARE(fieldNames(given, u"Customers"_s),
            (QStringList { u"Indice"_s, u"RagioneSociale"_s, u"Codice"_s, u"ClienteAttivo"_s,
                u"RiepilogoGettoni"_s }));
    if (kind == "missing"_L1)
        QVERIFY(!QFile::exists(given)); // looked at, not made
}

// A Jet (Access) file opened from the file manager is offered for conversion
// as a selected one is; declined, the start goes on as if none was given.
void TestMainWindow::startsOnAGivenJetLedger_data()
{
    QTest::addColumn<int>("answer"); // MsgAnswer to the offer
    QTest::newRow("declined") << int(MsgAnswer::No);
    QTest::newRow("accepted") << int(MsgAnswer::Yes);
}

// database.ini names a good usual ledger, so the buttons end enabled whether the offer is taken or
// not.
void TestMainWindow::startsOnAGivenJetLedger()
{
    QFETCH(int, answer);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString usual = app.path(u"usual.mdb"_s);
    QVERIFY(Schema::createDatabaseFile(usual));
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, usual);
    const QString jet = jetCopy(app, u"ledger-jet4.mdb"_s);
    const QByteArray before = checksum(jet);
    const QString made = app.path(u"ledger-jet4 (convertito).mdb"_s);
    app.messages->answers.enqueue(MsgAnswer(answer));
    // The name the save dialog gives back when the offer is taken.
    app.files->names.enqueue(made);

    frmCorvan w(app.ctx());
    w.start(jet);
    const ShownMessage offer = app.messages->shown.value(0);
    QCOMPARE(offer.text, app.ctx().Testo(500).arg(jet));
    QCOMPARE(offer.buttons, MsgButtons::YesNo);
    QCOMPARE(offer.icon, MsgIcon::Question);
    QCOMPARE(checksum(jet), before);
    QVERIFY(buttonsEnabled(w));
    if (answer == int(MsgAnswer::No)) {
        // Nothing was converted, nothing asked further; the usual ledger opens.
        QCOMPARE(app.messages->shown.size(), 1);
        QVERIFY(app.files->calls.isEmpty());
        QVERIFY(!QFile::exists(made));
        QCOMPARE(app.ctx().NomeDatabase(), usual);
        QCOMPARE(readFile(app.path(u"database.ini"_s)), (usual + u"\r\n"_s).toLocal8Bit());
        QCOMPARE(w.windowTitle(), u"Corvan - usual.mdb"_s);
        return;
    }
    // One dialog only, the save one, proposing the default name; the argument took the open
    // dialog's place.
    QCOMPARE(app.files->calls.size(), 1);
    QCOMPARE(app.files->calls.first().initialPath, made);
    QCOMPARE(app.messages->shown.size(), 2);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(506).arg(made, u"40"_s, u"600"_s));
    QCOMPARE(rowsIn(made, u"History"_s), qint64(600));
    QCOMPARE(app.ctx().NomeDatabase(), made);
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (made + u"\r\n"_s).toLocal8Bit());
    QCOMPARE(w.windowTitle(), u"Corvan - ledger-jet4 (convertito).mdb"_s);
}

// A server ledger's address given is used as the connection window's is: a
// password it carries is kept for the run, never written; one that cannot be
// reached is said, and the start goes on with database.ini's ledger.
void TestMainWindow::startsOnAGivenServerLedger_data()
{
    QTest::addColumn<QString>("given"); // "ledger", "with password" or "unreachable"
    QTest::newRow("a server ledger") << "ledger";
    QTest::newRow("with its password") << "with password";
    QTest::newRow("unreachable") << "unreachable";
}

// database.ini names a usual file ledger; start is given the server ledger's address, the same
// with a password, or one no server answers.
void TestMainWindow::startsOnAGivenServerLedger()
{
    QFETCH(QString, given);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString uri = app.createServerLedger();
    const QString usual = app.path(u"usual.mdb"_s);
    QVERIFY(Schema::createDatabaseFile(usual));
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, usual);
    // Cleared so that the current name afterwards can only come from start.
    app.ctx().setNomeDatabase(QString());
    // Port 1 on the local machine, where no server is expected to answer.
    const QString unreachable = u"postgresql://desk@127.0.0.1:1/hotline"_s;
    const QString argument = given == "ledger"_L1 ? uri
        : given == "with password"_L1             ? uri + u"&password=s3cret"_s
                                                  : unreachable;

    frmCorvan w(app.ctx());
    w.start(argument);
    if (given == "unreachable"_L1) {
        QCOMPARE(app.messages->shown.size(), 1);
        QVERIFY2(app.messages->last().text.startsWith(
                     app.ctx().Testo(493).arg(u"hotline@127.0.0.1:1"_s) + u"\r\r"_s),
            qPrintable(app.messages->last().text));
        QCOMPARE(app.ctx().NomeDatabase(), usual);
        QCOMPARE(readFile(app.path(u"database.ini"_s)), (usual + u"\r\n"_s).toLocal8Bit());
        QVERIFY(buttonsEnabled(w));
        return;
    }
    QVERIFY(app.messages->shown.isEmpty());
    QCOMPARE(app.ctx().NomeDatabase(), uri);
    // database.ini holds the address without the password: for the row that carries one it must
    // still equal the bare uri.
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (uri + u"\r\n"_s).toLocal8Bit());
    // The title's ledger name is the short form LedgerName::shortShown gives for the address.
    QCOMPARE(w.windowTitle(), u"Corvan - "_s + LedgerName::shortShown(uri));
    QVERIFY(buttonsEnabled(w));
}

// kind picks the file converted and how it goes wrong; message is the Testo number expected, 0 for
// none.
void TestMainWindow::convertMenuItem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("message"); // the message shown; 506 when converted
    QTest::newRow("a Jet ledger") << "good" << 506;
    QTest::newRow("a ledger of ours") << "ours" << 511;
    QTest::newRow("damaged while read") << "zeros" << 507;
    QTest::newRow("with a password") << "password" << 508;
    QTest::newRow("no ledger in it") << "not-ledger" << 509;
    QTest::newRow("cancelled during the conversion") << "cancel" << 0;
    QTest::newRow("onto the Jet file itself") << "itself" << 513;
    QTest::newRow("onto another file, not replaced") << "existing" << 801;
}

// File > convert runs on demand over a started, working ledger; only a finished conversion
// replaces the current one, and no row may write the source or leave a file behind.
void TestMainWindow::convertMenuItem()
{
    QFETCH(QString, kind);
    QFETCH(int, message);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString current = app.createDatabase(u"current.mdb"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, current);
    frmCorvan w(app.ctx());
    w.start();
    QVERIFY(app.messages->shown.isEmpty());

    QString file;
    // "ours" is the program's own current ledger and "not-ledger" a Jet file of another kind;
    // zeros and password spoil a copy of the Jet ledger, every other kind uses it whole.
    if (kind == "ours"_L1)
        file = current;
    else if (kind == "not-ledger"_L1)
        file = jetCopy(app, u"not-a-ledger-jet4.mdb"_s);
    else
        file = jetCopy(app, u"ledger-jet4.mdb"_s,
            kind == "zeros"_L1 || kind == "password"_L1 ? kind : QString());
    const QByteArray before = checksum(file);
    // For "itself" the save name is the source, refused with 513.
    const QString target = kind == "itself"_L1 ? file : app.path(u"convertito.mdb"_s);
    // An existing target with known contents, and No to replacing it; the conversion then stops
    // with 801.
    if (kind == "existing"_L1) {
        writeFile(target, "older");
        app.messages->answers.enqueue(MsgAnswer::No);
    }
    app.files->names.enqueue(file);
    app.files->names.enqueue(target);
    // The fixture's progress cancels at the first step, after which nothing is shown.
    if (kind == "cancel"_L1)
        app.progress->cancelAtStep = 1;

    QVERIFY(triggerAction(w, "mnuConvertJet"));
    // The open dialog's title and filter are the same for every kind.
    QCOMPARE(app.files->calls.value(0).title, app.ctx().Testo(502));
    QCOMPARE(app.files->calls.value(0).filter, app.ctx().Testo(19));
    QCOMPARE(checksum(file), before);
    QCOMPARE(app.busy->depth, 0);
    QCOMPARE(app.progress->open, 0);
    if (message == 0) {
        QVERIFY(app.messages->shown.isEmpty());
    } else {
        // Asked for on demand: no offer first, one message.
        QCOMPARE(app.messages->shown.size(), 1);
        const QString text = app.messages->last().text;
        // 801 is built from text 800, a space, the target, a space and text 801; the other
        // refusals begin with their text filled in with the source's path.
        if (message == 513)
            QCOMPARE(text, app.ctx().Testo(513));
        else if (message == 801)
            QCOMPARE(text, app.ctx().Testo(800) + u' ' + target + u' ' + app.ctx().Testo(801));
        else if (message == 506)
            QCOMPARE(text, app.ctx().Testo(506).arg(target, u"40"_s, u"600"_s));
        else
            QVERIFY2(text.startsWith(app.ctx().Testo(message).arg(file)), qPrintable(text));
    }
    // A finished conversion becomes current and is written to database.ini.
    if (message == 506) {
        QCOMPARE(app.ctx().NomeDatabase(), target);
        QCOMPARE(readFile(app.path(u"database.ini"_s)), (target + u"\r\n"_s).toLocal8Bit());
        return;
    }
    // Every other row keeps the current ledger and database.ini as they were, and leaves the
    // target untouched or never made.
    QCOMPARE(app.ctx().NomeDatabase(), current);
    QCOMPARE(readFile(app.path(u"database.ini"_s)), (current + u"\r\n"_s).toLocal8Bit());
    if (kind == "existing"_L1)
        QCOMPARE(readFile(target), QByteArray("older"));
    else if (kind != "itself"_L1)
        QVERIFY(!QFile::exists(target));
    // No temporary file left beside it either.
    QCOMPARE(
        QDir(app.dir()).entryList({ u".*.part*"_s }, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(buttonsEnabled(w));
}

void TestMainWindow::refusedRowsAreListedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<bool>("leaveOut");
    QTest::newRow("converted without them") << true;
    QTest::newRow("cancelled") << false;
}

// A Jet ledger with one movement whose customer code matches no customer: the refused rows are
// listed in a modal window before the target exists, and leaveOut chooses between converting
// without them and cancelling.
void TestMainWindow::refusedRowsAreListedBeforeAnythingIsWritten()
{
    QFETCH(bool, leaveOut);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    app.messages->clear();
    const QString jet = jetCopy(app, u"ledger-jet4.mdb"_s, u"missing customer"_s);
    const QString target = app.path(u"ledger-jet4 (convertito).mdb"_s);
    const QString list = app.path(u"rifiutate.txt"_s);
    const QString nowhere = app.path(u"missing/rifiutate.txt"_s);
    app.files->names.enqueue(jet);
    app.files->names.enqueue(target);
    // The third name, in a folder that does not exist, is for the first save of the list, the
    // fourth for the second.
    app.files->names.enqueue(nowhere);
    app.files->names.enqueue(list);

    QVERIFY_MODAL(
        u"RefusedRowsWindow"_s, [&] { triggerAction(w, "mnuSeleziona"); },
        [&](QWidget *shown) {
            auto *window = qobject_cast<RefusedRowsWindow *>(shown);
            QVERIFY(window);
            // Nothing is written while the person decides.
            QVERIFY(!QFile::exists(target));
            QCOMPARE(window->windowTitle(), app.ctx().Testo(514));
            // Text 515 filled in with the count, here one refused row.
            QCOMPARE(window->lblRows->text(), app.ctx().Testo(515).arg(1));
            QCOMPARE(window->lstRows->model()->rowCount(), 1);
            const QString line = window->lstRows->model()->index(0, 0).data().toString();
            // Each line names the table, the row's Indice, the code and the reason, Testo(525).
            QVERIFY2(line.startsWith(u"History, Indice "_s)
                    && line.endsWith(u", Z0020: "_s + app.ctx().Testo(525)),
                qPrintable(line));
            // A folder that does not exist: said, and the window stays.
            window->cmdSave->click();
            QCOMPARE(app.messages->last().text.section(u"\r"_s, 0, 0),
                app.ctx().Testo(520).arg(nowhere));
            QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
            QVERIFY(window->isVisible());
            window->cmdSave->click();
            QCOMPARE(app.files->calls.last().title, app.ctx().Testo(518));
            // The saved list is a header, Testo(528) with the source path, then each line, each
            // ended by CR LF, in UTF-8.
            QCOMPARE(readFile(list),
                (app.ctx().Testo(528).arg(jet) + u"\r\n"_s + line + u"\r\n"_s).toUtf8());
            (leaveOut ? window->cmdConvert : window->cmdCancel)->click();
        });
    // Cancelled: no target, no current ledger, buttons disabled.
    if (!leaveOut) {
        QVERIFY(!QFile::exists(target));
        QVERIFY(app.ctx().NomeDatabase().isEmpty());
        QVERIFY(buttonsDisabled(w));
        QCOMPARE(app.messages->shown.size(), 2); // the offer, the list not saved
        return;
    }
    QCOMPARE(app.ctx().NomeDatabase(), target);
    QVERIFY(buttonsEnabled(w));
    // One row fewer than the 600 a whole conversion gives: the refused movement is left out.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(506).arg(target, u"40"_s, u"599"_s));
    QCOMPARE(rowsIn(target, u"History"_s), qint64(599));
}

// database says what the server database holds; answers are the replies queued for the questions
// the window asks.
void TestMainWindow::connectServerLedger_data()
{
    QTest::addColumn<QString>("database"); // "empty", "ledger", "foreign", "missing"
    QTest::addColumn<QList<int>>("answers"); // Yes = 1, No = 0, for the questions asked
    QTest::addColumn<int>("message"); // Testo number of the last message, 0 none
    QTest::addColumn<bool>("becomesCurrent");
    QTest::newRow("a ledger") << "ledger" << QList<int> {} << 0 << true;
    // An empty database is offered to be made a ledger; declined, it gives message 492.
    QTest::newRow("empty, made a ledger") << "empty" << QList<int> { 1 } << 0 << true;
    QTest::newRow("empty, declined") << "empty" << QList<int> { 0 } << 492 << false;
    QTest::newRow("other tables") << "foreign" << QList<int> {} << 822 << false;
    QTest::newRow("no such database") << "missing" << QList<int> {} << 493 << false;
}

// File > connect to a server ledger, through the real window: the address is
// typed, the connection checked, and only a usable ledger becomes current,
// with database.ini naming it without its password.
void TestMainWindow::connectServerLedger()
{
    QFETCH(QString, database);
    QFETCH(QList<int>, answers);
    QFETCH(int, message);
    QFETCH(bool, becomesCurrent);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString ledger = app.createServerLedger();
    const QString dbName = ledger.section(u'/', 3).section(u'?', 0, 0);
    {
        // The ledger is reshaped on the server before the window is used: "empty" loses both
        // tables, "foreign" also gains one the program does not know.
        auto db = app.open();
        if (database == "empty"_L1 || database == "foreign"_L1) {
            QVERIFY(db->exec(u"DROP TABLE History"_s));
            QVERIFY(db->exec(u"DROP TABLE Customers"_s));
        }
        if (database == "foreign"_L1)
            QVERIFY(db->exec(u"CREATE TABLE something_else (x integer)"_s));
    }
    // The fixture's address, parsed so its host, port and user can be typed into the window.
    const LedgerName::ServerAddress admin = LedgerName::ServerAddress::fromUri(ledger);
    QVERIFY(!admin.host.isEmpty());
    app.ctx().setNomeDatabase(QString());
    frmCorvan w(app.ctx());
    w.start(); // no database.ini
    app.messages->clear();
    for (int a : answers)
        app.messages->answers.enqueue(a ? MsgAnswer::Yes : MsgAnswer::No);

    QVERIFY_MODAL(
        u"ServerLedgerWindow"_s, [&] { QVERIFY(triggerAction(w, "mnuServerLedger")); },
        [&](QWidget *shown) {
            QCOMPARE(shown->windowTitle(), u"Collegamento ad un archivio su server"_s);
            auto box = [&](const char *name) {
                return shown->findChild<QLineEdit *>(QString::fromLatin1(name));
            };
            auto *connect = shown->findChild<QPushButton *>(u"cmdConnect"_s);
            QVERIFY(box("txtHost") && box("txtPassword") && connect);
            // With the database box empty, Connect is disabled.
            box("txtDatabase")->clear();
            QVERIFY(!connect->isEnabled()); // a database must be named
            box("txtHost")->setText(admin.host);
            box("txtPort")->setText(QString::number(admin.port));
            // Typed key by key, so the window reacts as it does to the user's typing.
            QTest::keyClicks(
                box("txtDatabase"), database == "missing"_L1 ? u"corvan_none"_s : dbName);
            box("txtUser")->setText(admin.user);
            QTest::keyClicks(box("txtPassword"), u"secret-word"_s);
            QCOMPARE(box("txtPassword")->echoMode(), QLineEdit::Password);
            connect->click();
        });
    // Only the part of the expected text before its "%1" is compared, since what follows depends
    // on the server's answer.
    if (message)
        QVERIFY2(
            app.messages->last().text.startsWith(app.ctx().Testo(message).section(u"%1"_s, 0, 0)),
            qPrintable(app.messages->last().text));
    else
        QVERIFY2(
            app.messages->shown.size() == answers.size(), qPrintable(app.messages->last().text));
    QString ini;
    ConfigFile::readFirstLine(app.dir(), u"database.ini"_s, &ini);
    // The typed password never reaches database.ini, whatever the outcome.
    QVERIFY(!ini.contains(u"secret-word"_s));
    if (becomesCurrent) {
        QCOMPARE(LedgerName::ServerAddress::fromUri(ini).database, dbName);
        QCOMPARE(app.ctx().NomeDatabase(), ini);
        QVERIFY(!buttonsDisabled(w));
        // The address written is enough on its own to open the ledger again.
        QCOMPARE(DatabaseCheck::run(ini).result, DatabaseCheck::Result::Ready);
        // The About box names the ledger by database and server.
        QVERIFY(frmInformazioniSu::composeText(app.ctx()).contains(dbName + u"@"_s));
    } else {
        // Nothing usable: database.ini holds no line, nothing becomes current, the buttons stay
        // disabled.
        QVERIFY(ini.isEmpty());
        QVERIFY(app.ctx().NomeDatabase().isEmpty());
        QVERIFY(buttonsDisabled(w));
    }
}

void TestMainWindow::badServerAddressIsRefused_data()
{
    // What is typed in one box (the others hold a good address); the message.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message");
    QTest::newRow("parameters in the host") << "txtHost"
                                            << "127.0.0.1 dbname=postgres" << 574;
    QTest::newRow("quotes in the host") << "txtHost"
                                        << "'localhost'" << 574;
    QTest::newRow("two hosts") << "txtHost"
                               << "alpha,beta" << 574;
    QTest::newRow("no host") << "txtHost"
                             << "" << 574;
    QTest::newRow("a control character in the database") << "txtDatabase"
                                                         << "cor\x01van" << 576;
    // Sixty-four characters are already too many for a database name.
    QTest::newRow("a database name too long") << "txtDatabase" << QString(64, u'd') << 576;
    QTest::newRow("a control character in the user") << "txtUser"
                                                     << "desk\x7f" << 577;
}

// A host the address could not carry as typed would be dropped or read as
// options, and the program would reach a server nobody named: refused in
// the window, which stays open with the typed values.
void TestMainWindow::badServerAddressIsRefused()
{
    // The other boxes are filled with a good address first, then the bad value goes into its one
    // box last.
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, message);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start(); // no database.ini
    app.messages->clear();
    QVERIFY_MODAL(
        u"ServerLedgerWindow"_s, [&] { QVERIFY(triggerAction(w, "mnuServerLedger")); },
        [&](QWidget *shown) {
            auto field = [&](const QString &name) { return shown->findChild<QLineEdit *>(name); };
            field(u"txtHost"_s)->setText(u"localhost"_s);
            field(u"txtPort"_s)->setText(u"5432"_s);
            field(u"txtDatabase"_s)->setText(u"corvan"_s);
            field(u"txtUser"_s)->setText(u"desk"_s);
            field(box)->setText(typed);
            auto *connect = shown->findChild<QPushButton *>(u"cmdConnect"_s);
            // Some values leave Connect disabled, an empty host for one, so Return in the database
            // box asks for the connection instead.
            if (connect->isEnabled())
                connect->click();
            else
                QTest::keyClick(field(u"txtDatabase"_s), Qt::Key_Return);
            QCOMPARE(app.messages->shown.size(), 1);
            QCOMPARE(app.messages->last().text, app.ctx().Testo(message));
            QVERIFY(shown->isVisible());
            QCOMPARE(field(box)->text(), typed);
            // The box holding the refused value takes the focus, so the user can correct it there.
            QVERIFY(field(box)->hasFocus());
            shown->findChild<QPushButton *>(u"cmdCancel"_s)->click();
        });
    // Nothing connected: no current ledger, no database.ini, and only the one message.
    QVERIFY(app.ctx().NomeDatabase().isEmpty());
    QVERIFY(!QFile::exists(app.path(u"database.ini"_s)));
    QCOMPARE(app.messages->shown.size(), 1);
}

// The typed name gets ".mdb" unless its extension is already "mdb" or "MDB"; any other, "Mdb"
// included, is replaced, so "archivio.dat" becomes "archivio.mdb"; a dot in a folder's name is not
// read as an extension.
void TestMainWindow::createDatabase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("no extension") << "archivio"
                                  << "archivio.mdb";
    QTest::newRow("other extension") << "archivio.dat"
                                     << "archivio.mdb";
    QTest::newRow("mixed-case extension") << "archivio.Mdb"
                                          << "archivio.mdb";
    QTest::newRow("upper-case extension") << "archivio.MDB"
                                          << "archivio.MDB";
    QTest::newRow("lower-case extension") << "archivio.mdb"
                                          << "archivio.mdb";
    QTest::newRow("dot in folder name only") << "my.dir/archivio"
                                             << "my.dir/archivio.mdb";
}

// In English; the folder with a dot in its name is made first so that row can create its file in
// it.
void TestMainWindow::createDatabase()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"1000"_s);
    QDir(app.dir()).mkpath(u"my.dir"_s);
    frmCorvan w(app.ctx());
    w.start();
    app.messages->clear();
    app.files->names.enqueue(app.path(typed));
    QVERIFY(triggerAction(w, "mnuCrea"));
    QCOMPARE(app.files->calls.first().title, u"Create new database"_s);
    QCOMPARE(app.files->calls.first().filter, u"Database Access  *.mdb |*.mdb"_s);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    const QString path = app.path(made);
    QVERIFY(QFile::exists(path));
    QCOMPARE(app.ctx().NomeDatabase(), path);
    QVERIFY(buttonsEnabled(w));
    QString line;
    QVERIFY(ConfigFile::readFirstLine(app.dir(), u"database.ini"_s, &line));
    QCOMPARE(line, path);
    auto db = Database::open(path);
    // A new ledger holds exactly these two tables.
    QCOMPARE(Schema::tableNames(*db), (QStringList { u"Customers"_s, u"History"_s }));

    // The next start opens the new file without a message.
    const qsizetype before = app.messages->shown.size();
    frmCorvan next(app.ctx());
    next.start();
    QCOMPARE(app.messages->shown.size(), before);
    QVERIFY(buttonsEnabled(next));
}

// Creating over an existing file asks first; No keeps its bytes and makes nothing current, Yes
// replaces it with a new ledger that becomes current.
void TestMainWindow::createReplacesOnlyAfterYes()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    app.messages->clear();
    const QString path = app.path(u"old.mdb"_s);
    writeFile(path, "keep me");

    app.files->names.enqueue(path);
    app.messages->answers.enqueue(MsgAnswer::No);
    QVERIFY(triggerAction(w, "mnuCrea"));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        u"Il database "_s + path + u" è già esistente! Sovrascrivere?"_s);
    QCOMPARE(app.messages->last().buttons, MsgButtons::YesNo);
    // A reflex Enter keeps the file.
    QCOMPARE(app.messages->last().defaultAnswer(), MsgAnswer::No);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    f.close();
    // Nothing was current before, and the refusal makes nothing current.
    QVERIFY(buttonsDisabled(w));

    app.files->names.enqueue(path);
    app.messages->answers.enqueue(MsgAnswer::Yes);
    QVERIFY(triggerAction(w, "mnuCrea"));
    QVERIFY(Database::open(path));
    QCOMPARE(app.ctx().NomeDatabase(), path);
}

// The default button is given by place and its answer depends on the buttons: the second of Yes/No
// is No, the second of OK/Cancel is Cancel.
void TestMainWindow::enterAnswersTheDefaultButton_data()
{
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgDefault>("defaultButton");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("overwrite: No") << MsgButtons::YesNo << MsgDefault::Second << MsgAnswer::No;
    QTest::newRow("delete: Cancel")
        << MsgButtons::OkCancel << MsgDefault::Second << MsgAnswer::Cancel;
    QTest::newRow("save changes: Yes")
        << MsgButtons::YesNoCancel << MsgDefault::First << MsgAnswer::Yes;
    QTest::newRow("a message: OK") << MsgButtons::Ok << MsgDefault::First << MsgAnswer::Ok;
}

// The real message box: Enter gives the answer of the default button asked for.
void TestMainWindow::enterAnswersTheDefaultButton()
{
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgDefault, defaultButton);
    QFETCH(MsgAnswer, answer);
    // The mapping alone is checked first, then the real box is shown and answered with Enter.
    QCOMPARE(defaultAnswer(buttons, defaultButton), answer);
    QtMessageBoxes boxes;
    MsgAnswer given {};
    // Enter that does nothing leaves the box open: the driver closes it and fails.
    QVERIFY_MODAL(
        u"QMessageBox"_s,
        [&] {
            given = boxes.show(nullptr, QStringLiteral("?"), QStringLiteral("Corvan"),
                MsgIcon::Question, buttons, defaultButton);
        },
        [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(given, answer);
}

// The file chosen is the current ledger, which holds one customer; creating over it is refused
// with 802 and its row survives.
void TestMainWindow::createRefusesDatabaseInUse()
{
    TestApp app;
    const QString path = app.createDatabase(u"inuse.mdb"_s);
    app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
    frmCorvan w(app.ctx());
    app.files->names.enqueue(path);
    QVERIFY(triggerAction(w, "mnuCrea"));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(802));
    auto db = Database::open(path);
    Statement q = db->select(u"SELECT count(*) FROM Customers"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// A file that is no longer current but still open in the customers window is refused too, and the
// current ledger stays the second one.
void TestMainWindow::createRefusesFileAWindowStillUses()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString first = app.createDatabase(u"first.mdb"_s);
    app.addCustomer(u"ROSSI"_s, u"Rossi"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, first);
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    w.cmdClienti->click(); // the customers window keeps first.mdb open
    QTRY_VERIFY(WindowRegistry::of(app.ctx()).find(u"frmClienti"_s));

    const QString second = app.createDatabase(u"second.mdb"_s);
    app.files->names.enqueue(second);
    QVERIFY(triggerAction(w, "mnuSeleziona"));
    QCOMPARE(app.ctx().NomeDatabase(), second);
    app.messages->clear();

    const QByteArray before = readFile(first);
    app.files->names.enqueue(first);
    QVERIFY(triggerAction(w, "mnuCrea"));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(802));
    QCOMPARE(readFile(first), before);
    QCOMPARE(app.ctx().NomeDatabase(), second);
    // Closes the customers window so it does not outlive the test.
    WindowRegistry::of(app.ctx()).closeAll();
}

void TestMainWindow::readOnlyDatabaseIsSaidAtStart()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString db = app.createDatabase(u"ledger.mdb"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, db);
    // Makes the file unchangeable with chattr; where the file system cannot, the test is skipped.
    if (QProcess::execute(u"chattr"_s, { u"+i"_s, db }) != 0)
        QSKIP("this file system cannot make a file unchangeable");
    frmCorvan w(app.ctx());
    w.start();
    // The flag is taken off right after start so the file can be removed with the test's folder.
    QProcess::execute(u"chattr"_s, { u"-i"_s, db });
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(400));
    QVERIFY(app.messages->last().text.contains(u"sola lettura"_s));
    QVERIFY(buttonsEnabled(w)); // it can still be looked at
}

void TestMainWindow::createFailureChangesNothing()
{
    TestApp app;
    const QString current = app.createDatabase(u"current.mdb"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, current);
    frmCorvan w(app.ctx());
    app.files->names.enqueue(app.path(u"no/such/folder/new.mdb"_s));
    QVERIFY(triggerAction(w, "mnuCrea"));
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().title, u"Corvan"_s);
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.ctx().NomeDatabase(), current);
    QString line;
    QVERIFY(ConfigFile::readFirstLine(app.dir(), u"database.ini"_s, &line));
    QCOMPARE(line, current);
    // A cancelled dialog changes nothing and says nothing.
    app.messages->clear();
    QVERIFY(triggerAction(w, "mnuCrea"));
    QVERIFY(app.messages->shown.isEmpty());
    QCOMPARE(app.ctx().NomeDatabase(), current);
}

// The About text in both languages: five lines of text, the version in the language's number
// format, text 869 and the current database.
void TestMainWindow::aboutText()
{
    for (qint16 language : { qint16(0), qint16(1000) }) {
        TestApp app(language == 0 ? QLocale(QLocale::Italian, QLocale::Italy)
                                  : QLocale(QLocale::English, QLocale::UnitedStates),
            language);
        // Italian with a database named, English with none; the English line then ends right after
        // its label.
        app.ctx().setNomeDatabase(language == 0 ? u"/dati/hot.mdb"_s : QString());
        frmInformazioniSu about(app.ctx());
        const AppContext &c = app.ctx();
        // Version 111 is shown as 1,11 in Italian and 1.11 in English; lines are separated by CR
        // and blocks by two.
        const QString expected = c.Testo(860) + u"\r"_s + c.Testo(861) + u"\r"_s + c.Testo(862)
            + u"\r"_s + c.Testo(863) + u"\r"_s + c.Testo(859) + u"\r\r"_s + u"Corvan. "_s
            + (language == 0 ? u"Versione 1,11  "_s : u"Version 1.11  "_s) + c.Testo(869)
            + u"\r\r"_s
            + (language == 0 ? u"Attuale database in uso: /dati/hot.mdb"_s
                             : u"Current database is: "_s);
        QCOMPARE(frmInformazioniSu::composeText(c), expected);
        // The label shows the same text with each CR turned into a line feed.
        QCOMPARE(about.lblInformazioni->text(), QString(expected).replace(u'\r', u'\n'));
        QCOMPARE(about.windowTitle(), language == 0 ? u"Informazioni su"_s : u"About"_s);
        // Text 869 names the build's word size in bits, as QSysInfo::WordSize gives it.
        QVERIFY(c.Testo(869).contains(QString::number(QSysInfo::WordSize) + u" bit"_s));
    }
}

// From the main window, in English, the manual is asked for at context 0 of corvan_en.hlp; then
// the real viewer is opened at context 8 of each file.
void TestMainWindow::helpOpensAtContext()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"1000"_s);
    frmCorvan w(app.ctx());
    w.start();
    QVERIFY(triggerAction(w, "mnuManuale"));
    QCOMPARE(app.help->calls.size(), 1);
    QCOMPARE(app.help->calls.first().file, u"corvan_en.hlp"_s);
    QCOMPARE(app.help->calls.first().context, 0);

    // The real viewer finds the section of each context in both files.
    for (const QString &file : { u"corvan.hlp"_s, u"corvan_en.hlp"_s }) {
        const QString html = HelpWindow::loadHelp(file);
        QVERIFY(html.contains(u"id=\"contents\""_s));
        for (int context : { 6, 7, 8, 15 })
            QVERIFY2(html.contains(u"id=\"context-%1\""_s.arg(context)), qPrintable(file));
        HelpWindow *viewer = HelpWindow::showFile(nullptr, file, 8);
        QCOMPARE(viewer->currentContext(), 8);
        QVERIFY(!viewer->browser()->toPlainText().isEmpty());
        viewer->close();
    }
}

// A window opened twice is the same one; once closed it leaves the registry, after the close has
// run its course.
void TestMainWindow::windowsExistOnce()
{
    TestApp app;
    app.createDatabase();
    frmCorvan w(app.ctx());
    w.cmdClienti->click();
    QWidget *first = WindowRegistry::of(app.ctx()).find(u"frmClienti"_s);
    QVERIFY(first);
    w.cmdClienti->click();
    QCOMPARE(WindowRegistry::of(app.ctx()).find(u"frmClienti"_s), first);
    first->close();
    QTRY_VERIFY(!WindowRegistry::of(app.ctx()).find(u"frmClienti"_s));
}

// control names the button or action, window the registry name of what it opens, modal whether
// that window blocks the others.
void TestMainWindow::everyWindowOpens_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("modal");
    QTest::newRow("customers") << "cmdClienti"
                               << "frmClienti" << false;
    QTest::newRow("archive") << "cmdArchivio"
                             << "frmArchivio" << false;
    QTest::newRow("call") << "cmdTelefonata"
                          << "frmHotLine" << false;
    QTest::newRow("export") << "CreaFilePerInternet"
                            << "frmFilePerInternet" << false;
    QTest::newRow("customer list") << "mnuStampeClienti"
                                   << "StmElencoClienti" << true;
    QTest::newRow("movement list") << "mnuStampeMovimenti"
                                   << "StmElencoMovimenti" << true;
    QTest::newRow("purchase statistics") << "mnuStatisticaAcquisti"
                                         << "frmStaAcquistiGettoni" << false;
    QTest::newRow("usage statistics") << "mnuStatisticaUso"
                                      << "frmStaUsoGettoni" << false;
    QTest::newRow("language") << "mnuLingua"
                              << "frmLingua" << true;
    QTest::newRow("about") << "mnuInfo"
                           << "frmInformazioniSu" << true;
}

// Each window opens visible, with the modality given and without a message; a second opening finds
// the same one, and Fine closes it.
void TestMainWindow::everyWindowOpens()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    QFETCH(bool, modal);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    app.createDatabase();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase());
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    // The control is a push button when there is one by that name, otherwise an action.
    if (auto *b = w.findChild<QPushButton *>(control))
        b->click();
    else
        w.findChild<QAction *>(control)->trigger();
    QWidget *opened = WindowRegistry::of(app.ctx()).find(window);
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QCOMPARE(opened->isModal(), modal);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Opening it again brings the same window to the front.
    if (auto *b = w.findChild<QPushButton *>(control))
        b->click();
    else
        w.findChild<QAction *>(control)->trigger();
    QCOMPARE(WindowRegistry::of(app.ctx()).find(window), opened);
    QVERIFY(triggerAction(w, "mnuFine"));
    QVERIFY(!WindowRegistry::of(app.ctx()).find(window));
}

// Fine closes the windows opened from the main one, with no question or message.
void TestMainWindow::quitClosesEverything()
{
    TestApp app;
    app.createDatabase();
    frmCorvan w(app.ctx());
    w.show();
    w.cmdArchivio->click();
    w.CreaFilePerInternet->trigger();
    QVERIFY(WindowRegistry::of(app.ctx()).find(u"frmArchivio"_s));
    QVERIFY(WindowRegistry::of(app.ctx()).find(u"frmFilePerInternet"_s));
    QVERIFY(triggerAction(w, "mnuFine"));
    QVERIFY(!WindowRegistry::of(app.ctx()).find(u"frmArchivio"_s));
    QVERIFY(!WindowRegistry::of(app.ctx()).find(u"frmFilePerInternet"_s));
    QVERIFY(app.messages->shown.isEmpty());
}

void TestMainWindow::callWindowLeavesTheMenusInSight_data()
{
    // Where the main window stands, as a fraction of the free room on the screen.
    QTest::addColumn<QPointF>("at");
    QTest::newRow("top left corner") << QPointF(0, 0);
    QTest::newRow("top right corner") << QPointF(1, 0);
    QTest::newRow("bottom left corner") << QPointF(0, 1);
    QTest::newRow("bottom right corner") << QPointF(1, 1);
    QTest::newRow("centre of the screen") << QPointF(0.5, 0.5);
}

// A call is timed with the main window's menus at hand: the call window opens
// beside the main window, inside the screen; the other windows stay centred.
void TestMainWindow::callWindowLeavesTheMenusInSight()
{
    QFETCH(QPointF, at);
    TestApp app;
    app.createDatabase();
    frmCorvan w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    // The free room is the screen's work area less the window's frame: an area of 1920 by 1040 and
    // a frame of 800 by 600 leave 1120 by 440, and 0.5 then places the frame 560, 220 from the
    // area's corner.
    const QSize room = area.size() - w.frameGeometry().size();
    w.move(
        area.left() + qRound(room.width() * at.x()), area.top() + qRound(room.height() * at.y()));
    // Polled until the window system has moved the frame there.
    QTRY_COMPARE(w.frameGeometry().topLeft(),
        QPoint(area.left() + qRound(room.width() * at.x()),
            area.top() + qRound(room.height() * at.y())));

    w.cmdTelefonata->click();
    QWidget *call = WindowRegistry::of(app.ctx()).find(u"frmHotLine"_s);
    QVERIFY(call);
    QVERIFY(QTest::qWaitForWindowExposed(call));
    // The menu bar's rectangle in screen coordinates, to compare with the call window's frame.
    const QRect menus(w.menuBar()->mapToGlobal(QPoint(0, 0)), w.menuBar()->size());
    const QRect placed = call->frameGeometry();
    QVERIFY(area.contains(placed));
    QVERIFY(!placed.intersects(menus));
    QVERIFY(!placed.intersects(w.frameGeometry()));

    // The others open centred on the screen, as before.
    w.cmdClienti->click();
    QWidget *customers = WindowRegistry::of(app.ctx()).find(u"frmClienti"_s);
    QVERIFY(customers);
    QVERIFY(QTest::qWaitForWindowExposed(customers));
    // (centred at the size it had before its layout settled)
    const QPoint offCentre = customers->frameGeometry().center() - w.screen()->geometry().center();
    QVERIFY(qAbs(offCentre.x()) <= 5 && qAbs(offCentre.y()) <= 5);
    // Fine closes both windows before the test ends.
    QVERIFY(triggerAction(w, "mnuFine"));
}

QTEST_MAIN(TestMainWindow)
// The real progress window: a short run never shows it; a long one (also one
// whose value stays put) brings it up with the given texts after about a
// second, and its Cancel is seen at the next step; gone at the end.
void TestMainWindow::progressWindowShowsLateAndCancels()
{
    // A bare owner for the progress window, which is then found as its child.
    QWidget owner;
    owner.show();
    auto dialog = [&owner] { return owner.findChild<QProgressDialog *>(); };
    QtProgress progress;

    // start makes the dialog at once but hidden; 200 steps taken in a moment never show it.
    progress.start(&owner, QStringLiteral("Stampa in corso..."), QStringLiteral("Annulla"));
    QVERIFY(dialog());
    for (int i = 1; i <= 200; ++i) {
        QVERIFY(!progress.step(i, 200));
        QVERIFY(!dialog()->isVisible());
    }
    // finish removes the dialog.
    progress.finish();
    QVERIFY(!dialog());

    // pace 1 moves the value on each pass, pace 0 leaves it at zero; in both the dialog must show
    // in under three seconds, five being only the bound of the wait.
    for (const qint64 pace : { 1, 0 }) { // one step a millisecond; no move at all
        progress.start(&owner, QStringLiteral("Stampa in corso..."), QStringLiteral("Annulla"));
        QElapsedTimer t;
        t.start();
        qint64 done = 0;
        while (!dialog()->isVisible() && t.elapsed() < 5000) {
            // step answers false until Cancel has been pressed.
            QVERIFY(!progress.step(done += pace, 100000));
            QThread::msleep(1);
        }
        QVERIFY(dialog()->isVisible());
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(dialog()->labelText(), QStringLiteral("Stampa in corso..."));
        // Application modal, so no other window takes input while it shows.
        QCOMPARE(dialog()->windowModality(), Qt::ApplicationModal);
        auto *cancel = dialog()->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Annulla"));
        cancel->click();
        // The click is seen at the next step, which answers true.
        QVERIFY(progress.step(done += pace, 100000));
        progress.finish();
        QVERIFY(!dialog());
    }
}

#include "tst_mainwindow.moc"
