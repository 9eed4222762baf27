// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LedgerFiles.h"

#include "data/SqliteEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileId {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool regular = false;
    bool operator==(const FileId &o) const
    {
        return valid && o.valid && dev == o.dev && ino == o.ino;
    }
};

// What the file system says of `path`, links followed. Asking never opens it.
FileId idOf(const QString &path)
{
    FileId id;
    struct stat st { };
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.valid = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.regular = S_ISREG(st.st_mode);
    }
    return id;
}

// The name of `path` with its folder written the one way the system knows it
// (links and "." or ".." resolved), the file's own name as given.
QString canonicalName(const QString &path)
{
    const QFileInfo info(path);
    QString folder = QDir(info.absolutePath()).canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return folder + QLatin1Char('/') + info.fileName();
}

// Follows symbolic links from `path` to the name they end at (which need not
// exist), as opening the name for writing would.
QString followLinks(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            break;
        current = QDir::cleanPath(next);
    }
    return current;
}

// Whether `a` and `b` name the same file: the same file on disk when both
// exist, else the same name, whatever the letter case (a case-insensitive
// file system would take one for the other).
bool sameFile(const QString &a, const QString &b)
{
    const FileId ia = idOf(a);
    const FileId ib = idOf(b);
    if (ia.valid && ib.valid)
        return ia == ib;
    return canonicalName(a).compare(canonicalName(b), Qt::CaseInsensitive) == 0;
}

struct HeldFile {
    sqlite3 *db = nullptr;
    QString path;
};

// The connections of the program on ledger files. The mutex is held while a
// connection opens or closes and while a file is read outside the engine, so
// no connection can begin between the check and the read.
struct Registry {
    QMutex mutex;
    QList<HeldFile> held;
};

Registry &registry()
{
    // Never destroyed: connections may still close while statics go.
    static auto *r = new Registry;
    return *r;
}

bool isLedgerOrCompanion(const QString &path, const QString &ledger)
{
    if (sameFile(path, ledger))
        return true;
    for (const QString &suffix : LedgerFiles::companionSuffixes())
        if (sameFile(path, ledger + suffix))
            return true;
    return false;
}

// Call with the registry's mutex held.
bool heldLocked(const QString &path)
{
    for (const HeldFile &f : std::as_const(registry().held))
        if (isLedgerOrCompanion(path, f.path))
            return true;
    return false;
}

bool isServerAddress(const QString &name)
{
    return name.startsWith(QLatin1String("postgresql://"))
        || name.startsWith(QLatin1String("postgres://"));
}

} // namespace

namespace LedgerFiles {

const QStringList &companionSuffixes()
{
    static const QStringList suffixes
        = { QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") };
    return suffixes;
}

int openConnection(const QString &path, int flags, sqlite3 **db, const char *vfsPath)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(vfsPath ? vfsPath : name.constData(), db, flags, nullptr);
    if (*db)
        r.held.append({ *db, QFileInfo(path).absoluteFilePath() });
    return rc;
}

void closeConnection(sqlite3 *db)
{
    if (!db)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (qsizetype i = 0; i < r.held.size(); ++i) {
        if (r.held.at(i).db == db) {
            r.held.removeAt(i);
            break;
        }
    }
    // Closed under the mutex: the engine may hold its locks until the end.
    sqlite3_close_v2(db);
}

bool isHeld(const QString &path)
{
    if (path.isEmpty() || isServerAddress(path))
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return heldLocked(path);
}

FileStart readStart(const QString &path, qsizetype n)
{
    FileStart start;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (heldLocked(path)) {
        start.held = true;
        return start;
    }
    const FileId id = idOf(path);
    if (!id.valid) {
        start.error = QStringLiteral("no file %1").arg(QDir::toNativeSeparators(path));
        return start;
    }
    // A device or a pipe might never answer.
    if (!id.regular) {
        start.error = QStringLiteral("not a regular file: %1").arg(QDir::toNativeSeparators(path));
        return start;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        start.error = file.errorString();
        return start;
    }
    start.bytes = file.read(n);
    start.readable = true;
    return start;
}

TargetCheck checkTarget(const QString &target, const QStringList &ledgers)
{
    TargetCheck check;
    check.path = followLinks(target);
    auto refused = [&check] {
        check.problem = TargetProblem::Ledger;
        return check;
    };
    for (const QString &name : ledgers)
        if (!name.isEmpty() && !isServerAddress(name) && isLedgerOrCompanion(check.path, name))
            return refused();
    // The log files of a ledger another program may be using now: their
    // name says whose they are.
    for (const QString &suffix : companionSuffixes()) {
        if (check.path.endsWith(suffix, Qt::CaseInsensitive)) {
            const QString base = check.path.chopped(suffix.size());
            if (idOf(base).valid || QFileInfo(base).isSymLink())
                return refused();
        }
    }
    // A ledger used a moment ago and kept open only to spare the next
    // opening is let go of: it is not in use.
    SqliteEngine::letGo(check.path);
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        if (heldLocked(check.path))
            return refused();
    }
    const FileId id = idOf(check.path);
    check.exists = id.valid;
    if (id.valid && !id.regular)
        check.problem = TargetProblem::NotRegularFile;
    return check;
}

QString temporaryBeside(const QString &target)
{
    const QFileInfo to(target);
    return to.absolutePath() + QStringLiteral("/.") + to.fileName()
        + QStringLiteral(".%1.part")
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void removeInterruptedWork(const QString &target)
{
    const QFileInfo to(target);
    const QDir dir = to.absoluteDir();
    const QString prefix = QLatin1Char('.') + to.fileName() + QLatin1Char('.');
    static const QRegularExpression partName(
        QStringLiteral("^[0-9a-f]{8}\\.part(-journal|-wal|-shm)?$"));
    const QStringList found = dir.entryList(
        { prefix + QStringLiteral("*") }, QDir::Files | QDir::Hidden | QDir::System);
    // A run that has made its file a moment ago may not have locked it yet.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-2);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (const QString &name : found) {
        if (!partName.match(name.mid(prefix.size())).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        QString main = path;
        for (const QString &suffix : companionSuffixes())
            if (main.endsWith(suffix))
                main.chop(suffix.size());
        if (heldLocked(main) || QFileInfo(path).lastModified().toUTC() > recent)
            continue;
        // Another program writing it holds the engine's lock on it.
        const int fd = ::open(QFile::encodeName(main).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct flock probe { };
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            const bool locked = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
            ::close(fd);
            if (locked)
                continue;
        }
        QFile::remove(path);
    }
}

void syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace LedgerFiles
