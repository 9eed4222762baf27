// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal of the call being timed: a small file beside autore.ini that
// holds what the call desk shows (customer, description, date, start time,
// operator) and when it was last written. It is replaced atomically at the
// start of the call and at every change of a field, and removed once the call
// is saved or abandoned; a journal still there at the next start is a call
// that the program did not live to save.
//
// Every desk keeps a journal of its own. A folder has kPlaces places for
// them: running-call.json, then running-call-2.json, running-call-3.json, ...
// A desk holds a place with a lock file beside its journal (NAME.lock) for as
// long as it keeps the journal, so two copies of the program started from the
// same folder never write the same file, and no copy offers to reopen a call
// that is still running; the lock of a program that died is taken over. A
// place whose journal is still there while nobody holds it keeps a call not
// yet taken back (perhaps of another ledger): a new call never writes over it.
//
// A journal is read with care: only a regular file (never through a link, never
// a pipe or a device), never more than kMaxSize bytes, and only when it has the
// shape the desk writes; anything else is damaged and is moved aside.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

class QLockFile;

struct JournalCall {
    QString ledger; // the database the call is for
    QString customer;
    QString description;
    QString data; // the date box, as typed
    QString startTime; // the start box, as typed
    QString author;
    QDateTime written; // the moment of the last write

    // False when the last write cannot be the end of a real call: after `now`
    // (the clock was moved), before the start, or more than kLongestCall after
    // it (a desk left timing, or a clock put right). Such a call is never
    // charged by its journal's times: the operator sets the end.
    bool timesBelievable(const QDateTime &now, const QLocale &regional) const;

    // No support call lasts half a working day; a journal written later than
    // this after its start holds the length of a desk left open, not of a call.
    // (The token rule reads the times of day only, so past a day it would even
    // count the wrong length.)
    static constexpr qint64 kLongestCall = 4 * 60 * 60; // seconds
};

// Why a journal left behind cannot be offered back.
enum class JournalDamage {
    None,
    TooLarge, // larger than CallJournal::kMaxSize: refused unread
    NotAFile, // a link, a folder, a pipe, a device...
    Unreadable, // the system refused to open or read it
    BadContents, // cut short, not JSON, or not the shape the desk writes
};

// A journal found in a place no running desk holds, read with the place's
// lock taken: while this object lives no other copy of the program offers it
// or writes over it. Letting it go leaves the file where it is.
struct LeftJournal {
    LeftJournal();
    ~LeftJournal();
    LeftJournal(LeftJournal &&) noexcept;
    LeftJournal &operator=(LeftJournal &&) noexcept;

    int place = 0;
    QString path;
    JournalDamage damage = JournalDamage::None;
    QString detail; // the system's reason, when unreadable
    JournalCall call; // when not damaged

    // Removes the journal and lets its place go.
    void discard();
    // Renames a damaged journal to NAME.damaged-yyyyMMdd-HHmmss (the moment
    // `now`) beside it, so it is reported once and kept for whoever wants to
    // look at it. The new path, or an empty text with `error` set when it
    // could not be moved.
    QString moveAside(const QDateTime &now, QString *error);

    std::unique_ptr<QLockFile> lock;
};

class CallJournal {
public:
    static constexpr char kFileName[] = "running-call.json";
    // More desks than this in one folder are not an office but a fault: the
    // operator of one more is told that the call is not protected.
    static constexpr int kPlaces = 16;
    // A journal holds a few boxes of at most a few hundred characters (a
    // description is saved up to 255) and the ledger's path or address: under
    // 2 KiB even with every character escaped. 64 KiB is ample for anything a
    // desk writes and small enough to read in one go; a larger file is not a
    // journal of ours and is refused without being read.
    static constexpr qint64 kMaxSize = 64 * 1024;

    // Why a desk keeps no journal.
    enum class Refusal {
        None,
        FolderNotWritable, // no lock file can be made in the folder
        AllPlacesTaken, // every place is held by a desk or keeps a call
    };

    explicit CallJournal(QString dir);
    ~CallJournal();
    CallJournal(const CallJournal &) = delete;
    CallJournal &operator=(const CallJournal &) = delete;

    // The file of place `place` (1 to kPlaces) in `dir`.
    static QString journalPath(const QString &dir, int place);

    // Takes a free place for this desk's journal, unless it holds one already;
    // false when none can be taken, refusal() says why.
    bool claim();
    Refusal refusal() const { return m_refusal; }
    // Goes on with the call of a journal left behind: its place becomes this
    // desk's, and the next write replaces it.
    void takeOver(LeftJournal &&left);

    // Replaces the journal with `call` (taking a place first when needed);
    // false when it could not be written (the call goes on: the journal is a
    // safety net, not a condition).
    bool write(const JournalCall &call);
    // Removes the journal and lets go of the place.
    void remove();
    bool isKept() const { return m_lock != nullptr; }
    // The journal this desk keeps; empty when none.
    QString path() const;
    const QString &dir() const { return m_dir; }

    // The journals that programs which ended left in `dir`, in the order of
    // their places; a place a running desk holds is not looked at. Damaged
    // ones come with their damage and no call.
    static std::vector<LeftJournal> leftBehind(const QString &dir);

private:
    QString m_dir;
    int m_place = 0;
    Refusal m_refusal = Refusal::None;
    std::unique_ptr<QLockFile> m_lock;
};
