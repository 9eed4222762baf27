#include "data/Database.h"

#include "data/TextMatch.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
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
            sqlite3_result_int(ctx, TextPattern(QString::fromUtf8(p, pn))
                                            .matches(QString::fromUtf8(v, vn)));
            return;
        }
    }
    sqlite3_result_int(ctx, cached->matches(QString::fromUtf8(v, vn)) ? 1 : 0);
}

// True when the first bytes say this is a SQLite 3 database (or the file is
// empty, which SQLite treats as a new database).
bool looksLikeSqlite(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    return head.isEmpty() || head == QByteArray("SQLite format 3\0", 16);
}

} // namespace

Database::Database(QString path, QString connectionName)
    : m_path(std::move(path)), m_connection(std::move(connectionName))
{
}

Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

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
            sqlite3_create_function_v2(raw, "corvan_like", 2,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                       nullptr, nullptr, nullptr);
        }
        QSqlQuery q(db);
        // Reading the schema proves the file is a database and not locked.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON"))
            || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
            return fail(q.lastError().text());
    }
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

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connection, false);
}

sqlite3 *Database::sqliteHandle() const
{
    return rawHandle(handle());
}

QSqlQuery Database::query() const
{
    return QSqlQuery(handle());
}

bool Database::exec(const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery q(handle());
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

QSqlQuery Database::select(const QString &sql, const QVariantList &values, bool *ok,
                           QString *error)
{
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    bool good = q.prepare(sql);
    if (good) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        good = q.exec();
    }
    if (!good && error)
        *error = q.lastError().text();
    if (ok)
        *ok = good;
    return q;
}

bool Database::transaction()
{
    return handle().transaction();
}

bool Database::commit()
{
    return handle().commit();
}

void Database::rollback()
{
    handle().rollback();
}
