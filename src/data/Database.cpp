// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Database.h"

#include "core/LedgerName.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

// The files every live connection of this program uses, by canonical path.
struct OpenFiles {
    // Guards count; every constructor, destructor and isInUse() call takes it before touching the
    // hash.
    QMutex mutex;
    // Live Database objects per key. A connection stays counted until it is destroyed, even after
    // close() has let go of its engine.
    QHash<QString, int> count;
};

// A function-local static, built on first use, so the table exists before any connection is
// counted.
OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

// Server URIs compare as written. canonicalFilePath() resolves links and ".." but is empty for a
// path that does not exist, so the absolute path stands in then.
QString canonicalKey(const QString &path)
{
    if (LedgerName::isServer(path))
        return path;
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}
} // namespace

Database::Database(QString path, std::unique_ptr<Engine> engine) :
      m_path(std::move(path)), m_engine(std::move(engine))
{
    // The key is only made absolute here; isInUse() canonicalises each stored key when it
    // compares, so two spellings of one file still match. The same key must be used again in the
    // destructor.
    m_openKey = LedgerName::isServer(m_path) ? m_path : QFileInfo(m_path).absoluteFilePath();
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    ++files.count[m_openKey];
}

Database::~Database()
{
    // The engine's keeper is let go only once this connection is closed.
    m_engine.reset();
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    // The entry is removed at zero so the isInUse() scan never meets stale keys.
    if (--files.count[m_openKey] <= 0)
        files.count.remove(m_openKey);
}

bool Database::isInUse(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString key = canonicalKey(path);
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    // A linear scan, because stored keys are not canonical. It canonicalises each one per call,
    // all under the lock.
    for (auto it = files.count.cbegin(); it != files.count.cend(); ++it)
        if (it.value() > 0 && canonicalKey(it.key()) == key)
            return true;
    return false;
}

void Database::letGo(const QString &path) { SqliteEngine::letGo(path); }

void Database::letGoOfAll()
{
    SqliteEngine::letGoOfAll();
    PgEngine::letGoOfAll();
}

bool Database::isServerName(const QString &name) { return LedgerName::isServer(name); }

void Database::rememberServerPassword(const QString &uri, const QString &password)
{
    PgEngine::rememberPassword(uri, password);
}

QString Database::quoted(const QString &identifier) { return Engine::quoteIdentifier(identifier); }

QString Database::lastError() const
{
    // After close() or a failed engine, this gives a fixed text instead of reaching through a null
    // engine.
    return m_engine ? m_engine->lastError() : QStringLiteral("no database connection");
}

bool Database::isReadOnly() const { return m_engine && m_engine->isReadOnly(); }

void Database::close() { m_engine.reset(); }

std::unique_ptr<Database> Database::connect(
    const QString &path, bool create, QString *error, bool *needsPassword, DbErrorKind *kind)
{
    // Reset first, so a caller never reads a stale kind. PgEngine fills it in itself; the file
    // branch below only sets Other.
    if (kind)
        *kind = DbErrorKind::None;
    std::unique_ptr<Engine> engine;
    if (LedgerName::isServer(path)) {
        if (create) {
            if (error)
                *error = QStringLiteral("a server database is made on the server");
            return nullptr;
        }
        // Only the server engine reports needsPassword and a detailed kind.
        engine = PgEngine::open(path, error, needsPassword, kind);
    } else {
        engine = SqliteEngine::open(path, create, error);
        if (!engine && kind)
            *kind = DbErrorKind::Other;
    }
    if (!engine)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Database>(new Database(path, std::move(engine)));
}

std::unique_ptr<Database> Database::open(
    const QString &path, QString *error, bool *needsPassword, DbErrorKind *kind)
{
    // Cleared here because the file branch of connect() never writes it.
    if (needsPassword)
        *needsPassword = false;
    return connect(path, false, error, needsPassword, kind);
}

std::unique_ptr<Database> Database::createFile(const QString &path, QString *error)
{
    return connect(path, true, error, nullptr, nullptr);
}

void Database::setLongWork(bool on)
{
    // Kept even without an engine, so LongWork's destructor can restore the previous value.
    m_longWork = on;
    if (m_engine)
        m_engine->setLongWork(on);
}

bool Database::exec(const QString &sql, const QVariantList &values, QString *error)
{
    Statement s(*this, sql, values);
    const bool ok = s.run();
    // Recorded on every run, success or not, so lastErrorKind() describes this call.
    m_lastErrorKind = s.errorKind();
    if (!ok && error)
        *error = s.error();
    return ok;
}

Statement Database::bulkRead(const QString &sql)
{
    // With no engine or a refused prepare, the statement carries no handle. failed() then marks
    // it, and the caller still gets an object to test.
    Statement s(m_engine.get(), m_engine ? m_engine->prepareBulkRead(sql) : nullptr);
    if (!s.m_stmt)
        s.failed();
    else
        s.exec();
    return s;
}

Statement Database::select(const QString &sql, const QVariantList &values, bool *ok, QString *error)
{
    // The statement is returned even when it failed; *ok and *error are the only signs of that.
    Statement s(*this, sql, values);
    const bool good = s.run();
    m_lastErrorKind = s.errorKind();
    if (!good && error)
        *error = s.error();
    if (ok)
        *ok = good;
    return s;
}

bool Database::begin(Engine::TransactionMode mode)
{
    const bool ok = m_engine && m_engine->begin(mode);
    // Without an engine there is no kind to ask for, so Other is used.
    m_lastErrorKind = ok ? ErrorKind::None
        : m_engine       ? m_engine->lastErrorKind()
                         : ErrorKind::Other;
    return ok;
}

bool Database::commit()
{
    const bool ok = m_engine && m_engine->commit();
    m_lastErrorKind = ok ? ErrorKind::None
        : m_engine       ? m_engine->lastErrorKind()
                         : ErrorKind::Other;
    return ok;
}

void Database::rollback()
{
    if (m_engine)
        m_engine->rollback();
}

// m_db is declared before m_active, so the reference is bound before begin() runs. m_active is
// false when begin failed.
Transaction::Transaction(Database &db, Mode mode) : m_db(db), m_active(db.begin(mode)) { }

Transaction::~Transaction()
{
    // Leaving scope without a successful commit undoes every write made since begin.
    if (m_active)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // On a failed commit m_active stays true, so the destructor still rolls back.
    if (!m_db.commit())
        return false;
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (m_active)
        m_db.rollback();
    // Cleared in every case, so a second rollback or a later commit does nothing.
    m_active = false;
}
