// SPDX-License-Identifier: GPL-3.0-or-later
// The ledger's files while the program holds them: nothing but the engine
// opens them (another process sees the program's locks stay in place through
// every operation), nothing is ever written onto the ledger, its log files or
// anything that is not a regular file, and a ledger alone on read-only media
// opens read-only.
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/LedgerFiles.h"
#include "data/Schema.h"
#include "export/ArchiveExport.h"
#include "import/JetReader.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// When main sees this as the first of two arguments, it runs probeLock on the second instead of
// the tests. This is how locksHeld turns the test binary into a separate process.
constexpr char kProbeArgument[] = "--probe-lock";

// Run in a child process: 0 when another process holds a lock on `path`,
// 1 when nobody does, 2 when the file cannot be opened. A process never sees
// its own locks, which is why the test asks another one.
int probeLock(const char *path)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return 2;
    // Value-initialised, so l_start and l_len are 0 and the question covers the whole file.
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // F_GETLK with a write lock asks whether any lock held by another process would conflict. If
    // none would, the kernel rewrites l_type to F_UNLCK.
    const int rc = ::fcntl(fd, F_GETLK, &probe);
    ::close(fd);
    // A failed fcntl counts as "nobody holds a lock", never as held.
    return rc == 0 && probe.l_type != F_UNLCK ? 0 : 1;
}

// Whether the engine's locks of this process on `path` are still in place,
// as another program would find them.
bool locksHeld(const QString &path)
{
    // The child is this same executable, started with kProbeArgument and the path. A child that
    // hangs is killed after ten seconds and counts as "not held".
    QProcess probe;
    probe.start(
        QCoreApplication::applicationFilePath(), { QString::fromLatin1(kProbeArgument), path });
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        return false;
    }
    // Only exit code 0 means held. Code 2, where the file cannot be opened, and a crash both read
    // as "not held", so the assertions fail loudly.
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

qint64 countRows(Database &db, const QString &table)
{
    Statement q = db.select(QStringLiteral("SELECT count(*) FROM ") + table);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Returns "ok" when the engine's integrity check finds nothing. Otherwise it returns the first
// message, the statement's error, or "cannot open".
QString integrity(const QString &path)
{
    auto db = Database::open(path);
    if (!db)
        return QStringLiteral("cannot open");
    Statement q = db->select(QStringLiteral("PRAGMA integrity_check"));
    return q.next() ? q.value(0).toString() : q.error();
}

// A ledger with a few rows, held by a live connection in the middle of its
// work, as a desk keeps it (write-ahead log, its index, the engine's locks).
struct HeldLedger {
    // Built fresh for each test, so each one starts with its own folder and ledger.
    TestApp app;
    QString path;
    std::unique_ptr<Database> db;

    HeldLedger()
    {
        path = app.createDatabase(QStringLiteral("ledger.mdb"));
        {
            auto rows = app.rows();
            app.addCustomer(QStringLiteral("ROSSI"), QStringLiteral("Rossi"));
            app.addMovement(QStringLiteral("ROSSI"), QStringLiteral("2024-01-02"), 10, 0);
        }
        // The count makes the connection actually read the ledger, so the log's index and the
        // engine's locks exist before any check looks for them. Its result is not used.
        db = Database::open(path);
        if (db)
            countRows(*db, QStringLiteral("History"));
    }
};

// Moves the modification time ten minutes back, so the leftover files in
// interruptedBackupsAreCleanedUp do not look freshly written. A failed QVERIFY here returns from
// backdate only, but QTest still records the failure.
void backdate(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
}

using Operation = std::function<void(HeldLedger &)>;

} // namespace

// Registers Operation with Qt's type system so that it can be a QTest data column.
Q_DECLARE_METATYPE(Operation)

class TestLedgerFiles : public QObject {
    Q_OBJECT
private slots:
    void locksSurviveEveryOperation_data();
    void locksSurviveEveryOperation();
    void companionsAreTheLedger_data();
    void companionsAreTheLedger();
    void onlyRegularFilesAreReplaced_data();
    void onlyRegularFilesAreReplaced();
    void linksAreFollowedToWhatTheyName();
    void backupReportsAFailedStepAndLeavesNothing();
    void backupOverALedgerJustClosedLetsGoOfIt();
    void interruptedBackupsAreCleanedUp();
    void aLedgerAloneOnReadOnlyMediaOpensReadOnly();
    void theLogOfAnotherProgramsLedgerIsRefused_data();
    void theLogOfAnotherProgramsLedgerIsRefused();
    void aPipeForTheIniFileNeverHangs();
    void anEmptyOrForeignFileIsNotALedger_data();
    void anEmptyOrForeignFileIsNotALedger();
};

// Each row works on the ledger from inside the process that holds it open. With POSIX record
// locks, closing any descriptor a process has on a file drops all that process's locks on the
// file, and that is the loss these rows look for.
void TestLedgerFiles::locksSurviveEveryOperation_data()
{
    QTest::addColumn<Operation>("operation");
    // The ledger's write-ahead log sits next to it, at the ledger's path plus "-wal".
    const auto wal = [](HeldLedger &l) -> QString { return l.path + QStringLiteral("-wal"); };
    QTest::newRow("another connection") << Operation([](HeldLedger &l) {
        auto db = Database::open(l.path);
        QVERIFY(db);
    });
    QTest::newRow("start-up check") << Operation([](HeldLedger &l) {
        QCOMPARE(DatabaseCheck::run(l.path).result, DatabaseCheck::Result::Ready);
    });
    // A SQLite ledger is not a Jet file. The detection and the reader below must still look at its
    // bytes without disturbing the locks.
    QTest::newRow("Jet detection")
        << Operation([](HeldLedger &l) { QVERIFY(!JetReader::isJetFile(l.path)); });
    QTest::newRow("Jet reader") << Operation([](HeldLedger &l) {
        JetReader reader;
        QVERIFY(!reader.open(l.path));
    });
    QTest::newRow("export target check") << Operation([](HeldLedger &l) {
        QCOMPARE(ArchiveExport::inspectTarget(l.path, QString()), ArchiveExport::Target::Database);
    });
    // Given the ledger's path, inspectTarget must treat that ledger's log as the ledger itself.
    QTest::newRow("export onto the log") << Operation([wal](HeldLedger &l) {
        QCOMPARE(ArchiveExport::inspectTarget(wal(l), l.path), ArchiveExport::Target::Database);
    });
    QTest::newRow("backup") << Operation([](HeldLedger &l) {
        const WriteResult copied
            = Backup::copyLedger(l.path, l.app.path(QStringLiteral("copy.mdb")));
        QVERIFY2(copied, qPrintable(copied.text()));
    });
    // Copying a ledger onto itself must be refused.
    QTest::newRow("backup onto the ledger")
        << Operation([](HeldLedger &l) { QVERIFY(!Backup::copyLedger(l.path, l.path)); });
    QTest::newRow("check") << Operation([](HeldLedger &l) {
        QVERIFY(Backup::checkLedger(l.path, Backup::CheckDepth::Quick).sound());
    });
    QTest::newRow("creation onto the log")
        << Operation([wal](HeldLedger &l) { QVERIFY(!Schema::createDatabaseFile(wal(l))); });
    // readStart must report the ledger as held while still reading its first 16 bytes.
    QTest::newRow("reading the start")
        << Operation([](HeldLedger &l) { QVERIFY(LedgerFiles::readStart(l.path, 16).held); });
}

void TestLedgerFiles::locksSurviveEveryOperation()
{
    QFETCH(Operation, operation);
    HeldLedger ledger;
    QVERIFY(ledger.db);
    QVERIFY2(locksHeld(ledger.path), "the held ledger shows no lock to start with");
    operation(ledger);
    // A failed QVERIFY inside the lambda returns only from the lambda, so the test stops here by
    // hand.
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(locksHeld(ledger.path), "the operation dropped the engine's locks on the ledger");
    // The log's index carries locks of its own, and they are checked in the same way.
    QVERIFY2(locksHeld(ledger.path + QStringLiteral("-shm")),
        "the operation dropped the engine's locks on the log's index");
    // Still a working ledger for this desk.
    QVERIFY(ledger.db->exec(QStringLiteral("UPDATE Customers SET RagioneSociale = 'Bianchi'")));
    // Closing the desk's connection lets integrity() judge the file after the update.
    ledger.db.reset();
    QCOMPARE(integrity(ledger.path), QStringLiteral("ok"));
}

void TestLedgerFiles::companionsAreTheLedger_data()
{
    // How the target is spelled, from the test's folder; "link" names a
    // symbolic link made to the ledger's log first, "hard" a hard link to
    // the ledger.
    QTest::addColumn<QString>("target");
    QTest::newRow("the ledger") << QStringLiteral("ledger.mdb");
    QTest::newRow("its log") << QStringLiteral("ledger.mdb-wal");
    QTest::newRow("its log's index") << QStringLiteral("ledger.mdb-shm");
    QTest::newRow("its journal") << QStringLiteral("ledger.mdb-journal");
    QTest::newRow("letter case") << QStringLiteral("LEDGER.MDB-WAL");
    QTest::newRow("relative name") << QStringLiteral("sub/../ledger.mdb-shm");
    QTest::newRow("symbolic link") << QStringLiteral("link");
    QTest::newRow("hard link") << QStringLiteral("hard");
}

// Every spelling of the ledger or of one of its companion files must be refused as the ledger
// itself, both by the target check and by backup, creation and export. The log must stay
// unchanged, the locks held, and the one movement intact.
void TestLedgerFiles::companionsAreTheLedger()
{
    QFETCH(QString, target);
    HeldLedger ledger;
    QVERIFY(ledger.db);
    TestApp &app = ledger.app;
    // "sub" must exist for "sub/../ledger.mdb-shm" to lead back to the ledger's folder.
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(ledger.path + QStringLiteral("-wal"), app.path(QStringLiteral("link"))));
    // The hard link's name shares nothing with the ledger's, so only the file's identity ties the
    // two together.
    QVERIFY(::link(QFile::encodeName(ledger.path).constData(),
                QFile::encodeName(app.path(QStringLiteral("hard"))).constData())
        == 0);
    const QString path = app.path(target);
    const QByteArray walBefore = readFile(ledger.path + QStringLiteral("-wal"));

    // Refused whether the program is told which ledger it is or only holds it.
    QCOMPARE(LedgerFiles::checkTarget(path, { ledger.path }).problem,
        LedgerFiles::TargetProblem::Ledger);
    // With no list of ledgers given, the refusal has to come from the program holding the file.
    QCOMPARE(LedgerFiles::checkTarget(path).problem, LedgerFiles::TargetProblem::Ledger);
    QVERIFY(!Backup::copyLedger(ledger.path, path));
    QVERIFY(!Schema::createDatabaseFile(path));
    QCOMPARE(ArchiveExport::inspectTarget(path, ledger.path), ArchiveExport::Target::Database);

    // Nothing was touched: the log is as it was, the ledger sound.
    QCOMPARE(readFile(ledger.path + QStringLiteral("-wal")), walBefore);
    QVERIFY(locksHeld(ledger.path));
    ledger.db.reset();
    Database::letGoOfAll();
    QCOMPARE(integrity(ledger.path), QStringLiteral("ok"));
    auto db = Database::open(ledger.path);
    QVERIFY(db);
    // The movement added by HeldLedger is still the only one.
    QCOMPARE(countRows(*db, QStringLiteral("History")), 1);
}

void TestLedgerFiles::onlyRegularFilesAreReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("pipe") << QStringLiteral("fifo");
    QTest::newRow("socket") << QStringLiteral("socket");
    QTest::newRow("device through a link") << QStringLiteral("device");
}

// A folder, a FIFO, a Unix socket, or a symbolic link to a device stands at the target. The target
// check, backup, creation and export must all refuse it as not a regular file. Afterwards the
// target keeps the same inode and type, and no temporary part-file is left next to it.
void TestLedgerFiles::onlyRegularFilesAreReplaced()
{
    QFETCH(QString, kind);
    HeldLedger ledger;
    TestApp &app = ledger.app;
    const QString target = app.path(QStringLiteral("target"));
    int socketFd = -1;
    // The guard closes the socket on every way out, including an early return from a failed
    // QVERIFY.
    auto closeSocket = qScopeGuard([&socketFd] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("target")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(target);
        // Strict less-than leaves room for the terminating NUL, which the zero-initialised address
        // already holds.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding is what creates the socket file at the target path.
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
    }
    struct stat before { };
    // stat follows links, so for "device" it records the type of /dev/null, a character device,
    // and not the link.
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);

    QCOMPARE(LedgerFiles::checkTarget(target).problem, LedgerFiles::TargetProblem::NotRegularFile);
    const WriteResult copied = Backup::copyLedger(ledger.path, target);
    QVERIFY(!copied);
    const QString error = copied.text();
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
    QVERIFY(!Schema::createDatabaseFile(target));
    ArchiveExport::Settings settings;
    settings.databasePath = ledger.path;
    settings.outputPath = target;
    settings.regional = app.ctx().regional();
    QCOMPARE(ArchiveExport::run(settings).status, ArchiveExport::Status::TargetNotRegularFile);

    // Still what it was, and nothing was left beside it.
    struct stat after { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    // An unchanged inode shows the target was neither removed nor renamed over.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    // Hidden names containing "part", the form of an interrupted copy's temporary file, must not
    // appear.
    QCOMPARE(QDir(app.dir()).entryList({ QStringLiteral(".*part*") }, QDir::Files | QDir::Hidden),
        QStringList());
}

// A backup onto a symbolic link writes into the file the link names. The link remains a link, and
// the earlier text in real.mdb becomes a ledger holding the one movement.
void TestLedgerFiles::linksAreFollowedToWhatTheyName()
{
    HeldLedger ledger;
    TestApp &app = ledger.app;
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("copies")));
    const QString real = app.path(QStringLiteral("copies/real.mdb"));
    writeFile(real, "an earlier copy");
    const QString link = app.path(QStringLiteral("latest.mdb"));
    QVERIFY(QFile::link(real, link));
    const WriteResult copied = Backup::copyLedger(ledger.path, link);
    QVERIFY2(copied, qPrintable(copied.text()));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(Backup::checkLedger(real, Backup::CheckDepth::Quick).movements, 1);
}

void TestLedgerFiles::backupReportsAFailedStepAndLeavesNothing()
{
    HeldLedger ledger;
    TestApp &app = ledger.app;
    // A folder that takes no new file: the copy cannot be made beside the target.
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("closed")));
    writeFile(app.path(QStringLiteral("closed/old.mdb")), "an earlier copy");
    // A folder that cannot be changed takes no new file, so no copy can be built next to old.mdb.
    Immutable closed(app.path(QStringLiteral("closed")));
    if (!closed.ok())
        QSKIP("this file system cannot make a folder unchangeable");
    const WriteResult copied
        = Backup::copyLedger(ledger.path, app.path(QStringLiteral("closed/old.mdb")));
    QVERIFY(!copied);
    QVERIFY(!copied.reason().isEmpty());
    // The earlier copy survives the failed backup byte for byte.
    QCOMPARE(readFile(app.path(QStringLiteral("closed/old.mdb"))), QByteArray("an earlier copy"));
    // Nothing but old.mdb is in the folder: no half-made copy and no journal.
    QCOMPARE(QDir(app.path(QStringLiteral("closed")))
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("old.mdb") });
}

void TestLedgerFiles::backupOverALedgerJustClosedLetsGoOfIt()
{
    HeldLedger ledger;
    TestApp &app = ledger.app;
    // Another ledger, used a moment ago: the program still keeps it open.
    const QString other = app.path(QStringLiteral("other.mdb"));
    QVERIFY(Backup::copyLedger(ledger.path, other));
    {
        auto db = Database::open(other);
        QVERIFY(db);
        QVERIFY(db->exec(QStringLiteral("DELETE FROM History")));
    }
    // The connection has gone out of scope, yet the program still holds the file.
    QVERIFY(LedgerFiles::isHeld(other));
    const WriteResult copied = Backup::copyLedger(ledger.path, other);
    QVERIFY2(copied, qPrintable(copied.text()));
    // The backup had to let go of other.mdb before replacing it, and no log of the old contents
    // remains.
    QVERIFY(!LedgerFiles::isHeld(other));
    QVERIFY(!QFile::exists(other + QStringLiteral("-wal")));
    auto db = Database::open(other);
    QVERIFY(db);
    // One row, not zero: the DELETE done in the earlier copy is gone, replaced by the source's
    // single movement.
    QCOMPARE(countRows(*db, QStringLiteral("History")), 1);
    db.reset();
    Database::letGoOfAll();
    QCOMPARE(integrity(other), QStringLiteral("ok"));
}

void TestLedgerFiles::interruptedBackupsAreCleanedUp()
{
    HeldLedger ledger;
    TestApp &app = ledger.app;
    // The leftovers are named like a copy of copy.mdb in progress and its journal, carrying a
    // hex-like tag.
    const QStringList leftovers = { QStringLiteral(".copy.mdb.0badf00d.part"),
        QStringLiteral(".copy.mdb.0badf00d.part-journal") };
    for (const QString &name : leftovers) {
        writeFile(app.path(name), "half a copy");
        backdate(app.path(name));
    }
    // A new backup to the same name removes the old leftovers.
    QVERIFY(Backup::copyLedger(ledger.path, app.path(QStringLiteral("copy.mdb"))));
    for (const QString &name : leftovers)
        QVERIFY2(!QFile::exists(app.path(name)), qPrintable(name));
}

// A ledger left in write-ahead-log mode lies alone in a folder that cannot take new files, so no
// log or index can be created next to it. The start-up check and open must still succeed,
// read-only, and read the row.
void TestLedgerFiles::aLedgerAloneOnReadOnlyMediaOpensReadOnly()
{
    TestApp app;
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("media")));
    const QString path = app.path(QStringLiteral("media/ledger.mdb"));
    QVERIFY(Backup::copyLedger(app.createDatabase(QStringLiteral("source.mdb")), path));
    {
        // Used once by a desk: the file is left in write-ahead-log mode.
        auto db = Database::open(path);
        QVERIFY(db);
        QVERIFY(db->exec(QStringLiteral(
            "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES ('a', 'A', 1)")));
    }
    Database::letGoOfAll();
    // Letting go of every connection checkpoints the log away, so nothing but the ledger itself is
    // on the media.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
    // Bytes 18 and 19 of a SQLite header are the file format's write and read versions; 2 in both
    // marks write-ahead-log mode.
    QCOMPARE(readFile(path).mid(18, 2), QByteArray("\x02\x02", 2));

    Immutable media(app.path(QStringLiteral("media")));
    if (!media.ok())
        QSKIP("this file system cannot make a folder unchangeable");
    const DatabaseCheck check = DatabaseCheck::run(path);
    QVERIFY2(check.result == DatabaseCheck::Result::Ready, qPrintable(check.error));
    QVERIFY(check.readOnly);
    auto db = Database::open(path);
    QVERIFY(db);
    QVERIFY(db->isReadOnly());
    QCOMPARE(countRows(*db, QStringLiteral("Customers")), 1);
}

void TestLedgerFiles::theLogOfAnotherProgramsLedgerIsRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    // other.mdb exists next to these names, so its log, index and journal are refused even though
    // none of those files exists and the check is case-blind.
    QTest::newRow("its log") << "other.mdb-wal" << true;
    QTest::newRow("its index") << "other.mdb-shm" << true;
    QTest::newRow("its journal, other letter case") << "other.mdb-JOURNAL" << true;
    // No nothing.mdb exists, so the name alone ties this file to no ledger.
    QTest::newRow("a name like a log, of no file") << "nothing.mdb-wal" << false;
    QTest::newRow("a plain file") << "other-wal.mdb" << false;
}

void TestLedgerFiles::theLogOfAnotherProgramsLedgerIsRefused()
{
    // The ledger is not this program's: only its name says whose log it is.
    QFETCH(QString, target);
    QFETCH(bool, refused);
    TestApp app;
    QVERIFY(Backup::copyLedger(
        app.createDatabase(QStringLiteral("source.mdb")), app.path(QStringLiteral("other.mdb"))));
    Database::letGoOfAll();
    // Nothing holds other.mdb, so a refusal can only come from the names.
    QVERIFY(!LedgerFiles::isHeld(app.path(QStringLiteral("other.mdb"))));
    const LedgerFiles::TargetCheck check = LedgerFiles::checkTarget(app.path(target));
    QCOMPARE(check.problem,
        refused ? LedgerFiles::TargetProblem::Ledger : LedgerFiles::TargetProblem::None);
    // Backup must follow the target check: it succeeds exactly where no refusal is expected.
    QCOMPARE(Backup::copyLedger(app.path(QStringLiteral("source.mdb")), app.path(target)).ok(),
        !refused);
}

// A FIFO standing where the .ini file belongs must be refused when read and when written, without
// the open blocking while it waits for the other end. It must be left in place as it was.
void TestLedgerFiles::aPipeForTheIniFileNeverHangs()
{
    TestApp app;
    QCOMPARE(
        ::mkfifo(QFile::encodeName(app.path(QStringLiteral("database.ini"))).constData(), 0600), 0);
    QString line;
    QVERIFY(!ConfigFile::readFirstLine(app.dir(), QStringLiteral("database.ini"), &line));
    QString error;
    QVERIFY(!ConfigFile::writeOneLine(
        app.dir(), QStringLiteral("database.ini"), QStringLiteral("x.mdb"), &error));
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
    // The write did not replace the FIFO with a regular file.
    QVERIFY(!QFileInfo(app.path(QStringLiteral("database.ini"))).isFile());
}

void TestLedgerFiles::anEmptyOrForeignFileIsNotALedger_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short text") << QByteArray("hello");
    QTest::newRow("a page of text") << QByteArray(4096, 'x');
    // Only the 16-byte SQLite header magic, cut off before the rest of the header.
    QTest::newRow("a cut header") << QByteArray("SQLite format 3\0", 16);
}

// None of these contents is a ledger. Open fails with a "not a database file" message, and it
// leaves the bytes as they were, creates no log and keeps no hold on the file.
void TestLedgerFiles::anEmptyOrForeignFileIsNotALedger()
{
    QFETCH(QByteArray, bytes);
    TestApp app;
    const QString path = app.path(QStringLiteral("x.mdb"));
    writeFile(path, bytes);
    QString error;
    QVERIFY(!Database::open(path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("not a database file")), qPrintable(error));
    QCOMPARE(readFile(path), bytes);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!LedgerFiles::isHeld(path));
}

int main(int argc, char **argv)
{
    // The probe mode is checked before any Qt object exists, so the child only answers about the
    // lock and exits.
    if (argc == 3 && qstrcmp(argv[1], kProbeArgument) == 0)
        return probeLock(argv[2]);
    QApplication app(argc, argv);
    TestLedgerFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ledgerfiles.moc"
