// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the program replaces a file: the new contents are written into
// a hidden temporary file beside the target (".NAME.xxxxxxxx.part"), flushed
// and synced to disk, and only then renamed over the target, whose folder is
// synced in turn. A failure or a cancel at any point leaves the earlier file
// as it was and no temporary file behind; a power cut leaves the old file or
// the new one, never half of either.
//
// The ledger rules are kept here, once, for every writer (backup, creation,
// export, PDF, the call journal, the refused rows' list), through
// LedgerFiles::checkTarget, before the temporary file is made and again just
// before the rename:
// - only a regular file is replaced (never a folder, a device, a pipe);
// - never a ledger given by the caller or held by the program, nor its
//   -journal, -wal or -shm, by any name (links, relative names, letter case);
// - a symbolic link is followed: what it names is replaced, the link stays;
// - a ledger the program keeps open only to spare the next opening is let go
//   of first (checkTarget does it), so nothing of the program holds the file
//   being replaced.
//
// Two kinds of writer fill the temporary file: a stream (the program writes
// through device()), or the database engine, which is given temporaryPath()
// and must have closed every connection to it before commit().

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

// What became of a write: done, or what stopped it, the file it concerns and
// the system's own reason.
class WriteResult {
public:
    enum class Problem {
        None,
        Ledger, // the target is a ledger (given or held) or one of its files
        NotRegularFile, // a folder, a device, a pipe or a socket is there
        CannotCreate, // no temporary file could be made beside the target
        CannotWrite, // writing or syncing the new contents failed
        CannotReplace, // the finished file could not take the target's place
    };

    static WriteResult done(const QString &path);
    static WriteResult failed(Problem problem, const QString &path, const QString &reason = {});

    bool ok() const { return m_problem == Problem::None; }
    explicit operator bool() const { return ok(); }
    Problem problem() const { return m_problem; }
    // The file the user named (links followed), as the system writes it.
    const QString &path() const { return m_path; }
    // The system's reason ("No space left on device"), when it gave one.
    const QString &reason() const { return m_reason; }
    // The file and what happened to it, in one line for a message or a log:
    // "PATH: REASON", or the refusal in words.
    QString text() const;

private:
    Problem m_problem = Problem::None;
    QString m_path;
    QString m_reason;
};

class AtomicFile {
public:
    enum class Filler {
        Stream, // written through device()
        Engine, // written by the database engine at temporaryPath()
    };

    // `ledgers` are the ledgers the new file must never replace besides the
    // ones the program holds (file names; server addresses are skipped).
    explicit AtomicFile(const QString &target, const QStringList &ledgers = {});
    // Removes the temporary file unless commit() put it in place.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Checks the target and names the temporary file beside it: for a
    // stream, makes it and opens it for writing with `mode` added (e.g.
    // Unbuffered); the engine makes it itself. The leftovers of an
    // interrupted earlier run at that target are removed.
    WriteResult open(Filler filler = Filler::Stream, QIODevice::OpenMode mode = {});
    // The open temporary file of a Stream writer; null otherwise.
    QFileDevice *device();
    QString temporaryPath() const { return m_temporary; }
    // The file that commit() replaces: the target, links followed.
    QString targetPath() const { return m_path; }

    // Flushes and syncs the temporary file, checks the target again, renames
    // the file over it and syncs the folder. On any failure the temporary
    // file is removed and the target left as it was.
    WriteResult commit();
    // Drops the temporary file; the target stays as it was.
    void cancel();

    // For tests: called just before the rename, with the temporary file and
    // the target (a test makes the rename fail there). Empty: none.
    using RenameHook = std::function<void(const QString &temporary, const QString &target)>;
    static void setBeforeRename(RenameHook hook);

private:
    void removeTemporary();

    QString m_target;
    QStringList m_ledgers;
    QString m_path;
    QString m_temporary;
    Filler m_filler = Filler::Stream;
    QFile m_file;
    bool m_committed = false;
};

// `bytes` as the whole new contents of `target`, atomically (see AtomicFile).
WriteResult saveToFile(
    const QString &target, const QByteArray &bytes, const QStringList &ledgers = {});

// Writes `bytes` over the existing regular file `target` where it is, for a
// folder that takes no new file (no temporary file can be made there). Not
// atomic: a failure part way may cost the earlier contents, and the caller
// says so. The same ledger rules apply.
WriteResult overwriteInPlace(
    const QString &target, const QByteArray &bytes, const QStringList &ledgers = {});
