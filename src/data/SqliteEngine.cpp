// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SqliteEngine.h"

#include "data/Database.h"
#include "data/LedgerFiles.h"
#include "data/TextMatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <sqlite3.h>
#include <unistd.h>

namespace {

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL
        || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int pn = sqlite3_value_bytes(argv[0]);
    const auto *v = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int vn = sqlite3_value_bytes(argv[1]);
    // The pattern is the same for every row of a statement: keep it compiled.
    auto *cached = static_cast<TextPattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!cached) {
        cached = new TextPattern(QString::fromUtf8(p, pn));
        sqlite3_set_auxdata(ctx, 0, cached, [](void *d) { delete static_cast<TextPattern *>(d); });
        cached = static_cast<TextPattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!cached) {
            sqlite3_result_int(
                ctx, TextPattern(QString::fromUtf8(p, pn)).matches(QString::fromUtf8(v, vn)));
            return;
        }
    }
    sqlite3_result_int(ctx, cached->matches(QString::fromUtf8(v, vn)) ? 1 : 0);
}

// File systems where SQLite's shared-memory index of a write-ahead log cannot
// be trusted: the rollback journal (with its file locks) is kept there.
bool onNetworkFileSystem(const QString &path)
{
    // Asking the system reads the mount table: once per folder is enough.
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QString folder = QFileInfo(path).absolutePath();
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(folder);
        if (it != known.constEnd())
            return it.value();
    }
    const QString type = QString::fromLatin1(QStorageInfo(folder).fileSystemType()).toLower();
    static const QStringList network = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("smb2"),
        QStringLiteral("9p"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("ncpfs"),
        QStringLiteral("glusterfs"),
        QStringLiteral("davfs"),
    };
    const bool result = network.contains(type) || type.startsWith(QLatin1String("fuse."));
    QMutexLocker lock(&mutex);
    known.insert(folder, result);
    return result;
}

// The text of the first column of the first row of `sql` (empty on failure).
QByteArray firstText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    QByteArray result;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && stmt
        && sqlite3_step(stmt) == SQLITE_ROW)
        result = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).toLower();
    sqlite3_finalize(stmt);
    return result;
}

// Chooses the journal: on a local disk the write-ahead log, so that a long
// read (a list being printed on another desk) never holds up a save; on a
// network share the rollback journal. Failing to switch (another connection
// holds the file just now) is harmless: a later connection switches.
bool chooseJournal(sqlite3 *db, const QString &path)
{
    const QByteArray current = firstText(db, "PRAGMA journal_mode");
    if (current.isEmpty())
        return false;
    const bool network = onNetworkFileSystem(path);
    const QByteArray wanted = network ? QByteArray("delete") : QByteArray("wal");
    if (network && current != "wal")
        return false;
    if (current == wanted)
        return current == "wal";
    // Do not wait for other connections' locks just to switch.
    sqlite3_busy_timeout(db, 0);
    const bool nowWal
        = firstText(db, QByteArray("PRAGMA journal_mode = " + wanted).constData()) == "wal";
    sqlite3_busy_timeout(db, Database::kBusyTimeoutMs);
    return nowWal;
}

// While a file is in write-ahead-log mode, the first connection to open it
// builds the log's index and the last one to close it checkpoints and
// removes it. The program opens a connection per operation (a balance at
// every keystroke), so a bare connection is kept open for a little while
// after the last one closes: the index stays built and opening stays as
// cheap as with the rollback journal. It holds no lock on the data.
struct Keeper {
    sqlite3 *handle = nullptr;
    int users = 0;
    qint64 idleSince = 0;
};

struct Keepers {
    QMutex mutex;
    QHash<QString, Keeper> byPath;
    // At the end of the program the last connection of each file closes,
    // so the log is written into the file and removed: the ledger is then
    // complete in its one file.
    ~Keepers()
    {
        for (const Keeper &k : std::as_const(byPath))
            LedgerFiles::closeConnection(k.handle);
    }
};

Keepers &keepers()
{
    static Keepers k;
    return k;
}

constexpr qint64 kKeepIdleMs = 3000;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

void closeHandles(const QList<sqlite3 *> &handles)
{
    for (sqlite3 *h : handles)
        LedgerFiles::closeConnection(h);
}

// Closes the keepers nobody has used for a while (all of them when `all`).
void sweepKeepers(bool all)
{
    QList<sqlite3 *> closing;
    {
        Keepers &k = keepers();
        QMutexLocker lock(&k.mutex);
        const qint64 now = nowMs();
        for (auto it = k.byPath.begin(); it != k.byPath.end();) {
            if (it->users == 0 && (all || now - it->idleSince >= kKeepIdleMs)) {
                if (it->handle)
                    closing << it->handle;
                it = k.byPath.erase(it);
            } else {
                ++it;
            }
        }
    }
    closeHandles(closing);
}

void scheduleSweep()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QTimer::singleShot(kKeepIdleMs + 100, app, [] { sweepKeepers(false); });
}

void keepOpen(const QString &key, const QString &path)
{
    Keepers &k = keepers();
    QMutexLocker lock(&k.mutex);
    Keeper &keeper = k.byPath[key];
    ++keeper.users;
    if (keeper.handle)
        return;
    sqlite3 *h = nullptr;
    if (LedgerFiles::openConnection(path, SQLITE_OPEN_READWRITE, &h) == SQLITE_OK
        && sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) {
        keeper.handle = h;
    } else {
        LedgerFiles::closeConnection(h);
    }
}

void releaseKeeper(const QString &key)
{
    {
        Keepers &k = keepers();
        QMutexLocker lock(&k.mutex);
        auto it = k.byPath.find(key);
        if (it == k.byPath.end())
            return;
        if (--it->users <= 0) {
            it->users = 0;
            it->idleSince = nowMs();
        }
    }
    sweepKeepers(false);
    scheduleSweep();
}

// True when the file or its folder cannot be written to whoever asks (a
// read-only file system answers so even to the administrator).
bool onReadOnlyMedia(const QString &path)
{
    const QFileInfo info(path);
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return false; // a log not read would hide saved work
    return ::access(QFile::encodeName(path).constData(), W_OK) != 0
        || ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0;
}

} // namespace

class SqliteStatementImpl final : public EngineStatement {
public:
    SqliteStatementImpl(SqliteEngine *engine, sqlite3_stmt *stmt) : m_engine(engine), m_stmt(stmt)
    { }
    ~SqliteStatementImpl() override { sqlite3_finalize(m_stmt); }
    SqliteStatementImpl(const SqliteStatementImpl &) = delete;
    SqliteStatementImpl &operator=(const SqliteStatementImpl &) = delete;

    bool bindNull(int index) override { return bound(sqlite3_bind_null(m_stmt, index + 1)); }
    bool bindInt64(int index, qint64 value) override
    {
        return bound(sqlite3_bind_int64(m_stmt, index + 1, value));
    }
    bool bindDouble(int index, double value) override
    {
        return bound(sqlite3_bind_double(m_stmt, index + 1, value));
    }
    bool bindText(int index, QByteArrayView utf8) override
    {
        return bound(sqlite3_bind_text64(m_stmt, index + 1, utf8.data() ? utf8.data() : "",
            sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    bool bindTextInPlace(int index, QByteArrayView utf8) override
    {
        return bound(sqlite3_bind_text64(m_stmt, index + 1, utf8.data() ? utf8.data() : "",
            sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8));
    }
    bool bindBlob(int index, QByteArrayView bytes) override
    {
        return bound(sqlite3_bind_blob64(m_stmt, index + 1, bytes.data() ? bytes.data() : "",
            sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
    }
    int parameterCount() const override { return sqlite3_bind_parameter_count(m_stmt); }

    Step step() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return Step::Row;
        if (rc == SQLITE_DONE) {
            m_changes = sqlite3_changes64(m_engine->m_db);
            m_lastInsertId = sqlite3_last_insert_rowid(m_engine->m_db);
            return Step::Done;
        }
        m_engine->noteFailure(rc);
        return Step::Failed;
    }
    void reset() override
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    }
    ColumnType columnType(int column) const override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return ColumnType::Integer;
        case SQLITE_FLOAT:
            return ColumnType::Real;
        case SQLITE_TEXT:
            return ColumnType::Text;
        case SQLITE_BLOB:
            return ColumnType::Blob;
        default:
            return ColumnType::Null;
        }
    }
    qint64 int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const override { return sqlite3_column_double(m_stmt, column); }
    std::string_view text(int column) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        if (!p)
            return {};
        return { p, size_t(sqlite3_column_bytes(m_stmt, column)) };
    }
    QByteArrayView blob(int column) const override
    {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        if (!p)
            return {};
        return { p, qsizetype(sqlite3_column_bytes(m_stmt, column)) };
    }
    qint64 rowsAffected() const override { return m_changes; }
    qint64 lastInsertId() const override { return m_lastInsertId; }

private:
    bool bound(int rc)
    {
        if (rc == SQLITE_OK)
            return true;
        m_engine->noteFailure(rc);
        return false;
    }

    SqliteEngine *m_engine;
    sqlite3_stmt *m_stmt;
    qint64 m_changes = 0;
    qint64 m_lastInsertId = 0;
};

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString &path, bool create, QString *error)
{
    auto fail = [&](const QString &why) -> std::unique_ptr<SqliteEngine> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no database file named"));
    if (create) {
        if (QFileInfo::exists(path))
            return fail(QStringLiteral("file already exists: ") + path);
    } else {
        // Only asked of the file system: the file is never opened but by the
        // engine (see LedgerFiles.h). The engine itself refuses a file that
        // is not a database; an empty one it would take for a new database.
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            return fail(QStringLiteral("file not found: ") + path);
        if (info.size() == 0)
            return fail(QStringLiteral("not a database file: ") + path);
    }

    // A connection is used by one thread at a time: the engine need not lock
    // it at every call (a column read each time on a million rows).
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE
        | (create ? SQLITE_OPEN_CREATE : 0);
    int failure = SQLITE_OK;
    QString why;
    std::unique_ptr<SqliteEngine> engine = connect(path, flags, nullptr, &failure, &why);
    if (!engine && !create && (failure & 0xff) == SQLITE_CANTOPEN && onReadOnlyMedia(path)) {
        // Alone on read-only media, a file last used with the write-ahead log
        // cannot have the log's index made beside it. Nobody can change it
        // there: it is read as it is.
        const QByteArray uri
            = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        engine = connect(path,
            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
            uri.constData(), &failure, &why);
    }
    if (!engine) {
        if ((failure & 0xff) == SQLITE_NOTADB)
            return fail(QStringLiteral("not a database file: ") + path);
        return fail(why);
    }
    if (!create && !engine->isReadOnly() && chooseJournal(engine->m_db, path)) {
        engine->m_keeperKey = QFileInfo(path).absoluteFilePath();
        keepOpen(engine->m_keeperKey, path);
    }
    return engine;
}

std::unique_ptr<SqliteEngine> SqliteEngine::connect(
    const QString &path, int flags, const char *uri, int *failure, QString *why)
{
    sqlite3 *raw = nullptr;
    const int rc = LedgerFiles::openConnection(path, flags, &raw, uri);
    std::unique_ptr<SqliteEngine> engine(new SqliteEngine(raw));
    *failure = rc;
    if (rc != SQLITE_OK || !raw) {
        *why = raw ? QString::fromUtf8(sqlite3_errmsg(raw))
                   : QStringLiteral("out of memory opening ") + path;
        return nullptr;
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, Database::kBusyTimeoutMs);
    sqlite3_create_function_v2(raw, "corvan_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        likeFunction, nullptr, nullptr, nullptr);
    // Reading the schema proves the file is a database and not locked.
    // A connection's own work tables (the per-customer totals) stay in memory.
    if (!engine->execute("PRAGMA foreign_keys = ON")
        || !engine->execute("PRAGMA temp_store = MEMORY")
        || !engine->execute("SELECT count(*) FROM sqlite_master")) {
        *failure = engine->m_lastCode;
        *why = engine->lastError();
        return nullptr;
    }
    *failure = SQLITE_OK;
    return engine;
}

SqliteEngine::~SqliteEngine()
{
    LedgerFiles::closeConnection(m_db);
    if (!m_keeperKey.isEmpty())
        releaseKeeper(m_keeperKey);
}

void SqliteEngine::letGo(const QString &path)
{
    QList<sqlite3 *> closing;
    {
        Keepers &k = keepers();
        QMutexLocker lock(&k.mutex);
        auto it = k.byPath.find(QFileInfo(path).absoluteFilePath());
        if (it != k.byPath.end() && it->users == 0) {
            if (it->handle)
                closing << it->handle;
            k.byPath.erase(it);
        }
    }
    closeHandles(closing);
}

void SqliteEngine::letGoOfAll() { sweepKeepers(true); }

DbErrorKind SqliteEngine::kindOf(int resultCode)
{
    if (resultCode == SQLITE_CONSTRAINT_FOREIGNKEY)
        return DbErrorKind::StillReferred;
    switch (resultCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return DbErrorKind::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::Busy;
    case SQLITE_READONLY:
        return DbErrorKind::ReadOnly;
    default:
        return DbErrorKind::Other;
    }
}

void SqliteEngine::noteFailure(int resultCode)
{
    m_lastCode = resultCode;
    m_lastErrorKind = kindOf(resultCode);
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    // A relation's ON DELETE RESTRICT is carried out as a trigger, and says so
    // in its code; its message names the relation.
    if (resultCode == SQLITE_CONSTRAINT_TRIGGER
        && m_lastError.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
        m_lastErrorKind = DbErrorKind::StillReferred;
}

bool SqliteEngine::execute(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK && stmt) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        return false;
    }
    m_lastErrorKind = DbErrorKind::None;
    m_lastError.clear();
    return true;
}

std::unique_ptr<EngineStatement> SqliteEngine::prepare(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (!stmt) {
        // Only a comment or white space: nothing to run.
        m_lastErrorKind = DbErrorKind::Other;
        m_lastError = QStringLiteral("no statement in: ") + sql;
        return nullptr;
    }
    return std::make_unique<SqliteStatementImpl>(this, stmt);
}

bool SqliteEngine::begin(TransactionMode mode)
{
    return execute(mode == TransactionMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

bool SqliteEngine::commit() { return execute("COMMIT"); }

bool SqliteEngine::rollback()
{
    // Nothing to undo when the engine already ended the transaction itself.
    if (sqlite3_get_autocommit(m_db))
        return true;
    return execute("ROLLBACK");
}

QString SqliteEngine::lastError() const { return m_lastError; }

DbErrorKind SqliteEngine::lastErrorKind() const { return m_lastErrorKind; }

bool SqliteEngine::isReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }
