// SPDX-License-Identifier: GPL-3.0-or-later
// The export window driven as a user drives it: captions, "Scegli" with the
// save dialog, "Avvia" with and without a cut-off, the messages, help and
// closing.
#include "ExportFixture.h"
#include "TestFixture.h"
#include "data/Database.h"
#include "export/frmFilePerInternet.h"
#include "ui/WindowRegistry.h"

#include "data/Database.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
#endif

namespace {

// Clears the box, then types the text key by key, so the window gets the same key events a user's
// typing gives. Without the clear, the new text would be added to the default name. An empty text
// leaves the box empty.
void setText(QLineEdit *box, const QString &text)
{
    box->clear();
    QTest::keyClicks(box, text);
}

} // namespace

// Each slot drives one frmFilePerInternet through its widgets, while TestApp's fakes record every
// call to the file dialog, messages, busy pointer, progress window and help. Each _data slot feeds
// the slot of the same name one run per row.
class TestFrmFilePerInternet : public QObject {
    Q_OBJECT
private slots:
    void captions_data();
    void captions();
    void chooseButtonPutsTheChosenName();
    void startWritesTheFile_data();
    void startWritesTheFile();
    void emptyArchive();
    void wrongCutoffIsRefusedBeforeAnything();
    void unwritableFileIsReported();
    void fullDiskLeavesTheEarlierFile();
    void databaseTargetIsRefused_data();
    void databaseTargetIsRefused();
    void irregularTargetIsRefused();
    void missingDatabase();
    void helpAtContext15_data();
    void helpAtContext15();
    void cancelAndFineClose_data();
    void cancelAndFineClose();
    void cancelKeepsTheEarlierFileAndTheWindow_data();
    void cancelKeepsTheEarlierFileAndTheWindow();
    void closedFolderIsWrittenInPlaceAndSaidSo();
};

// Two rows, one per language value. The texts follow the exact order captions() reads them off the
// window: title, heading, label, button, label, note, the two buttons, then the File menu, its
// Fine item and the help item.
void TestFrmFilePerInternet::captions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("italiano") << 0
                              << QStringList { u"Esportazione archivio"_s,
                                     u"ESPORTAZIONE ARCHIVIO"_s, u"Nome File di output"_s,
                                     u"Scegli"_s, u"Escludi i movimenti prima della data:"_s,
                                     u"Non inserendo nulla nel campo della data si intende che "
                                     "tutti i movimenti debbono essere inseriti nel file."_s,
                                     u"Avvia"_s, u"Annulla"_s, u"File"_s, u"Fine"_s, u"?"_s };
    QTest::newRow("english") << 1000
                             << QStringList { u"Archive export"_s, u"ARCHIVE EXPORT"_s,
                                    u"Output file"_s, u"Browse"_s,
                                    u"Leave out record older than date:"_s,
                                    u"If you write nothing in the date field, you mean that you "
                                    "want to export all the records in the archive."_s,
                                    u"Go"_s, u"Abort"_s, u"File"_s, u"Close"_s, u"?"_s };
}

void TestFrmFilePerInternet::captions()
{
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    // The regional locale is Italian in both rows, so any difference in the captions comes from
    // the language value alone.
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    frmFilePerInternet w(app.ctx());
    const QStringList shown = { w.windowTitle(), w.lblTitolo->text(), w.lblOutput->text(),
        w.cmdHElpNomeFile->text(), w.lblEscludi->text(), w.lblNota->text(), w.cmdAvvia->text(),
        w.cmdAnnulla->text(), w.mnuFile->title(), w.mnuFine->text(), w.mnuManuale->text() };
    QCOMPARE(shown, texts);
    // Looks each widget up by object name, so renaming one in the form fails this check even when
    // the caption comparison above still passes.
    for (const char *name : { "lblTitolo", "lblOutput", "txtNomeFile", "cmdHElpNomeFile",
             "lblEscludi", "txtData", "lblNota", "cmdAvvia", "cmdAnnulla" })
        QVERIFY2(w.findChild<QWidget *>(QLatin1String(name)), name);
    // The menu bar holds the File menu and the help action side by side, and the File menu holds
    // exactly one action, Fine.
    QVERIFY(w.menuBar()->actions().contains(w.mnuFile->menuAction()));
    QVERIFY(w.menuBar()->actions().contains(w.mnuManuale));
    QCOMPARE(w.mnuFile->actions(), QList<QAction *> { w.mnuFine });
    // The default name: no extension, in the user's documents folder here.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected default is the documents folder joined with StoriaGettoni, written with the
    // platform's separators, so on Windows the comparison needs backslashes.
    QCOMPARE(w.txtNomeFile->text(),
        QDir::toNativeSeparators(QDir(documents).filePath(QStringLiteral("StoriaGettoni"))));
    QCOMPARE(w.txtData->text(), QString());
    QVERIFY(w.lblTitolo->font().bold());
    // Masks the horizontal bits only, so a vertical alignment flag on the title does not fail the
    // check.
    QCOMPARE(w.lblTitolo->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

// The files fake hands back queued names, one per dialog call. An empty queue stands for a dialog
// closed without a choice.
void TestFrmFilePerInternet::chooseButtonPutsTheChosenName()
{
    TestApp app;
    frmFilePerInternet w(app.ctx());
    const QString chosen = app.path(QStringLiteral("scelto.txt"));
    app.files->names.enqueue(chosen);
    QTest::mouseClick(w.cmdHElpNomeFile, Qt::LeftButton);
    QCOMPARE(w.txtNomeFile->text(), QDir::toNativeSeparators(chosen));
    // Exactly one recorded call: a save dialog, opened with an empty title and an empty filter.
    QCOMPARE(app.files->calls.size(), 1);
    QVERIFY(app.files->calls.first().save);
    QCOMPARE(app.files->calls.first().title, QString());
    QCOMPARE(app.files->calls.first().filter, QString());

    // Cancelling the dialog keeps the name.
    w.cmdHElpNomeFile->click();
    // The second click found the queue empty. A call is still recorded, but the box keeps the
    // earlier name and no message appears.
    QCOMPARE(app.files->calls.size(), 2);
    QCOMPARE(w.txtNomeFile->text(), QDir::toNativeSeparators(chosen));
    QVERIFY(app.messages->shown.isEmpty());
}

void TestFrmFilePerInternet::startWritesTheFile_data()
{
    // regional sets the conventions for numbers and dates; language sets the captions and
    // messages. The C locale rows vary the two apart.
    QTest::addColumn<QLocale>("regional");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("cutoff");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("finalMessage");
    const QLocale it(QLocale::Italian, QLocale::Italy), us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("italiano, tutto")
        << it << 0 << QString() << expectedItalianFull() << QStringLiteral("Il lavoro è terminato");
    QTest::newRow("italiano, data")
        << it << 0 << QStringLiteral("01/06/2024") << expectedItalianCutoff()
        << QStringLiteral("Il lavoro è terminato");
    // Six digits with no separators give the same file as 01/06/2024, so the box reads that short
    // form as the same day.
    QTest::newRow("italiano, sei cifre")
        << it << 0 << QStringLiteral("010624") << expectedItalianCutoff()
        << QStringLiteral("Il lavoro è terminato");
    QTest::newRow("english, all") << us << 1000 << QString() << expectedEnglishFull()
                                  << QStringLiteral("End of elaboration");
    QTest::newRow("english, date")
        << us << 1000 << QStringLiteral("06/01/2024") << expectedEnglishCutoff()
        << QStringLiteral("End of elaboration");
    // The C locale's own short format names the month; the file and the
    // cut-off box stay with digits, day first.
    QTest::newRow("C locale, all") << QLocale::c() << 1000 << QString() << expectedItalianFull()
                                   << QStringLiteral("End of elaboration");
    // Pairs the C locale with the Italian rows' language value. The file still has the day-first
    // digits, and only the final message follows the language. The row above shows the reverse
    // pairing.
    QTest::newRow("C locale, date")
        << QLocale::c() << 0 << QStringLiteral("01/06/2024") << expectedItalianCutoff()
        << QStringLiteral("Il lavoro è terminato");
}

// Runs a full export into the test folder. It then checks the message, the file's bytes and the
// busy pointer, and that nothing else is left beside the output.
void TestFrmFilePerInternet::startWritesTheFile()
{
    QFETCH(QLocale, regional);
    QFETCH(int, language);
    QFETCH(QString, cutoff);
    QFETCH(QByteArray, expected);
    QFETCH(QString, finalMessage);
    TestApp app(regional, qint16(language));
    app.createDatabase();
    addExportFixture(app);
    frmFilePerInternet w(app.ctx());
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    setText(w.txtNomeFile, out);
    setText(w.txtData, cutoff);
    bool busyMeanwhile = false;
    // Records whether the busy pointer is up at the moment the final message is shown. The check
    // below needs it down, so the pointer must be popped before the message box opens.
    app.messages->onShow = [&](const ShownMessage &) { busyMeanwhile = app.busy->isBusy(); };
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);

    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, finalMessage);
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::None);
    QCOMPARE(app.messages->last().buttons, MsgButtons::Ok);
    QCOMPARE(readFile(out), expected);
    // The busy pointer was shown for the run and is gone before the message.
    QCOMPARE(app.busy->pushes, 1);
    QVERIFY(!busyMeanwhile);
    QCOMPARE(app.busy->depth, 0);
    // The window stays as it was.
    QCOMPARE(w.txtNomeFile->text(), out);
    QCOMPARE(w.txtData->text(), cutoff);

    // A second run with the same name leaves only the second file.
    app.addMovement(QStringLiteral("A01"), QStringLiteral("2025-01-01"), 0, 7);
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 2);
    const QByteArray second = readFile(out);
    QVERIFY(second.size() > expected.size());
    // The added movement's line appears in the file, ending in CR LF before the next line begins.
    QVERIFY(second.contains("|movimento| 7 | 0 \r\nb01|"));
    // Lists everything in the test folder, hidden entries included. Once the database, its two
    // side files and the settings are struck off, a temporary or backup file left by either run
    // would still show.
    QStringList files
        = QDir(app.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    files.removeAll(QStringLiteral("test.mdb"));
    files.removeAll(QStringLiteral("test.mdb-wal")); // the engine's log and its index
    files.removeAll(QStringLiteral("test.mdb-shm"));
    files.removeAll(QStringLiteral("settings.ini"));
    QCOMPARE(files, QStringList { QStringLiteral("StoriaGettoni") });
}

void TestFrmFilePerInternet::emptyArchive()
{
    TestApp app;
    app.createDatabase();
    // One customer and no movements, so the export finds nothing to write.
    app.addCustomer(QStringLiteral("A01"), QStringLiteral("Solo cliente"));
    frmFilePerInternet w(app.ctx());
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "vecchio\r\n");
    setText(w.txtNomeFile, out);
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, QStringLiteral("Nessun dato trovato nell' archivio"));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::None);
    // The earlier file keeps its bytes, so the empty check runs before the output is replaced.
    QCOMPARE(readFile(out), QByteArray("vecchio\r\n"));
}

void TestFrmFilePerInternet::wrongCutoffIsRefusedBeforeAnything()
{
    TestApp app;
    // No database at all: the date is judged before anything is opened.
    app.ctx().setNomeDatabase(app.path(QStringLiteral("nessuno.mdb")));
    frmFilePerInternet w(app.ctx());
    // Shown and activated first, because hasFocus is only true for a widget in the active window.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    setText(w.txtNomeFile, out);
    // 31 February does not exist, so this date is refused even though it has the right shape.
    setText(w.txtData, QStringLiteral("31/02/2024"));
    w.cmdAvvia->setFocus();
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text, QStringLiteral("Data inserita errata"));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::Exclamation);
    // Focus goes back to the date box and its text is kept for the user to correct. No file is
    // made and the busy pointer is never pushed.
    QVERIFY(w.txtData->hasFocus());
    QCOMPARE(w.txtData->text(), QStringLiteral("31/02/2024"));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(app.busy->pushes, 0);
}

void TestFrmFilePerInternet::unwritableFileIsReported()
{
    TestApp app(QLocale(QLocale::English, QLocale::UnitedStates), 1000);
    app.createDatabase();
    addExportFixture(app);
    frmFilePerInternet w(app.ctx());
    // The folder appo does not exist, so the output cannot be created there.
    const QString out = app.path(QStringLiteral("appo/StoriaGettoni"));
    setText(w.txtNomeFile, out);
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 1);
    // Only the start of the text is compared; whatever follows the path is left open.
    QVERIFY(app.messages->last().text.startsWith(
        QStringLiteral("Unable to create or write the output file:\n") + out));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    // The export does not create the missing folder.
    QVERIFY(!QFileInfo::exists(app.path(QStringLiteral("appo"))));
    // The busy pointer is popped on the failure path too.
    QCOMPARE(app.busy->depth, 0);

    // The program goes on: with a good name the same window exports.
    setText(w.txtNomeFile, app.path(QStringLiteral("StoriaGettoni")));
    w.cmdAvvia->click();
    QCOMPARE(app.messages->last().text, QStringLiteral("End of elaboration"));
    QCOMPARE(readFile(app.path(QStringLiteral("StoriaGettoni"))), expectedEnglishFull());
}

void TestFrmFilePerInternet::fullDiskLeavesTheEarlierFile()
{
#ifdef Q_OS_LINUX
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    frmFilePerInternet w(app.ctx());
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "esportazione precedente\r\n");
    // Another desk has the ledger open, as on a hot line: the engine's own
    // files beside it exist already, so only the output meets the full disk.
    auto otherDesk = app.open();
    setText(w.txtNomeFile, out);
    // Saves the current file size limit so it can be put back after the click.
    rlimit previous {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // With a 300-byte limit, writing the output past that size fails.
    small.rlim_cur = 300;
    // SIGXFSZ would otherwise end the process when the limit is crossed. With the signal ignored,
    // the write call returns an error that the window can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    w.cmdAvvia->click();
    // The limit and the handler are restored right after the click, before any QCOMPARE. A failing
    // comparison returns from the test at once and would leave them set for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(app.messages->shown.size(), 1);
    QVERIFY(app.messages->last().text.startsWith(
        QStringLiteral("Impossibile creare o scrivere il file di output:\n") + out
        + QLatin1Char('\n')));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    // The earlier export is intact byte for byte, so the window must not cut the existing file
    // short before the whole new one is written.
    QCOMPARE(readFile(out), QByteArray("esportazione precedente\r\n"));
#else
    QSKIP("file size limits are set this way on Linux only");
#endif
}

// The ledger by its own name, another letter case, a link or the save dialog,
// and another database file: refused with a stop message, nothing touched.
void TestFrmFilePerInternet::irregularTargetIsRefused()
{
    // A pipe would never be read to its end: the window says why and writes nothing.
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    // Creates a named pipe with owner-only permissions where the output would go, before the
    // window exists.
    QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    frmFilePerInternet w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    setText(w.txtNomeFile, out);
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    // The expected text is message 573 of the program's table, filled in with the name exactly as
    // the box shows it.
    QCOMPARE(app.messages->last().text, app.ctx().Testo(573).arg(w.txtNomeFile->text()));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QVERIFY(w.txtNomeFile->hasFocus());
    // The pipe is still there and still not a regular file.
    QVERIFY(QFileInfo(out).exists() && !QFileInfo(out).isFile());
    // No hidden regular file is left in the folder, so no temporary output was made beside the
    // pipe.
    QCOMPARE(QDir(app.dir()).entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden),
        QStringList());
}

void TestFrmFilePerInternet::databaseTargetIsRefused_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("target"); // in the test folder
    QTest::addColumn<QString>("make"); // "link": a link to the ledger, "copy": a copy of it
    QTest::addColumn<bool>("choose"); // chosen with "Scegli" rather than typed
    QTest::addColumn<QString>("message");
    const QString it = QStringLiteral(
        "Il file di output è un database e non può essere sovrascritto. Scegliere un altro file:");
    const QString en = QStringLiteral(
        "The output file is a database and cannot be overwritten. Choose another file:");
    QTest::newRow("the ledger typed") << 0 << "test.mdb"
                                      << "" << false << it;
    // The name differs from the ledger's only in letter case, and it is refused all the same.
    QTest::newRow("other letter case") << 0 << "Test.MDB"
                                       << "" << false << it;
    // Makes StoriaGettoni a symbolic link to the ledger. The check has to follow the link, since
    // the name alone gives nothing away.
    QTest::newRow("symbolic link") << 0 << "StoriaGettoni"
                                   << "link" << false << it;
    QTest::newRow("chosen with Scegli") << 0 << "test.mdb"
                                        << "" << true << it;
    // A copy of the ledger under another name is refused as well.
    QTest::newRow("another database") << 0 << "copia.mdb"
                                      << "copy" << false << it;
    QTest::newRow("english") << 1000 << "test.mdb"
                             << "" << false << en;
    // The ledger's log files are the ledger: writing there would destroy it
    // once the last desk closes.
    QTest::newRow("the ledger's log") << 0 << "test.mdb-wal"
                                      << "" << false << it;
    QTest::newRow("its journal, other letter case") << 0 << "TEST.MDB-JOURNAL"
                                                    << "" << false << it;
    // link-shm makes StoriaGettoni a link to the ledger's -shm file, and the window refuses it as
    // it refuses that name typed directly.
    QTest::newRow("its index through a link") << 0 << "StoriaGettoni"
                                              << "link-shm" << false << it;
}

void TestFrmFilePerInternet::databaseTargetIsRefused()
{
    QFETCH(int, language);
    QFETCH(QString, target);
    QFETCH(QString, make);
    QFETCH(bool, choose);
    QFETCH(QString, message);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    app.createDatabase();
    addExportFixture(app);
    const QString ledger = app.ctx().NomeDatabase();
    const QString out = app.path(target);
    // link and link-shm make a link at the target, and copy copies the ledger there. With make
    // empty, the target is either the ledger's own name in some case or one of its side files.
    if (make == QStringLiteral("link"))
        QVERIFY(QFile::link(ledger, out));
    else if (make == QStringLiteral("link-shm"))
        QVERIFY(QFile::link(ledger + QStringLiteral("-shm"), out));
    else if (make == QStringLiteral("copy"))
        QVERIFY(QFile::copy(ledger, out));
    // Snapshots of the ledger, the target and the folder listing. They are compared after the
    // refusal to show nothing was touched.
    const QByteArray ledgerBefore = readFile(ledger);
    const QByteArray targetBefore = readFile(out);
    const QStringList filesBefore
        = QDir(app.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    frmFilePerInternet w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // With choose set, the name comes through the save dialog fake, which must fill the box with
    // native separators.
    if (choose) {
        app.files->names.enqueue(out);
        QTest::mouseClick(w.cmdHElpNomeFile, Qt::LeftButton);
        QCOMPARE(w.txtNomeFile->text(), QDir::toNativeSeparators(out));
    } else {
        setText(w.txtNomeFile, out);
    }
    w.cmdAvvia->setFocus();
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);

    QCOMPARE(app.messages->shown.size(), 1);
    // The message is the row's text, a newline, then the name exactly as the box shows it.
    QCOMPARE(app.messages->last().text, message + QLatin1Char('\n') + w.txtNomeFile->text());
    QCOMPARE(app.messages->last().title, app.ctx().Testo(31));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    QCOMPARE(app.messages->last().buttons, MsgButtons::Ok);
    QVERIFY(w.txtNomeFile->hasFocus());
    QCOMPARE(app.busy->depth, 0);
    QCOMPARE(readFile(ledger), ledgerBefore);
    QCOMPARE(readFile(out), targetBefore);
    QCOMPARE(QDir(app.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        filesBefore);
    {
        // Opened in its own block, so this connection is closed again before the window exports
        // below. The fixture's 20 movements are all still there.
        auto db = app.open();
        Statement q = db->select(QStringLiteral("SELECT COUNT(*) FROM History"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 20);
    }

    // The window goes on: with another name the same window exports.
    const QString good = app.path(QStringLiteral("esportato.txt"));
    setText(w.txtNomeFile, good);
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 2);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(170));
    // The good export's file starts with the fixture's header line.
    QVERIFY(readFile(good).startsWith("13/12/26\r\n"));
}

void TestFrmFilePerInternet::missingDatabase()
{
    TestApp app;
    const QString db = app.path(QStringLiteral("sparito.mdb"));
    // The database name points at a file that was never created.
    app.ctx().setNomeDatabase(db);
    frmFilePerInternet w(app.ctx());
    setText(w.txtNomeFile, app.path(QStringLiteral("StoriaGettoni")));
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        QStringLiteral("Errore in fase di apertura del database ") + db
            + QStringLiteral(
                ". Controllare che non sia bloccato da altre applicazioni prima di procedere."));
    QCOMPARE(app.messages->last().title, QStringLiteral("Corvan"));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
    // No output file is made, so the database is opened before the output.
    QVERIFY(!QFile::exists(app.path(QStringLiteral("StoriaGettoni"))));
}

void TestFrmFilePerInternet::helpAtContext15_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("italiano") << 0 << QStringLiteral("corvan.hlp");
    QTest::newRow("english") << 1000 << QStringLiteral("corvan_en.hlp");
}

void TestFrmFilePerInternet::helpAtContext15()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    frmFilePerInternet w(app.ctx());
    // Triggering the action reaches the same handler a menu click does, without a visible window.
    w.mnuManuale->trigger();
    QCOMPARE(app.help->calls.size(), 1);
    QCOMPARE(app.help->calls.first().file, file);
    // One call to the help fake, with the help file of the row's language and context 15.
    QCOMPARE(app.help->calls.first().context, 15);
}

void TestFrmFilePerInternet::cancelAndFineClose_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Annulla") << false;
    QTest::newRow("File / Fine") << true;
}

void TestFrmFilePerInternet::cancelAndFineClose()
{
    QFETCH(bool, byMenu);
    TestApp app;
    const QString key = QStringLiteral("frmFilePerInternet");
    // The registry calls this factory only when no window is open under the key.
    auto make = [&app] { return new frmFilePerInternet(app.ctx()); };
    QPointer<QWidget> w
        = WindowRegistry::of(app.ctx()).open(key, WindowRegistry::Mode::Modeless, make);
    auto *window = qobject_cast<frmFilePerInternet *>(w.data());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    // Opened again, the same window comes to the front with what was typed.
    setText(window->txtData, QStringLiteral("01/06/2024"));
    // A second open under the same key returns the window already open, without calling make, and
    // the typed date survives.
    QCOMPARE(WindowRegistry::of(app.ctx()).open(key, WindowRegistry::Mode::Modeless, make), window);
    QCOMPARE(window->txtData->text(), QStringLiteral("01/06/2024"));

    if (byMenu)
        window->mnuFine->trigger();
    else
        QTest::mouseClick(window->cmdAnnulla, Qt::LeftButton);
    // Closing schedules the window's deletion. Delivering the pending deferred deletes lets the
    // QPointer turn null before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    // The registry drops the key once the window is gone, so the next open below builds a new
    // window.
    QVERIFY(!WindowRegistry::of(app.ctx()).find(key));
    QVERIFY(app.messages->shown.isEmpty());

    // Nothing is remembered between openings.
    auto *again = qobject_cast<frmFilePerInternet *>(
        WindowRegistry::of(app.ctx()).open(key, WindowRegistry::Mode::Modeless, make));
    QVERIFY(again);
    QCOMPARE(again->txtData->text(), QString());
    // Closed at the end so the test leaves no window open.
    again->close();
}

void TestFrmFilePerInternet::cancelKeepsTheEarlierFileAndTheWindow_data()
{
    QTest::addColumn<int>("language");
    // cancelAt is the progress step at which the fake answers Cancel. text and cancelText are the
    // caption and button of the progress window, expected in the row's language.
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cancelText");
    QTest::newRow("italiano, letti")
        << 0 << 1 << QStringLiteral("Esportazione dell'archivio in corso...")
        << QStringLiteral("Annulla");
    QTest::newRow("italiano, scritti")
        << 0 << 2 << QStringLiteral("Esportazione dell'archivio in corso...")
        << QStringLiteral("Annulla");
    QTest::newRow("english, end") << 1000 << 3 << QStringLiteral("Exporting the archive...")
                                  << QStringLiteral("Cancel");
}

// Cancel in the progress window: no message, no new file, the earlier one as
// it was, and the window goes on working.
void TestFrmFilePerInternet::cancelKeepsTheEarlierFileAndTheWindow()
{
    QFETCH(int, language);
    QFETCH(int, cancelAt);
    QFETCH(QString, text);
    QFETCH(QString, cancelText);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    app.createDatabase();
    addExportFixture(app);
    frmFilePerInternet w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "esportazione precedente\r\n");
    setText(w.txtNomeFile, out);
    bool busyMeanwhile = false;
    // Records whether the busy pointer is up during the progress steps. Unlike the final message,
    // the steps must run with it up.
    app.progress->onStep = [&](qint64, qint64) { busyMeanwhile = app.busy->isBusy(); };
    // The fake answers Cancel at this step number. Zero, set below, lets a run go to its end.
    app.progress->cancelAtStep = cancelAt;
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);

    // The progress window was opened once, with the caption and Cancel text of the row's language.
    QCOMPARE(app.progress->starts, QList<QString> { text });
    QCOMPARE(app.progress->cancelTexts, QList<QString> { cancelText });
    // No step follows the cancelling one, so the run stops at once.
    QCOMPARE(app.progress->steps.size(), cancelAt);
    // Every progress window that was opened was closed again.
    QCOMPARE(app.progress->open, 0);
    QVERIFY(busyMeanwhile);
    QCOMPARE(app.busy->depth, 0);
    // Should a message appear anyway, its text is printed with the failure.
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    QCOMPARE(readFile(out), QByteArray("esportazione precedente\r\n"));
    QStringList files
        = QDir(app.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    files.removeAll(QStringLiteral("test.mdb"));
    files.removeAll(QStringLiteral("test.mdb-wal"));
    files.removeAll(QStringLiteral("test.mdb-shm"));
    files.removeAll(QStringLiteral("settings.ini"));
    QCOMPARE(files, QStringList { QStringLiteral("StoriaGettoni") });

    // The window stays as it was and exports at the next click.
    QVERIFY(w.isVisible());
    QVERIFY(w.cmdAvvia->isEnabled());
    QCOMPARE(w.txtNomeFile->text(), out);
    app.progress->cancelAtStep = 0;
    QTest::mouseClick(w.cmdAvvia, Qt::LeftButton);
    QCOMPARE(app.messages->shown.size(), 1);
    QCOMPARE(app.messages->last().text,
        language ? QStringLiteral("End of elaboration") : QStringLiteral("Il lavoro è terminato"));
    QCOMPARE(app.progress->open, 0);
    // The first ten bytes are the fixture's header line, so the second run wrote a fresh file.
    QCOMPARE(readFile(out).left(10), QByteArray("13/12/26\r\n"));
}

// Onto a file in a folder that takes no new file: the export overwrites it in
// place and the final message says so.
void TestFrmFilePerInternet::closedFolderIsWrittenInPlaceAndSaidSo()
{
    TestApp app(QLocale(QLocale::English, QLocale::UnitedKingdom), 1000);
    app.createDatabase();
    addExportFixture(app);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("closed")));
    const QString folder = app.path(QStringLiteral("closed"));
    const QString out = QDir(folder).filePath(QStringLiteral("StoriaGettoni"));
    writeFile(out, "earlier\r\n");
    // ClosedFolder makes the folder refuse new entries for as long as it lives. Where that cannot
    // be done, the test is skipped.
    ClosedFolder closed(folder);
    if (!closed.closed())
        QSKIP("no way to close a folder to new files here");
    frmFilePerInternet w(app.ctx());
    setText(w.txtNomeFile, out);
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 1);
    // The success text, then a second line saying the existing file was overwritten in place.
    QCOMPARE(app.messages->last().text,
        QStringLiteral("End of elaboration\nThe folder does not accept new files: the existing "
                       "file was overwritten in place."));
    QCOMPARE(app.messages->last().icon, MsgIcon::None);
    // The file starts with the header line in this locale's date form, followed by A01's first
    // movement.
    QVERIFY(readFile(out).startsWith("13/12/2026\r\nA01|15/01/2024|"));

    // A new name in that folder cannot be made, and says so.
    setText(w.txtNomeFile, QDir(folder).filePath(QStringLiteral("new")));
    // A name not yet in the closed folder cannot be created. The stop message that follows has no
    // in-place line.
    w.cmdAvvia->click();
    QCOMPARE(app.messages->shown.size(), 2);
    QVERIFY(app.messages->last().text.startsWith(
        QStringLiteral("Unable to create or write the output file:\n")));
    QVERIFY(!app.messages->last().text.contains(QStringLiteral("in place")));
    QCOMPARE(app.messages->last().icon, MsgIcon::Stop);
}

// QTEST_MAIN builds a full QApplication, which these tests need because they create widgets.
QTEST_MAIN(TestFrmFilePerInternet)
#include "tst_frmFilePerInternet.moc"
