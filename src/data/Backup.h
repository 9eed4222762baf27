#pragma once
// A copy of a ledger that can be trusted: written page by page through the
// engine's online backup while other desks may go on writing (a plain copy of
// the file could catch a half-written transaction), then opened read-only and
// checked the way the engine checks its own files: the integrity of every
// page and index, and every movement's customer. The copy takes its place
// only once complete and checked as written.

#include <QString>
#include <QStringList>

namespace Backup {

struct CheckResult {
    bool opened = false; // false: the file could not be read at all (see error)
    QStringList problems; // what the checks found; empty when the file is sound
    qint64 customers = 0;
    qint64 movements = 0;
    QString error;

    bool sound() const { return opened && problems.isEmpty(); }
};

// Writes a consistent copy of the ledger at `source` to `target` (replacing
// it). False with a reason in *error; an earlier file at `target` then stays.
bool copyLedger(const QString &source, const QString &target, QString *error = nullptr);

// Opens the ledger at `path` read-only and runs the integrity and relation
// checks and the two counts on it.
CheckResult checkLedger(const QString &path);

// A ledger on a database server (a connection address, not a file): its
// copies are the server's business.
bool isServerLedger(const QString &databaseName);

} // namespace Backup
