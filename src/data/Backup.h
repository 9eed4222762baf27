// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A copy of a ledger that can be trusted: written page by page through the
// engine's online backup while other desks may go on writing (a plain copy of
// the file could catch a half-written transaction), then opened read-only and
// checked the way the engine checks its own files: the integrity of every
// page and index, and every movement's customer. The copy takes its place
// only once complete and checked as written.

#include "data/AtomicFile.h"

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
// it, see AtomicFile). On failure an earlier file at `target` stays, and the
// result names the file and the reason (the system's or the engine's).
WriteResult copyLedger(const QString &source, const QString &target);

// How deep the engine's integrity check goes. Full also checks that every
// index holds exactly its table's rows (about ten times the work on a large
// ledger); Quick checks every page, every b-tree, every record and the
// column rules, which is what a copy just written page by page can get wrong.
enum class CheckDepth { Full, Quick };

// Opens the ledger at `path` read-only and runs the integrity check, the
// relation check (every movement's customer exists) and the two counts.
CheckResult checkLedger(const QString &path, CheckDepth depth = CheckDepth::Full);

} // namespace Backup
