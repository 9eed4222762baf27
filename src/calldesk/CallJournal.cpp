#include "calldesk/CallJournal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

namespace {

QString journalPath(const QString &dir)
{
    return QDir(dir).filePath(QLatin1String(CallJournal::kFileName));
}

QString lockPath(const QString &dir) { return journalPath(dir) + QStringLiteral(".lock"); }

// A lock of a running program is never taken for stale because of its age:
// only the death of its owner frees it.
std::unique_ptr<QLockFile> newLock(const QString &dir)
{
    auto lock = std::make_unique<QLockFile>(lockPath(dir));
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

CallJournal::CallJournal(QString dir) : m_dir(std::move(dir)) { }

CallJournal::~CallJournal() = default;

bool CallJournal::lock()
{
    if (m_lock)
        return true;
    std::unique_ptr<QLockFile> lock = newLock(m_dir);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool CallJournal::write(const JournalCall &call)
{
    if (!lock())
        return false;
    QJsonObject o;
    o.insert(QStringLiteral("ledger"), call.ledger);
    o.insert(QStringLiteral("customer"), call.customer);
    o.insert(QStringLiteral("description"), call.description);
    o.insert(QStringLiteral("date"), call.data);
    o.insert(QStringLiteral("start"), call.startTime);
    o.insert(QStringLiteral("operator"), call.author);
    o.insert(QStringLiteral("written"), call.written.toString(Qt::ISODate));
    QSaveFile file(journalPath(m_dir));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return file.commit();
}

void CallJournal::remove()
{
    if (!m_lock)
        return;
    QFile::remove(journalPath(m_dir));
    m_lock.reset(); // unlocks and removes the lock file
}

std::optional<JournalCall> CallJournal::leftBehind(const QString &dir)
{
    QFile file(journalPath(dir));
    if (!file.exists())
        return std::nullopt;
    std::unique_ptr<QLockFile> lock = newLock(dir);
    if (!lock->tryLock(0))
        return std::nullopt; // a running desk keeps it
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    JournalCall call;
    call.ledger = o.value(QStringLiteral("ledger")).toString();
    call.customer = o.value(QStringLiteral("customer")).toString();
    call.description = o.value(QStringLiteral("description")).toString();
    call.data = o.value(QStringLiteral("date")).toString();
    call.startTime = o.value(QStringLiteral("start")).toString();
    call.author = o.value(QStringLiteral("operator")).toString();
    call.written
        = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODate);
    if (!call.written.isValid())
        return std::nullopt; // not a journal of ours, or cut short
    return call;
}

void CallJournal::discard(const QString &dir)
{
    std::unique_ptr<QLockFile> lock = newLock(dir);
    if (lock->tryLock(0))
        QFile::remove(journalPath(dir));
}
