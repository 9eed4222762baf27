// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldesk/CallJournal.h"

#include "core/InputRoutines.h"
#include "data/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLockFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString lockPath(const QString &dir, int place)
{
    return CallJournal::journalPath(dir, place) + QStringLiteral(".lock");
}

// A lock of a running program is never taken for stale because of its age:
// only the death of its owner frees it.
std::unique_ptr<QLockFile> newLock(const QString &dir, int place)
{
    auto lock = std::make_unique<QLockFile>(lockPath(dir, place));
    lock->setStaleLockTime(0);
    return lock;
}

// Anything at all under that name, a link that leads nowhere included.
bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The seven fields the desk writes, all texts; nullopt when one is missing,
// is not a text, or the moment of the last write is no date and time.
std::optional<JournalCall> callOf(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    bool complete = true;
    const auto text = [&o, &complete](const char *name) {
        const QJsonValue v = o.value(QLatin1String(name));
        complete = complete && v.isString();
        return v.toString();
    };
    JournalCall call;
    call.ledger = text("ledger");
    call.customer = text("customer");
    call.description = text("description");
    call.data = text("date");
    call.startTime = text("start");
    call.author = text("operator");
    call.written = QDateTime::fromString(text("written"), Qt::ISODate);
    if (!complete || !call.written.isValid())
        return std::nullopt;
    return call;
}

// Reads the journal of `left.path` into `left`, or says why it cannot.
void readJournal(LeftJournal &left)
{
    const QFileInfo info(left.path);
    if (info.isSymLink() || !info.isFile()) {
        left.damage = JournalDamage::NotAFile;
        return;
    }
    if (info.size() > CallJournal::kMaxSize) {
        left.damage = JournalDamage::TooLarge;
        return;
    }
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without following a link and without waiting on a pipe, in case
    // the name was given to something else since it was looked at; what was
    // opened is checked again.
    const int fd = ::open(
        QFile::encodeName(left.path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        left.damage = errno == ELOOP ? JournalDamage::NotAFile : JournalDamage::Unreadable;
        left.detail = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        left.damage = JournalDamage::NotAFile;
        return;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        left.damage = JournalDamage::Unreadable;
        left.detail = file.errorString();
        return;
    }
#else
    file.setFileName(left.path);
    if (!file.open(QIODevice::ReadOnly)) {
        left.damage = JournalDamage::Unreadable;
        left.detail = file.errorString();
        return;
    }
#endif
    // One byte more than a journal may have: a file that grew since its size
    // was looked at is still refused, and never read further.
    const QByteArray bytes = file.read(CallJournal::kMaxSize + 1);
    if (bytes.size() > CallJournal::kMaxSize) {
        left.damage = JournalDamage::TooLarge;
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        left.damage = JournalDamage::Unreadable;
        left.detail = file.errorString();
        return;
    }
    const std::optional<JournalCall> call = callOf(bytes);
    if (!call) {
        left.damage = JournalDamage::BadContents;
        return;
    }
    left.call = *call;
}

} // namespace

bool JournalCall::timesBelievable(const QDateTime &now, const QLocale &regional) const
{
    if (written > now)
        return false;
    const QDate day = regionalDate(data, regional);
    const QTime start = typedTime(startTime);
    if (!day.isValid() || !start.isValid())
        return true; // nothing to measure it against: the boxes are shown as typed
    const qint64 length = QDateTime(day, start).secsTo(written);
    return length >= 0 && length <= kLongestCall;
}

LeftJournal::LeftJournal() = default;
LeftJournal::~LeftJournal() = default;
LeftJournal::LeftJournal(LeftJournal &&) noexcept = default;
LeftJournal &LeftJournal::operator=(LeftJournal &&) noexcept = default;

void LeftJournal::discard()
{
    if (isRegularFile(path))
        QFile::remove(path);
    lock.reset(); // unlocks and removes the lock file
}

QString LeftJournal::moveAside(const QDateTime &now, QString *error)
{
    const QString base = path + QStringLiteral(".damaged-") + now.toString(u"yyyyMMdd-HHmmss");
    QString target = base;
    for (int n = 2; entryExists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // A plain rename of the name, whatever it names: never a copy, which would
    // read a pipe or a device.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData())
        != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    return target;
}

CallJournal::CallJournal(QString dir) : m_dir(std::move(dir)) { }

CallJournal::~CallJournal() = default;

QString CallJournal::journalPath(const QString &dir, int place)
{
    const QString name
        = place <= 1 ? QLatin1String(kFileName) : QStringLiteral("running-call-%1.json").arg(place);
    return QDir(dir).filePath(name);
}

QString CallJournal::path() const { return m_lock ? journalPath(m_dir, m_place) : QString(); }

bool CallJournal::claim()
{
    if (m_lock)
        return true;
    bool taken = false; // a place failed because another has it, not because of the folder
    for (int place = 1; place <= kPlaces; ++place) {
        std::unique_ptr<QLockFile> lock = newLock(m_dir, place);
        if (!lock->tryLock(0)) {
            taken = taken || lock->error() == QLockFile::LockFailedError;
            continue;
        }
        if (entryExists(journalPath(m_dir, place))) {
            taken = true; // a call not yet taken back, or something else: left alone
            continue;
        }
        m_lock = std::move(lock);
        m_place = place;
        m_refusal = Refusal::None;
        return true;
    }
    m_refusal = taken ? Refusal::AllPlacesTaken : Refusal::FolderNotWritable;
    return false;
}

void CallJournal::takeOver(LeftJournal &&left)
{
    remove();
    m_lock = std::move(left.lock);
    m_place = m_lock ? left.place : 0;
    m_refusal = Refusal::None;
}

bool CallJournal::write(const JournalCall &call)
{
    if (!claim())
        return false;
    const QString file = journalPath(m_dir, m_place);
    // Never replaced through a link, nor put in the place of a folder or a pipe.
    if (entryExists(file) && !isRegularFile(file))
        return false;
    QJsonObject o;
    o.insert(QStringLiteral("ledger"), call.ledger);
    o.insert(QStringLiteral("customer"), call.customer);
    o.insert(QStringLiteral("description"), call.description);
    o.insert(QStringLiteral("date"), call.data);
    o.insert(QStringLiteral("start"), call.startTime);
    o.insert(QStringLiteral("operator"), call.author);
    o.insert(QStringLiteral("written"), call.written.toString(Qt::ISODate));
    return saveToFile(file, QJsonDocument(o).toJson(QJsonDocument::Indented)).ok();
}

void CallJournal::remove()
{
    if (!m_lock)
        return;
    const QString file = journalPath(m_dir, m_place);
    if (isRegularFile(file))
        QFile::remove(file);
    m_lock.reset(); // unlocks and removes the lock file
    m_place = 0;
}

std::vector<LeftJournal> CallJournal::leftBehind(const QString &dir)
{
    std::vector<LeftJournal> found;
    for (int place = 1; place <= kPlaces; ++place) {
        const QString file = journalPath(dir, place);
        if (!entryExists(file))
            continue;
        std::unique_ptr<QLockFile> lock = newLock(dir, place);
        if (!lock->tryLock(0))
            continue; // a running desk keeps it
        LeftJournal left;
        left.place = place;
        left.path = file;
        left.lock = std::move(lock);
        readJournal(left);
        found.push_back(std::move(left));
    }
    return found;
}
