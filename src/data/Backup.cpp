// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Backup.h"

#include "data/LedgerFiles.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// One raw connection, closed on every path.
struct Handle {
    sqlite3 *db = nullptr;
    ~Handle() { LedgerFiles::closeConnection(db); }
    QString error() const { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }
};

bool openHandle(const QString &path, int flags, Handle *h, QString *error)
{
    const int rc = LedgerFiles::openConnection(path, flags, &h->db);
    if (rc == SQLITE_OK)
        return true;
    if (error)
        *error = h->error();
    return false;
}

bool exec(Handle &h, const char *sql, QString *error)
{
    if (sqlite3_exec(h.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (error)
        *error = h.error();
    return false;
}

// Every row of a one-column statement as text.
bool rows(Handle &h, const char *sql, QStringList *out, QString *error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h.db, sql, -1, &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = h.error();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        out->append(cells.join(QLatin1Char(' ')));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = h.error();
        return false;
    }
    return true;
}

} // namespace

WriteResult Backup::copyLedger(const QString &source, const QString &target)
{
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        // The engine would take an empty name for a temporary database of its own.
        return WriteResult::failed(
            WriteResult::Problem::CannotWrite, source, QStringLiteral("no such file"));
    }
    AtomicFile file(target, { source });
    if (const WriteResult opened = file.open(AtomicFile::Filler::Engine); !opened)
        return opened;
    QString error;
    bool ok = false;
    {
        Handle from, into;
        ok = openHandle(source, SQLITE_OPEN_READWRITE, &from, &error)
            && openHandle(
                file.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &into, &error);
        if (ok) {
            sqlite3_busy_timeout(from.db, 5000);
            sqlite3_backup *b = sqlite3_backup_init(into.db, "main", from.db, "main");
            if (!b) {
                ok = false;
                error = into.error();
            } else {
                // All pages in one step: the source is read in one read
                // transaction, which writers on the write-ahead log do not wait for.
                int rc;
                do {
                    rc = sqlite3_backup_step(b, -1);
                    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                        sqlite3_sleep(50);
                } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
                sqlite3_backup_finish(b);
                ok = rc == SQLITE_DONE;
                if (!ok)
                    error = QString::fromUtf8(sqlite3_errstr(rc));
            }
        }
        // The copy must not depend on a log beside it once moved.
        ok = ok && exec(into, "PRAGMA journal_mode = DELETE", &error);
    }
    if (!ok)
        return WriteResult::failed(WriteResult::Problem::CannotWrite, file.targetPath(), error);
    return file.commit();
}

Backup::CheckResult Backup::checkLedger(const QString &path, CheckDepth depth)
{
    CheckResult r;
    Handle h;
    if (!QFileInfo::exists(path)) {
        r.error = QStringLiteral("no file %1").arg(QDir::toNativeSeparators(path));
        return r;
    }
    if (!openHandle(path, SQLITE_OPEN_READONLY, &h, &r.error))
        return r;
    sqlite3_busy_timeout(h.db, 5000);
    // The whole file in memory for the check: it reads every page, most
    // more than once (about half the time of the default cache).
    exec(h, "PRAGMA cache_size = -262144", nullptr);
    exec(h, "PRAGMA mmap_size = 1073741824", nullptr);
    QStringList integrity;
    if (!rows(h, depth == CheckDepth::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check",
            &integrity, &r.error))
        return r; // not a database, or not readable
    r.opened = true;
    if (integrity != QStringList { QStringLiteral("ok") })
        r.problems << integrity;
    QStringList orphans;
    if (!rows(h, "PRAGMA foreign_key_check", &orphans, &r.error))
        r.problems << r.error;
    r.problems << orphans;
    QStringList counts;
    if (rows(h, "SELECT (SELECT count(*) FROM Customers), (SELECT count(*) FROM History)", &counts,
            &r.error)
        && counts.size() == 1) {
        const QStringList n = counts.first().split(QLatin1Char(' '));
        r.customers = n.value(0).toLongLong();
        r.movements = n.value(1).toLongLong();
    } else {
        r.problems << r.error;
    }
    return r;
}
