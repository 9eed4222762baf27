// SPDX-License-Identifier: GPL-3.0-or-later
// The one writer that replaces files: a regular file is replaced whole or not
// at all, a link's target is replaced and the link stays, anything else
// (folders, pipes, devices, ledgers and their files by any name) is refused,
// and a failed write or rename leaves the earlier file and no temporary file.
#include "TestFixture.h"
#include "data/AtomicFile.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The hidden temporary files left in `dir`.
QStringList leftovers(const QString &dir)
{
    // Dirs and System are listed too, so a temporary left behind as a folder or special file is
    // caught as well as a plain one; an empty list means nothing was left.
    return QDir(dir).entryList({ QStringLiteral(".*.part*") },
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

// WriteResult reports paths with native separators, so each expected path passes through this
// before it is compared.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Size and time of a file, read without opening it (a held ledger must not be
// opened outside the engine).
QString stamp(const QString &path)
{
    const QFileInfo info(path);
    // Putting the size and the milliseconds since the epoch in one string lets a single comparison
    // catch a write that changed either of them.
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void replacesARegularFile_data();
    void replacesARegularFile();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void refusesLedgersAndTheirFiles_data();
    void refusesLedgersAndTheirFiles();
    void followsASymbolicLink();
    void aCancelLeavesTheEarlierFile();
    void aFailedWriteLeavesTheEarlierFile();
    void aFailedRenameNamesTheFileAndTheReason();
};

void TestAtomicFile::replacesARegularFile_data()
{
    QTest::addColumn<QByteArray>("earlier"); // null: no file there before
    QTest::newRow("a new file") << QByteArray();
    QTest::newRow("an earlier file") << QByteArray("earlier contents, longer than the new ones");
    // QByteArray("") is empty but not null, so unlike the first row this one does write an earlier
    // file, of zero length.
    QTest::newRow("an empty file") << QByteArray("");
}

void TestAtomicFile::replacesARegularFile()
{
    QFETCH(QByteArray, earlier);
    TestApp app;
    const QString target = app.path(QStringLiteral("list.txt"));
    if (!earlier.isNull()) {
        writeFile(target, earlier);
        // Mode 0600 on the earlier file is what the stat check at the end of the test looks for on
        // the replaced one.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
    // The bytes are expected back exactly, "\r" included, so the save must do no line-end
    // translation.
    const WriteResult r = saveToFile(target, "new\r\n");
    QVERIFY2(r, qPrintable(r.text()));
    QCOMPARE(r.problem(), WriteResult::Problem::None);
    QCOMPARE(r.path(), native(target));
    QCOMPARE(readFile(target), QByteArray("new\r\n"));
    QVERIFY(QFileInfo(target).isFile());
    QCOMPARE(leftovers(app.dir()), QStringList());
    // The earlier file's permissions stay with its name.
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // Only rows with an earlier file check the mode; for a new file no mode was set to compare
    // against.
    if (!earlier.isNull())
        QCOMPARE(int(st.st_mode & 0777), 0600);
}

void TestAtomicFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("make");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a folder with files") << "full folder";
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a device") << "device";
    QTest::newRow("a link to a device") << "device link";
    QTest::newRow("a link to a folder") << "folder link";
}

void TestAtomicFile::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, make);
    TestApp app;
    QString target = app.path(QStringLiteral("out"));
    // For links this becomes the place the link leads to, since the refusal names that path and
    // not the link.
    QString reached = target; // what the refusal names
    if (make == QLatin1String("folder") || make == QLatin1String("full folder")) {
        QVERIFY(QDir().mkdir(target));
        if (make == QLatin1String("full folder"))
            writeFile(target + QStringLiteral("/inside.txt"), "kept");
    } else if (make == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (make == QLatin1String("device")) {
        target = reached = QStringLiteral("/dev/null");
    } else if (make == QLatin1String("device link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
        reached = QStringLiteral("/dev/null");
    } else {
        // The remaining row is "folder link": a real folder named "folder", with "out" made as a
        // link to it.
        reached = app.path(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(reached));
        QVERIFY(QFile::link(reached, target));
    }
    const WriteResult r = saveToFile(target, "new");
    QVERIFY(!r);
    QCOMPARE(r.problem(), WriteResult::Problem::NotRegularFile);
    QCOMPARE(r.path(), native(reached));
    QVERIFY2(r.text().contains(native(reached)), qPrintable(r.text()));
    // After a refusal, whatever was at the path is still there and is still not a regular file.
    QVERIFY(QFileInfo::exists(reached) && !QFileInfo(reached).isFile());
    if (make == QLatin1String("full folder"))
        QCOMPARE(readFile(target + QStringLiteral("/inside.txt")), QByteArray("kept"));
    QCOMPARE(leftovers(app.dir()), QStringList());

    // The same through a writer that streams, and one the engine fills.
    AtomicFile stream(target);
    QCOMPARE(stream.open().problem(), WriteResult::Problem::NotRegularFile);
    QVERIFY(!stream.device());
    AtomicFile engine(target);
    QCOMPARE(
        engine.open(AtomicFile::Filler::Engine).problem(), WriteResult::Problem::NotRegularFile);
    QCOMPARE(leftovers(app.dir()), QStringList());
}

void TestAtomicFile::refusesLedgersAndTheirFiles_data()
{
    QTest::addColumn<QString>("name"); // the target, beside the ledger "ledger.mdb"
    QTest::addColumn<bool>("held"); // the program has the ledger open
    QTest::addColumn<bool>("given"); // the caller names the ledger as one to keep
    QTest::addColumn<QString>("linkTo"); // the target made a link to this, when not empty

    QTest::newRow("the ledger named") << "ledger.mdb" << false << true << "";
    QTest::newRow("the ledger held") << "ledger.mdb" << true << false << "";
    QTest::newRow("the held ledger in capitals") << "LEDGER.MDB" << true << false << "";
    QTest::newRow("the held ledger by another path") << "sub/../ledger.mdb" << true << false << "";
    QTest::newRow("a link to the held ledger") << "link.mdb" << true << false << "ledger.mdb";
    QTest::newRow("its log") << "ledger.mdb-wal" << true << false << "";
    QTest::newRow("its index") << "ledger.mdb-shm" << true << false << "";
    // This row and the next are neither held nor named, yet both expect a refusal; the file names
    // beside the existing ledger are enough.
    QTest::newRow("its journal") << "ledger.mdb-journal" << false << false << "";
    QTest::newRow("the log of another program's ledger")
        << "ledger.mdb-wal" << false << false << "";
    QTest::newRow("the named ledger's index in capitals")
        << "LEDGER.MDB-SHM" << false << true << "";
    QTest::newRow("a link to its log") << "copy" << true << false << "ledger.mdb-wal";
}

void TestAtomicFile::refusesLedgersAndTheirFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, held);
    QFETCH(bool, given);
    QFETCH(QString, linkTo);
    TestApp app;
    const QString ledger = app.createDatabase(QStringLiteral("ledger.mdb"));
    // This is made before any target is resolved, so "sub/../ledger.mdb" leads back to the ledger
    // and the row checks a path that differs only in spelling.
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("sub")));
    Database::letGoOfAll();
    std::unique_ptr<Database> desk;
    if (held) {
        desk = Database::open(ledger);
        QVERIFY(desk);
        // A write through the held connection means the refusal is tried while the ledger is open
        // and changed, and the stamps taken next record that state.
        QVERIFY(desk->exec(QStringLiteral("UPDATE Customers SET RagioneSociale = 'x'")));
    }
    const QString target = app.path(name);
    if (!linkTo.isEmpty())
        QVERIFY(QFile::link(app.path(linkTo), target));
    const QString before = stamp(ledger);
    // Where no -wal file exists, both stamps read the same missing file and must still match
    // afterwards.
    const QString walBefore = stamp(ledger + QStringLiteral("-wal"));

    const WriteResult r
        = saveToFile(target, "not a ledger", given ? QStringList { ledger } : QStringList {});
    QVERIFY(!r);
    QCOMPARE(r.problem(), WriteResult::Problem::Ledger);
    // Unlike the refusal of non-regular files, this one names the target as given, even when the
    // target is a link.
    QCOMPARE(r.path(), native(target));
    QCOMPARE(stamp(ledger), before);
    QCOMPARE(stamp(ledger + QStringLiteral("-wal")), walBefore);
    QCOMPARE(leftovers(app.dir()), QStringList());
    if (!linkTo.isEmpty())
        QVERIFY(QFileInfo(target).isSymLink());
    desk.reset();
    Database::letGoOfAll();
    // Once the desk is dropped the ledger must still open, which shows the refused save left it
    // usable.
    QVERIFY(Database::open(ledger));
}

void TestAtomicFile::followsASymbolicLink()
{
    TestApp app;
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("real")));
    const QString real = app.path(QStringLiteral("real/list.txt"));
    const QString link = app.path(QStringLiteral("list.txt"));
    writeFile(real, "earlier");
    QVERIFY(QFile::link(real, link));
    const WriteResult r = saveToFile(link, "new");
    QVERIFY2(r, qPrintable(r.text()));
    // A save through a link reports the real file's path and writes there, while the link itself
    // stays a link.
    QCOMPARE(r.path(), native(real));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(readFile(real), QByteArray("new"));
    QCOMPARE(leftovers(app.dir()), QStringList());
    // Neither folder may keep a temporary, not the link's and not the target's.
    QCOMPARE(leftovers(app.path(QStringLiteral("real"))), QStringList());

    // A link to a file not made yet: the file is made where it points.
    const QString dangling = app.path(QStringLiteral("later.txt"));
    // The link points at a file not made yet; the save is expected to make real/later.txt and keep
    // the link.
    QVERIFY(QFile::link(app.path(QStringLiteral("real/later.txt")), dangling));
    QVERIFY(saveToFile(dangling, "made"));
    QVERIFY(QFileInfo(dangling).isSymLink());
    QCOMPARE(readFile(app.path(QStringLiteral("real/later.txt"))), QByteArray("made"));
}

void TestAtomicFile::aCancelLeavesTheEarlierFile()
{
    TestApp app;
    const QString target = app.path(QStringLiteral("list.txt"));
    writeFile(target, "earlier");
    {
        AtomicFile file(target);
        QVERIFY(file.open());
        QVERIFY(file.device());
        // 15 is the length of "half of the new".
        QCOMPARE(file.device()->write("half of the new"), 15);
        // While the writer is open, exactly one temporary exists and the target still holds its
        // earlier contents.
        QCOMPARE(leftovers(app.dir()).size(), 1);
        QCOMPARE(readFile(target), QByteArray("earlier"));
        // Dropped without a commit.
    }
    QCOMPARE(readFile(target), QByteArray("earlier"));
    QCOMPARE(leftovers(app.dir()), QStringList());
    AtomicFile file(target);
    QVERIFY(file.open());
    file.device()->write("half");
    // cancel() is expected to discard the temporary in the same way that dropping the writer does.
    file.cancel();
    QCOMPARE(readFile(target), QByteArray("earlier"));
    QCOMPARE(leftovers(app.dir()), QStringList());
}

void TestAtomicFile::aFailedWriteLeavesTheEarlierFile()
{
#ifdef Q_OS_LINUX
    TestApp app;
    const QString target = app.path(QStringLiteral("list.txt"));
    writeFile(target, "earlier");
    // A disk that fills up part way: no file may grow beyond 200 bytes.
    rlimit previous {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 200;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const WriteResult r = saveToFile(target, QByteArray(10000, 'x'));
    // The limit and the handler are restored before any check, since a failing check returns at
    // once and would leave the 200-byte cap on the rest of the run.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!r);
    QCOMPARE(r.problem(), WriteResult::Problem::CannotWrite);
    QCOMPARE(r.path(), native(target));
    // The reason is the system's text for EFBIG, and text() is the native path, then ": ", then
    // that reason.
    QCOMPARE(r.reason(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(r.text(), native(target) + QStringLiteral(": ") + r.reason());
    QCOMPARE(readFile(target), QByteArray("earlier"));
    QCOMPARE(leftovers(app.dir()), QStringList());
#else
    QSKIP("file size limits are set this way on Linux only");
#endif
}

void TestAtomicFile::aFailedRenameNamesTheFileAndTheReason()
{
    TestApp app;
    const QString target = app.path(QStringLiteral("list.txt"));
    // Just before the rename something else takes the name: a folder with a
    // file in it, which no rename may replace (whoever runs the test).
    AtomicFile::setBeforeRename([&target](const QString &, const QString &) {
        QDir().mkdir(target);
        QFile inside(target + QStringLiteral("/inside.txt"));
        if (inside.open(QIODevice::WriteOnly))
            inside.write("kept");
    });
    // The guard clears the hook on every way out of the test, a failing check included, so the
    // hook does not stay set after this test.
    const auto noHook = qScopeGuard([] { AtomicFile::setBeforeRename({}); });
    const WriteResult r = saveToFile(target, "new");
    QVERIFY(!r);
    QCOMPARE(r.problem(), WriteResult::Problem::CannotReplace);
    QCOMPARE(r.path(), native(target));
    // Renaming a file over a folder fails with EISDIR, and the result is expected to carry that as
    // its reason.
    QCOMPARE(r.reason(), QString::fromLocal8Bit(std::strerror(EISDIR)));
    QCOMPARE(r.text(), native(target) + QStringLiteral(": ") + r.reason());
    // The folder the hook put in place keeps its file, and the temporary is gone.
    QCOMPARE(readFile(target + QStringLiteral("/inside.txt")), QByteArray("kept"));
    QCOMPARE(leftovers(app.dir()), QStringList());
}

QTEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
