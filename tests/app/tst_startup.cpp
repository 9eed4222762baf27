// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows and enables once a ledger has been checked: the
// answer to each result of the check, when the ledger is met at start-up
// (database.ini names it), chosen with File > "Collegamento ad archivi
// esistenti" or given on the command line (a choice like the menu's). And the program's own files
// (database.ini, autore.ini, the call journal) stay in the folder it started
// in, wherever the working folder goes afterwards.
#include "TestFixture.h"
#include "calldesk/CallJournal.h"
#include "calldesk/frmHotLine.h"
#include "core/ConfigFile.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "shell/frmCorvan.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A ledger file at `path` that the check answers as `kind` says.
void makeLedger(const QString &path, const QString &kind)
{
    if (kind == "good"_L1) {
        QVERIFY(Schema::createDatabaseFile(path));
    } else if (kind == "old"_L1 || kind == "old-refused"_L1) {
        // "old" has Customers rebuilt without ClienteAttivo; the check then needs to upgrade the
        // table.
        QVERIFY(Schema::createDatabaseFile(path));
        auto db = Database::open(path);
        QVERIFY(db);
        // Foreign keys are switched off so that dropping Customers is not blocked by tables that
        // refer to it.
        QVERIFY(db->exec(u"PRAGMA foreign_keys = OFF"_s));
        QVERIFY(db->exec(u"DROP TABLE Customers"_s));
        QVERIFY(db->exec(u"CREATE TABLE Customers (Indice INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "RagioneSociale VARCHAR(40) NOT NULL, Codice VARCHAR(7) NOT NULL, "
                         "Tipo VARCHAR(1))"_s));
        // A table that already has ClienteAttivo cannot take the upgrade.
        if (kind == "old-refused"_L1)
            QVERIFY(db->exec(u"ALTER TABLE Customers ADD COLUMN ClienteAttivo BOOLEAN"_s));
    } else if (kind == "text"_L1) {
        // Plain text, so the file cannot be opened as a database at all.
        writeFile(path, "This is not a database at all.\r\n");
    } else if (kind == "no-customers"_L1 || kind == "lower-customers"_L1) {
        // createFile makes an empty database without the schema; the only table added is Other or
        // a lowercase customers.
        auto db = Database::createFile(path);
        QVERIFY(db);
        QVERIFY(db->exec(kind == "no-customers"_L1 ? u"CREATE TABLE Other (x)"_s
                                                   : u"CREATE TABLE customers (x)"_s));
    } else if (kind == "no-name"_L1) {
        QVERIFY(Schema::createDatabaseFile(path));
        // Customers exists but no longer has a RagioneSociale column.
        QVERIFY(Database::open(path)->exec(
            u"ALTER TABLE Customers RENAME COLUMN RagioneSociale TO Nome"_s));
    }
    // "missing": nothing there.
}

// What the main window showed after the check: the last message, if any, and the state of the
// three main buttons.
struct Seen {
    QString text; // "" when no message was shown
    QString title;
    MsgIcon icon = MsgIcon::None;
    int messages = 0;
    // enabled and disabled are both false when the buttons are mixed, so neither expectation
    // passes then.
    bool enabled = false; // all three buttons; false also when they differ
    bool disabled = false; // none of the three
};

// Only the last message's text, title and icon are read; the count shows whether more than one
// appeared.
Seen seenOn(TestApp &app, const frmCorvan &w)
{
    Seen s;
    s.messages = int(app.messages->shown.size());
    if (s.messages > 0) {
        const ShownMessage m = app.messages->last();
        s.text = m.text;
        s.title = m.title;
        s.icon = m.icon;
    }
    const QPushButton *buttons[] = { w.cmdClienti, w.cmdArchivio, w.cmdTelefonata };
    s.enabled = std::all_of(std::begin(buttons), std::end(buttons),
        [](const QPushButton *b) { return b->isEnabled(); });
    s.disabled = std::none_of(std::begin(buttons), std::end(buttons),
        [](const QPushButton *b) { return b->isEnabled(); });
    return s;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void answerForEachResultAndMoment_data();
    void answerForEachResultAndMoment();
    void ownFilesStayInTheStartFolder();
};

void TestStartup::answerForEachResultAndMoment_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("moment");
    // A message number of 20 is followed by " Customers" in the text shown; 822 is shown as given.
    QTest::addColumn<int>("message"); // Testo number: 0 none, 820 with the path and 821
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    // What start-up says, then what a selection or the command line says.
    struct Answer {
        int message;
        const char *title;
        bool enabled;
    };
    struct Case {
        const char *name;
        const char *kind;
        Answer atStart;
        Answer chosen;
    };
    // Eight cases times three moments give 24 rows. The selection and the command line share each
    // case's "chosen" answer.
    const Case cases[] = {
        { "ready", "good", { 0, "", true }, { 0, "", true } },
        { "upgraded", "old", { 0, "", true }, { 0, "", true } },
        { "upgrade refused", "old-refused", { 820, "Corvan", true }, { 820, "", true } },
        { "cannot be opened", "text", { 820, "Corvan", false }, { 820, "", true } },
        { "missing file", "missing", { 820, "Corvan", false }, { 820, "", true } },
        { "no Customers", "no-customers", { 20, "", true }, { 822, "Corvan", true } },
        { "customers in other case", "lower-customers", { 20, "", true }, { 822, "Corvan", true } },
        { "Customers lacks a field", "no-name", { 822, "Corvan", false },
            { 822, "Corvan", false } },
    };
    for (const Case &c : cases)
        for (const char *moment : { "start-up", "selection", "command line" }) {
            // Only start-up uses atStart. For example, "no Customers" shows message 20 with no
            // title at start-up but 822 titled "Corvan" when chosen.
            const Answer &a = QByteArray(moment) == "start-up" ? c.atStart : c.chosen;
            QTest::newRow(QByteArray(QByteArray(c.name) + ", " + moment).constData())
                << QString::fromLatin1(c.kind) << QString::fromLatin1(moment) << a.message
                << QString::fromLatin1(a.title) << a.enabled;
        }
}

void TestStartup::answerForEachResultAndMoment()
{
    QFETCH(QString, kind);
    QFETCH(QString, moment);
    QFETCH(int, message);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    const QString ledger = app.path(u"checked.mdb"_s);
    makeLedger(ledger, kind);

    frmCorvan w(app.ctx());
    if (moment == "start-up"_L1) {
        ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, ledger);
        w.start();
    } else if (moment == "selection"_L1) {
        // With no database.ini, start() shows a message of its own. That message is cleared next,
        // so only the selection's answer is counted.
        w.start(); // no database.ini: the buttons off, a message
        app.messages->clear();
        // The queued name is what the file dialog returns when the menu asks for a ledger.
        app.files->names.enqueue(ledger);
        QVERIFY(triggerAction(w, "mnuSeleziona"));
    } else {
        // database.ini names a good ledger, yet start(ledger) must check and use the one given
        // instead.
        const QString usual = app.path(u"usual.mdb"_s);
        QVERIFY(Schema::createDatabaseFile(usual));
        ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, usual);
        w.start(ledger);
    }
    // Whatever the check's result, the checked ledger becomes current in every moment.
    QCOMPARE(app.ctx().NomeDatabase(), ledger);

    const Seen seen = seenOn(app, w);
    if (message == 0) {
        QCOMPARE(seen.messages, 0);
    } else {
        QCOMPARE(seen.messages, 1);
        // Message 820 is built as Testo(820), the ledger's path, then Testo(821); message 20 is
        // Testo(20) followed by " Customers".
        QCOMPARE(seen.text,
            message == 820      ? app.ctx().Testo(820) + ledger + app.ctx().Testo(821)
                : message == 20 ? app.ctx().Testo(20) + QStringLiteral(" Customers")
                                : app.ctx().Testo(message));
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.icon, MsgIcon::Stop);
    }
    QVERIFY2(enabled ? seen.enabled : seen.disabled, enabled ? "buttons off" : "buttons on");
}

void TestStartup::ownFilesStayInTheStartFolder()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    app.createDatabase();
    app.addCustomer(QStringLiteral("ROSSI"), QStringLiteral("Rossi"));
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase());
    writeFile(app.path(u"autore.ini"_s), "Mario\r\n");
    frmCorvan main(app.ctx());
    main.start();
    // Start-up records the folder it began in; the program's own files are later read and written
    // there.
    QCOMPARE(app.ctx().DirectoryIniziale(), app.dir());

    // Something moves the working folder (a file dialog may).
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // The guard puts the working folder back even when a check below fails and leaves the test
    // early.
    auto restore = qScopeGuard([&] { QDir::setCurrent(started); });

    frmHotLine desk(app.ctx());
    desk.show();
    // The author is read from autore.ini in the start folder, although the working folder has
    // moved elsewhere.
    QCOMPARE(desk.findChild<QLineEdit *>(u"txtAutore"_s)->text(), QStringLiteral("Mario"));
    QTest::keyClicks(desk.findChild<QLineEdit *>(u"txtCliente"_s), u"ROSSI"_s);
    desk.findChild<QPushButton *>(u"cmdInizio"_s)->click();
    const QString journal = QLatin1String(CallJournal::kFileName);
    // The call journal is created in the start folder and not in the current working folder.
    QVERIFY(QFile::exists(app.path(journal)));
    QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(journal)));
    // The test clock moves on 120 s so the call has a length before it is stopped.
    app.clock->advance(120);
    desk.findChild<QPushButton *>(u"Command1"_s)->click(); // the clock stops
    desk.findChild<QPlainTextEdit *>(u"txtDescrizione"_s)->setPlainText(QStringLiteral("chiamata"));
    desk.findChild<QLineEdit *>(u"txtGettoni"_s)->setText(QStringLiteral("1"));
    desk.findChild<QLineEdit *>(u"txtAutore"_s)->setText(QStringLiteral("Giulia"));
    desk.findChild<QPushButton *>(u"cmdFine"_s)->click();
    // No message may appear while the call is saved; on a failure, the last message's text is
    // printed.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // The changed author is written back to the start folder with a CR LF ending.
    QCOMPARE(readFile(app.path(u"autore.ini"_s)), QByteArray("Giulia\r\n"));
    QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(u"autore.ini"_s)));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
