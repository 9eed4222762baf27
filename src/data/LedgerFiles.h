// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a ledger lives in, and the program's rules for touching them.
//
// SQLite keeps its locks on a ledger as POSIX record locks, which belong to
// the process, not to the handle: closing ANY handle of the file, or of its
// -wal or -shm, drops every lock the process holds on it. Another program
// then believes it is alone, checkpoints, and deletes the log and its index
// while this program still writes into them: saves are lost and the file is
// damaged. So, while a connection of this program is open on a ledger,
// nothing but the engine opens that file or its companions:
//
// - every connection to a ledger file is opened and closed here
//   (`openConnection`, `closeConnection`), which keeps the list of the files
//   the program holds;
// - a file's first bytes (type sniffing) are read through `readStart`, which
//   never opens a held file and holds the list still while it reads;
// - a file about to be written is checked by `checkTarget` first: never a
//   ledger or its companions, never anything but a regular file.
//
// None of this applies to server ledgers, which are not files.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace LedgerFiles {

// The files the engine keeps beside a ledger: "-journal", "-wal", "-shm".
const QStringList &companionSuffixes();

// sqlite3_open_v2 on `path`, with the file entered in the program's list of
// held files before the engine can take any lock on it. Returns the
// engine's result code; *db is set even on failure (close it here too).
int openConnection(const QString &path, int flags, sqlite3 **db, const char *vfsPath = nullptr);
// Closes a connection opened by openConnection and takes it off the list.
void closeConnection(sqlite3 *db);

// True while a connection of the program is open on `path`, or on the
// ledger whose companion `path` is (any name that reaches it).
bool isHeld(const QString &path);

struct FileStart {
    bool held = false; // a ledger the program holds: nothing was read
    bool readable = false;
    QByteArray bytes; // at most the number asked for
    QString error;
};
// The first `n` bytes of the file at `path`, read without ever opening a
// file the program holds. Something that is not a regular file is not read.
FileStart readStart(const QString &path, qsizetype n);

enum class TargetProblem {
    None,
    Ledger, // a ledger (given, or held by the program) or one of its companions
    NotRegularFile, // exists and is a folder, a device, a pipe or a socket
};

struct TargetCheck {
    TargetProblem problem = TargetProblem::None;
    QString path; // the file that would be written: symbolic links followed
    bool exists = false; // something is there now
    bool ok() const { return problem == TargetProblem::None; }
};

// May a new file take the place of what is at `target`? Not when it is one of
// `ledgers` (file names; server addresses are skipped), a ledger the program
// holds, or a companion of either, whatever the spelling (links, relative
// names, letter case); not when it is named as the companion of a file that
// exists (another program's ledger); not when something exists there that is
// not a regular file. A symbolic link is followed to what it names and the rules apply
// there; `path` is the file a writer must then replace.
TargetCheck checkTarget(const QString &target, const QStringList &ledgers = {});

// The hidden temporary file a writer uses beside `target` (".NAME.xxxxxxxx.part").
QString temporaryBeside(const QString &target);
// Removes the temporary files that a run killed while writing at `target`
// left beside it (with their journals), never one that another run,
// in this program or another, is writing now.
void removeInterruptedWork(const QString &target);

// Makes the renaming of a file in `folder` survive a power cut (the folder's
// entry is written to disk). Best effort: some file systems refuse.
void syncFolder(const QString &folder);

} // namespace LedgerFiles
