/*
 * Runs SQL straight on the sqlite3 connection under a Database. The constructor prepares the text
 * and binds its values, next() steps through rows, and reset() rewinds and binds new values for
 * another run. The column readers read whatever row the last step produced. Any failure in
 * prepare, bind or step turns ok() false and copies the connection's message into error(); next()
 * and run() then do nothing until reset() binds again. sqliteExec serves one-off statements that
 * return no rows.
 */
#include "data/SqliteStatement.h"

#include "data/Database.h"

#include <QSqlDriver>
#include <sqlite3.h>

sqlite3 *sqliteHandle(const Database &db)
{
    // The Qt driver hands out its handle as a QVariant. Only the type name "sqlite3*" marks it as
    // an SQLite connection, so any other driver, or none, yields nullptr.
    const QVariant v = db.handle().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql, const QVariantList &binds) :
      m_db(db)
{
    if (!db) {
        m_error = QStringLiteral("no database connection");
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    // SQL holding only whitespace or comments prepares with SQLITE_OK but leaves m_stmt null, so
    // that case counts as a failure too.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK
        || !m_stmt) {
        failed();
        return;
    }
    m_ok = bind(binds);
}

bool SqliteStatement::bind(const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        int rc = SQLITE_OK;
        // SQLite numbers parameters from 1, hence i + 1. Bool, Int, UInt and LongLong go as 64-bit
        // integers, so true binds 1. Double goes as a real. Any other type binds NULL when null
        // and otherwise as the UTF-8 of its toString() text.
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
            break;
        default:
            if (v.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
            } else {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is
                // destroyed at the end of this block.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(
                    m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK) {
            failed();
            return false;
        }
    }
    return true;
}

bool SqliteStatement::reset(const QVariantList &binds)
{
    if (!m_stmt)
        return false;
    sqlite3_reset(m_stmt);
    // Clearing sets every parameter to NULL, so a shorter new list leaves the rest NULL instead of
    // keeping the previous run's values.
    sqlite3_clear_bindings(m_stmt);
    m_error.clear();
    m_ok = bind(binds);
    return m_ok;
}

bool SqliteStatement::run()
{
    // Takes a single step: a returned row still counts as success and is left unread.
    next();
    return m_ok;
}

SqliteStatement::~SqliteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void SqliteStatement::failed()
{
    m_ok = false;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool SqliteStatement::next()
{
    // After a failure the statement is never stepped again.
    if (!m_ok)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        failed();
    return false;
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool SqliteStatement::isInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

qint64 SqliteStatement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string_view SqliteStatement::text(int column) const
{
    // The text pointer is fetched before the byte count, because sqlite3_column_text may convert
    // the value and the count must describe the converted text. A NULL column gives an empty view.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return { p, size_t(sqlite3_column_bytes(m_stmt, column)) };
}

QString SqliteStatement::string(int column) const
{
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

bool sqliteExec(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    // sqlite3_exec runs each statement in sql in turn. Its message is allocated by SQLite and
    // freed with sqlite3_free even when it is null.
    if (!db || sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error
                = message ? QString::fromUtf8(message) : QStringLiteral("no database connection");
        sqlite3_free(message);
        return false;
    }
    return true;
}
