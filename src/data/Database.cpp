#include "data/Database.h"

#include "data/TextMatch.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <sqlite3.h>

namespace {

QAtomicInteger<quint64> g_connectionSerial;

QString nextConnectionName()
{
    return QStringLiteral("corvan-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1));
}

sqlite3 *rawHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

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

// True when the first bytes say this is a SQLite 3 database. An empty file is
// not one: SQLite would silently make a new database of it.
bool looksLikeSqlite(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The files every live connection of this program uses, by canonical path.
struct OpenFiles {
    QMutex mutex;
    QHash<QString, int> count;
};

OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

QString canonicalKey(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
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

// Chooses the journal: on a local disk the write-ahead log, so that a long
// read (a list being printed on another desk) never holds up a save; on a
// network share the rollback journal. Failing to switch (another connection
// holds the file just now) is harmless: a later connection switches.
bool chooseJournal(QSqlDatabase &db, const QString &path)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next())
        return false;
    const QString current = q.value(0).toString().toLower();
    q.finish();
    const bool network = onNetworkFileSystem(path);
    const QString wanted = network ? QStringLiteral("delete") : QStringLiteral("wal");
    if (network && current != QLatin1String("wal"))
        return false;
    if (current == wanted)
        return current == QLatin1String("wal");
    // Do not wait for other connections' locks just to switch.
    q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    bool nowWal = false;
    if (q.exec(QStringLiteral("PRAGMA journal_mode = ") + wanted) && q.next())
        nowWal = q.value(0).toString().toLower() == QLatin1String("wal");
    q.finish();
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(Database::kBusyTimeoutMs));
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
            if (k.handle)
                sqlite3_close_v2(k.handle);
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
        sqlite3_close_v2(h);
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
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr)
            == SQLITE_OK
        && sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) {
        keeper.handle = h;
    } else if (h) {
        sqlite3_close_v2(h);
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

// SQLite stops length() and comparisons of a text at a NUL character, so a
// text holding one could pass a length rule; texts are stored without them.
QVariant storable(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.contains(QChar(0)))
            return QString(s).remove(QChar(0));
    }
    return v;
}

} // namespace

Database::Database(QString path, QString connectionName) :
      m_path(std::move(path)), m_connection(std::move(connectionName))
{ }

void Database::registerOpenFile()
{
    m_openKey = QFileInfo(m_path).absoluteFilePath();
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    ++files.count[m_openKey];
}

bool Database::isInUse(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString key = canonicalKey(path);
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    for (auto it = files.count.cbegin(); it != files.count.cend(); ++it)
        if (it.value() > 0 && canonicalKey(it.key()) == key)
            return true;
    return false;
}

QVariant Database::storableValue(const QVariant &value) { return storable(value); }

Database::ErrorKind Database::classify(const QSqlError &error)
{
    if (!error.isValid() || error.type() == QSqlError::NoError)
        return ErrorKind::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok) {
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return ErrorKind::Busy;
        if (code == SQLITE_READONLY)
            return ErrorKind::ReadOnly;
    }
    return ErrorKind::Other;
}

bool Database::isReadOnly() const
{
    sqlite3 *raw = sqliteHandle();
    return raw && sqlite3_db_readonly(raw, "main") == 1;
}

Database::~Database()
{
    if (!m_openKey.isEmpty()) {
        OpenFiles &files = openFiles();
        QMutexLocker lock(&files.mutex);
        if (--files.count[m_openKey] <= 0)
            files.count.remove(m_openKey);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (!m_keeperKey.isEmpty())
        releaseKeeper(m_keeperKey);
}

void Database::letGo(const QString &path)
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

void Database::letGoOfAll() { sweepKeepers(true); }

std::unique_ptr<Database> Database::connect(const QString &path, bool mustExist, QString *error)
{
    auto fail = [&](const QString &why) -> std::unique_ptr<Database> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no database file named"));
    const QFileInfo info(path);
    if (mustExist) {
        if (!info.exists() || !info.isFile())
            return fail(QStringLiteral("file not found: ") + path);
        if (!looksLikeSqlite(path))
            return fail(QStringLiteral("not a database file: ") + path);
    }

    const QString name = nextConnectionName();
    std::unique_ptr<Database> result(new Database(path, name));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            return fail(db.lastError().text());
        if (sqlite3 *raw = rawHandle(db)) {
            sqlite3_create_function_v2(raw, "corvan_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                nullptr, likeFunction, nullptr, nullptr, nullptr);
        }
        QSqlQuery q(db);
        // Reading the schema proves the file is a database and not locked.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON"))
            || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
            return fail(q.lastError().text());
        q.finish();
        if (mustExist && !result->isReadOnly() && chooseJournal(db, path)) {
            result->m_keeperKey = QFileInfo(path).absoluteFilePath();
            keepOpen(result->m_keeperKey, path);
        }
    }
    result->registerOpenFile();
    return result;
}

std::unique_ptr<Database> Database::open(const QString &path, QString *error)
{
    return connect(path, true, error);
}

std::unique_ptr<Database> Database::createFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("file already exists: ") + path;
        return nullptr;
    }
    return connect(path, false, error);
}

QSqlDatabase Database::handle() const { return QSqlDatabase::database(m_connection, false); }

sqlite3 *Database::sqliteHandle() const { return rawHandle(handle()); }

QSqlQuery Database::query() const { return QSqlQuery(handle()); }

bool Database::exec(const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery q(handle());
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(storable(v));
        ok = q.exec();
    }
    m_lastErrorKind = ok ? ErrorKind::None : classify(q.lastError());
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

QSqlQuery Database::select(const QString &sql, const QVariantList &values, bool *ok, QString *error)
{
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    bool good = q.prepare(sql);
    if (good) {
        for (const QVariant &v : values)
            q.addBindValue(storable(v));
        good = q.exec();
    }
    m_lastErrorKind = good ? ErrorKind::None : classify(q.lastError());
    if (!good && error)
        *error = q.lastError().text();
    if (ok)
        *ok = good;
    return q;
}

bool Database::transaction() { return handle().transaction(); }

bool Database::commit()
{
    QSqlDatabase db = handle();
    const bool ok = db.commit();
    m_lastErrorKind = ok ? ErrorKind::None : classify(db.lastError());
    return ok;
}

void Database::rollback() { handle().rollback(); }
