#pragma once
// The journal of the call being timed: a small file beside autore.ini that
// holds what the call desk shows (customer, description, date, start time,
// operator) and when it was last written. It is replaced atomically at the
// start of the call and at every change of a field, and removed once the call
// is saved or abandoned; a journal still there at the next start is a call
// that the program did not live to save.
//
// While a desk keeps a journal it also holds a lock file beside it, so a
// second copy of the program started from the same folder never offers to
// reopen a call that is still running; the lock of a program that died is
// taken over.

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class QLockFile;

struct JournalCall {
    QString ledger; // the database the call is for
    QString customer;
    QString description;
    QString data; // the date box, as typed
    QString startTime; // the start box, as typed
    QString author;
    QDateTime written; // the moment of the last write
};

class CallJournal {
public:
    static constexpr char kFileName[] = "running-call.json";

    explicit CallJournal(QString dir);
    ~CallJournal();
    CallJournal(const CallJournal &) = delete;
    CallJournal &operator=(const CallJournal &) = delete;

    // Replaces the journal with `call`; false when it could not be written
    // (the call goes on: the journal is a safety net, not a condition).
    bool write(const JournalCall &call);
    // Removes the journal and lets go of the lock.
    void remove();
    bool isKept() const { return m_lock != nullptr; }

    // The call a program that ended left in `dir`: nullopt when there is none,
    // when the file cannot be read, or when a running desk still keeps it.
    static std::optional<JournalCall> leftBehind(const QString &dir);
    // Removes a journal left behind (never one a running desk keeps).
    static void discard(const QString &dir);

private:
    bool lock();

    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
};
