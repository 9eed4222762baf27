// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/AtomicFile.h"

#include "data/LedgerFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One hook shared by every AtomicFile, made on first use; setBeforeRename replaces it, and an
// empty function means commit() calls nothing.
AtomicFile::RenameHook &beforeRename()
{
    static AtomicFile::RenameHook hook;
    return hook;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the ledger rules say of `target`; a refusal names the file as given.
WriteResult judged(const LedgerFiles::TargetCheck &where, const QString &target)
{
    // A ledger refusal names the file as the caller wrote it, and a non-regular file names the
    // resolved path; with no problem, the result holds the resolved path, which callers take as
    // m_path.
    switch (where.problem) {
    case LedgerFiles::TargetProblem::Ledger:
        return WriteResult::failed(WriteResult::Problem::Ledger, target);
    case LedgerFiles::TargetProblem::NotRegularFile:
        return WriteResult::failed(WriteResult::Problem::NotRegularFile, where.path);
    case LedgerFiles::TargetProblem::None:
        break;
    }
    return WriteResult::done(where.path);
}

// A file of the engine's: its journal and logs go with it.
void removeWithCompanions(const QString &path)
{
    // The results are not checked, so a companion that does not exist is simply passed over.
    QFile::remove(path);
    for (const QString &suffix : LedgerFiles::companionSuffixes())
        QFile::remove(path + suffix);
}

// Writes the file's data and size to disk. A file the engine wrote is opened
// for this only once no connection of the program holds it.
int syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Returns 0 on success, otherwise the errno of the failed open or fsync; the descriptor is
    // closed either way.
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

} // namespace

WriteResult WriteResult::done(const QString &path)
{
    WriteResult r;
    r.m_path = QDir::toNativeSeparators(path);
    return r;
}

WriteResult WriteResult::failed(Problem problem, const QString &path, const QString &reason)
{
    WriteResult r;
    r.m_problem = problem;
    r.m_path = QDir::toNativeSeparators(path);
    r.m_reason = reason;
    return r;
}

QString WriteResult::text() const
{
    switch (m_problem) {
    case Problem::None:
        return m_path;
    case Problem::Ledger:
        return QStringLiteral("%1 is a ledger or one of its files").arg(m_path);
    case Problem::NotRegularFile:
        return QStringLiteral("%1 is not a regular file").arg(m_path);
    case Problem::CannotCreate:
    case Problem::CannotWrite:
    case Problem::CannotReplace:
        break;
    }
    // The three write failures read "PATH: REASON", or just PATH when no reason was given.
    return m_reason.isEmpty() ? m_path : m_path + QStringLiteral(": ") + m_reason;
}

AtomicFile::AtomicFile(const QString &target, const QStringList &ledgers) :
      m_target(target), m_ledgers(ledgers)
{ }

AtomicFile::~AtomicFile()
{
    // A committed file already stands at the target; anything else is dropped.
    if (!m_committed)
        cancel();
}

void AtomicFile::setBeforeRename(RenameHook hook) { beforeRename() = std::move(hook); }

QFileDevice *AtomicFile::device() { return m_file.isOpen() ? &m_file : nullptr; }

WriteResult AtomicFile::open(Filler filler, QIODevice::OpenMode mode)
{
    // Starting over drops the temporary file of any earlier open, so calling open() twice leaves
    // nothing behind.
    cancel();
    m_filler = filler;
    m_committed = false;
    if (m_target.isEmpty())
        return WriteResult::failed(
            WriteResult::Problem::CannotCreate, m_target, QStringLiteral("no file name was given"));
    const LedgerFiles::TargetCheck where = LedgerFiles::checkTarget(m_target, m_ledgers);
    if (const WriteResult rules = judged(where, m_target); !rules)
        return rules;
    m_path = where.path;
    LedgerFiles::removeInterruptedWork(m_path);
    if (filler == Filler::Engine) {
        // The engine makes the file itself (and refuses one that exists).
        m_temporary = LedgerFiles::temporaryBeside(m_path);
        // Nothing exists on disk yet, so device() stays null and commit() works on the file the
        // engine makes at temporaryPath().
        return WriteResult::done(m_path);
    }
    // A name no one else uses: made here, never an existing file opened.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = LedgerFiles::temporaryBeside(m_path);
        // O_EXCL fails with EEXIST when the name is taken, so a clash only tries another name;
        // after 16 clashes EEXIST's reason is returned, and any other error is returned at once.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return WriteResult::failed(
                WriteResult::Problem::CannotCreate, m_path, systemReason(errno));
        }
        m_temporary = candidate;
        // From here the QFile closes the descriptor itself; only when it will not take it is the
        // descriptor closed by hand.
        if (!m_file.open(fd, QIODevice::WriteOnly | mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            const QString why = m_file.errorString();
            removeTemporary();
            return WriteResult::failed(WriteResult::Problem::CannotCreate, m_path, why);
        }
        return WriteResult::done(m_path);
    }
    return WriteResult::failed(WriteResult::Problem::CannotCreate, m_path, systemReason(EEXIST));
}

WriteResult AtomicFile::commit()
{
    // Refused before open() and after a successful commit(), when m_temporary is empty or
    // m_committed is set.
    if (m_temporary.isEmpty() || m_committed)
        return WriteResult::failed(
            WriteResult::Problem::CannotWrite, m_path, QStringLiteral("the file was not opened"));
    // Every failure from here on removes the temporary file, so the target stays untouched.
    auto failed = [this](WriteResult::Problem problem, const QString &why) {
        cancel();
        return WriteResult::failed(problem, m_path, why);
    };
    if (m_filler == Filler::Stream) {
        // A short write does not tell why; trying the rest again does.
        const bool flushed = m_file.flush() || m_file.flush();
        if (!flushed || m_file.error() != QFileDevice::NoError)
            return failed(WriteResult::Problem::CannotWrite, m_file.errorString());
        // The data reaches the disk before the rename; otherwise a power cut after it could leave
        // the target's name on a file whose contents were never written.
        if (::fsync(m_file.handle()) != 0)
            return failed(WriteResult::Problem::CannotWrite, systemReason(errno));
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            return failed(WriteResult::Problem::CannotWrite, m_file.errorString());
    } else {
        // An engine file still held by a connection of the program is refused rather than synced
        // and moved.
        if (LedgerFiles::isHeld(m_temporary))
            return failed(
                WriteResult::Problem::CannotWrite, QStringLiteral("the new file is still open"));
        if (const int error = syncFile(m_temporary))
            return failed(WriteResult::Problem::CannotWrite, systemReason(error));
    }
    // The target may have changed while the file was written; this also lets
    // go of a ledger kept open there.
    const LedgerFiles::TargetCheck where = LedgerFiles::checkTarget(m_target, m_ledgers);
    if (const WriteResult rules = judged(where, m_target); !rules) {
        cancel();
        return rules;
    }
    m_path = where.path;
    struct stat before { };
    // The new file takes the permission bits of the file it replaces; with no earlier file it
    // keeps the mode it was created with.
    if (::stat(QFile::encodeName(m_path).constData(), &before) == 0)
        ::chmod(QFile::encodeName(m_temporary).constData(), before.st_mode & 07777);
    // A journal or log left beside the target by a crash belongs to the file
    // being replaced; the engine would roll it into the new database.
    if (m_filler == Filler::Engine)
        for (const QString &suffix : LedgerFiles::companionSuffixes())
            QFile::remove(m_path + suffix);
    // The hook runs after every check and sync, at the last moment before the rename.
    if (beforeRename())
        beforeRename()(m_temporary, m_path);
    // rename() replaces the target in one step only within one file system, which placing the
    // temporary file beside the target ensures.
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData())
        != 0)
        return failed(WriteResult::Problem::CannotReplace, systemReason(errno));
    // Marked committed and the name cleared first, so neither the destructor nor cancel() can
    // delete the file now at the target.
    m_committed = true;
    m_temporary.clear();
    // The folder is synced so that the new directory entry itself survives a power cut.
    LedgerFiles::syncFolder(QFileInfo(m_path).absolutePath());
    return WriteResult::done(m_path);
}

void AtomicFile::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    removeTemporary();
}

void AtomicFile::removeTemporary()
{
    if (m_temporary.isEmpty())
        return;
    // A file the engine made may have a journal or log beside it, which is removed with it.
    if (m_filler == Filler::Engine)
        removeWithCompanions(m_temporary);
    else
        QFile::remove(m_temporary);
    m_temporary.clear();
}

WriteResult saveToFile(const QString &target, const QByteArray &bytes, const QStringList &ledgers)
{
    AtomicFile file(target, ledgers);
    if (const WriteResult opened = file.open(); !opened)
        return opened;
    QFileDevice *out = file.device();
    // A write may take fewer bytes than asked; for example, 10 bytes taken as 6 and then 4 end the
    // loop with from at 10.
    for (qsizetype from = 0; from < bytes.size();) {
        const qint64 n = out->write(bytes.constData() + from, bytes.size() - from);
        if (n <= 0) {
            // The reason, where the device keeps one, is seen by commit().
            break;
        }
        from += n;
    }
    return file.commit();
}

WriteResult overwriteInPlace(
    const QString &target, const QByteArray &bytes, const QStringList &ledgers)
{
    const LedgerFiles::TargetCheck where = LedgerFiles::checkTarget(target, ledgers);
    if (const WriteResult rules = judged(where, target); !rules)
        return rules;
    // Only an existing file is written to: none is created here, and a missing one reports the
    // system's reason for ENOENT.
    if (!where.exists)
        return WriteResult::failed(
            WriteResult::Problem::CannotCreate, where.path, systemReason(ENOENT));
    QFile file(where.path);
    // Truncate empties the file at once, so any later failure can leave it short; Unbuffered makes
    // each write fail where it happens.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return WriteResult::failed(
            WriteResult::Problem::CannotWrite, where.path, file.errorString());
    for (qsizetype from = 0; from < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + from, bytes.size() - from);
        if (n <= 0)
            return WriteResult::failed(
                WriteResult::Problem::CannotWrite, where.path, file.errorString());
        from += n;
    }
    if (::fsync(file.handle()) != 0)
        return WriteResult::failed(
            WriteResult::Problem::CannotWrite, where.path, systemReason(errno));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return WriteResult::failed(
            WriteResult::Problem::CannotWrite, where.path, file.errorString());
    return WriteResult::done(where.path);
}
