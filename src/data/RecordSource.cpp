// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/RecordSource.h"

#include "data/Database.h"

#include <limits>
#include <utility>

namespace {

// Reads the keys of a set with the typed reader: a million rows go through
// here at open, and a row costs a few nanoseconds this way.
bool readKeys(Database &db, const QString &sql, const QVariantList &binds, QList<qint64> &keys,
    QString *error)
{
    // The list is appended to, never cleared: extendHead and extendTail pass m_head or m_tail here
    // to grow them in place. The error text is written only when the caller passed somewhere to
    // put it.
    Statement s(db, sql, binds);
    while (s.next())
        keys.append(s.int64(0));
    if (!s.ok() && error)
        *error = s.error();
    return s.ok();
}

// Keys read when a whole table is queried, enough for the first screenful; kNextChunk is the
// smallest batch that keyAt reads after that, so stepping forward does not cost one query per
// record.
constexpr qint64 kFirstChunk = 64;
constexpr qint64 kNextChunk = 4096;

} // namespace

RecordSource::RecordSource(QObject *parent) : QObject(parent) { }

RecordSource::~RecordSource() = default;

void RecordSource::setDatabaseName(const QString &path)
{
    // The same path keeps the open connection; a new one drops it, so the next connectIfNeeded
    // opens the new file.
    if (path == m_databaseName)
        return;
    m_databaseName = path;
    m_db.reset();
}

FieldInfo RecordSource::field(const QString &name) const
{
    // The first field whose name matches, ignoring case; a default FieldInfo when none does.
    for (const FieldInfo &f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

QString RecordSource::keyField() const
{
    // The first auto-increment field is the key; a table that flags none is assumed to key on
    // "Indice".
    for (const FieldInfo &f : m_fields)
        if (f.autoIncrement)
            return f.name;
    return QStringLiteral("Indice");
}

bool RecordSource::connectIfNeeded(QString *error)
{
    // A connection marked as lost is replaced before it is reused, and one is opened only when
    // there is none.
    renewConnection();
    if (!m_db) {
        m_db = Database::open(m_databaseName, error);
        if (!m_db)
            return false;
    }
    // The fields are read again at every query, and an empty list is taken to mean the table does
    // not exist.
    m_fields = Schema::fields(*m_db, m_table);
    if (m_fields.isEmpty()) {
        if (error)
            *error = QStringLiteral("no table ") + m_table;
        return false;
    }
    return true;
}

bool RecordSource::refresh(QString *error) { return runQuery({}, error); }

bool RecordSource::refresh(const SearchCondition &search, QString *error)
{
    return runQuery(search, error);
}

bool RecordSource::runQuery(const SearchCondition &search, QString *error)
{
    if (!connectIfNeeded(error))
        return false;
    bool ok = false;
    QString engineError;
    // The highest key at query time bounds every later read of keys and the count, so rows that
    // others add afterwards (with higher keys) stay out of the set.
    Statement top = m_db->select(QStringLiteral("SELECT max(%1) FROM %2")
                                     .arg(Database::quoted(keyField()), Database::quoted(m_table)),
        {}, &ok, &engineError);
    if (!ok || !top.next()) {
        if (error)
            *error = engineError;
        return false;
    }
    const QVariant highest = top.value(0);
    // The max query is finished before the key reads below run on the same connection.
    top.finish();

    // A failed query leaves the set as it was.
    SearchCondition oldSearch = std::exchange(m_search, search);
    QList<qint64> oldHead = std::exchange(m_head, {});
    QList<qint64> oldTail = std::exchange(m_tail, {});
    const bool oldComplete = m_complete;
    const qint64 oldCount = m_count, oldTop = m_topKey;
    // A null max means an empty table: the set is complete with 0 records. Otherwise, for a max of
    // 1000000, m_topKey is 1000000, the count is unknown (-1) and extendHead(64) reads the first
    // 64 keys.
    m_topKey = highest.isNull() ? 0 : highest.toLongLong();
    m_complete = highest.isNull();
    m_count = m_complete ? 0 : -1;
    // A search is counted at once, so its keys are all read now.
    if (!extendHead(search.where.isEmpty() ? kFirstChunk : -1, error)) {
        m_search = std::move(oldSearch);
        m_head = std::move(oldHead);
        m_tail = std::move(oldTail);
        m_complete = oldComplete;
        m_count = oldCount;
        m_topKey = oldTop;
        return false;
    }
    // Any started new record is given up; moveTo(0) then makes the first record current, or none
    // when the set is empty.
    m_adding = false;
    m_posBeforeAdd = -1;
    return moveTo(0);
}

QString RecordSource::keyQuery(const QString &bounds, bool descending, bool limited) const
{
    const QString key = Database::quoted(keyField());
    // The search condition is wrapped in parentheses so that an OR inside it cannot escape the AND
    // that follows. Placeholders come in this order: the search's, then those of bounds, then the
    // LIMIT.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(key, Database::quoted(m_table));
    if (!m_search.where.isEmpty())
        sql += QLatin1Char('(') + m_search.where + QStringLiteral(") AND ");
    // "$k" in bounds stands for the quoted key column.
    sql += QString(bounds).replace(QStringLiteral("$k"), key);
    sql += QStringLiteral(" ORDER BY ") + key;
    if (descending)
        sql += QStringLiteral(" DESC");
    if (limited)
        sql += QStringLiteral(" LIMIT ?");
    return sql;
}

bool RecordSource::extendHead(qint64 wanted, QString *error)
{
    if (m_complete)
        return true;
    QVariantList binds = m_search.binds;
    // The bounds are the gap between the two ends already read: above the last head key (or above
    // every key when the head is empty), and below the lowest tail key read (tail.last(), as the
    // tail runs backwards) or up to m_topKey.
    binds << (m_head.isEmpty() ? std::numeric_limits<qint64>::min() : m_head.last())
          << (m_tail.isEmpty() ? m_topKey : m_tail.last() - 1);
    if (wanted > 0)
        binds << wanted;
    const qsizetype before = m_head.size();
    if (!readKeys(*m_db, keyQuery(QStringLiteral("$k > ? AND $k <= ?"), false, wanted > 0), binds,
            m_head, error))
        return false;
    // Fewer keys than asked for means the gap is used up. For example, 64 wanted and 40 read means
    // every key between the ends is now known.
    if (wanted <= 0 || m_head.size() - before < wanted)
        joinEnds();
    return true;
}

bool RecordSource::extendTail(qint64 wanted)
{
    if (m_complete)
        return true;
    QVariantList binds = m_search.binds;
    binds << (m_head.isEmpty() ? std::numeric_limits<qint64>::min() : m_head.last())
          << (m_tail.isEmpty() ? m_topKey : m_tail.last() - 1) << wanted;
    const qsizetype before = m_tail.size();
    // Descending order brings the keys nearest the end first, which is the order m_tail keeps. No
    // error text is passed back from here.
    if (!readKeys(*m_db, keyQuery(QStringLiteral("$k > ? AND $k <= ?"), true, true), binds, m_tail,
            nullptr))
        return false;
    if (m_tail.size() - before < wanted)
        joinEnds();
    return true;
}

// The keys read from the start have reached those read from the end.
void RecordSource::joinEnds()
{
    m_head.reserve(m_head.size() + m_tail.size());
    // The tail runs from the last key backwards, so reversing it appends in ascending order. For
    // example, head [1,2,3] and tail [9,8] give head [1,2,3,8,9] and a count of 5.
    for (auto it = m_tail.crbegin(); it != m_tail.crend(); ++it)
        m_head.append(*it);
    m_tail.clear();
    m_complete = true;
    m_count = m_head.size();
}

bool RecordSource::ensureCount()
{
    // The count is worked out once; -1 means it is not yet known.
    if (m_count >= 0)
        return true;
    if (!m_db)
        return false;
    auto single = [this](const QString &sql, const QVariantList &binds, qint64 *out) {
        bool ok = false;
        Statement q = m_db->select(sql, binds, &ok);
        if (!ok || !q.next())
            return false;
        *out = q.value(0).toLongLong();
        return true;
    };
    const QString table = Database::quoted(m_table);
    const QString key = Database::quoted(keyField());
    if (m_search.where.isEmpty()) {
        // The whole table: the engine counts a table without visiting its
        // rows; the rows added since the query are few and at the end.
        qint64 all = 0, newer = 0;
        if (!single(QStringLiteral("SELECT count(*) FROM %1").arg(table), {}, &all)
            || !single(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 > ?").arg(table, key),
                { m_topKey }, &newer))
            return false;
        // For example, 1000005 rows now, of which 5 are above m_topKey, gives a set of 1000000.
        m_count = all - newer;
        return true;
    }
    QVariantList binds = m_search.binds;
    // The search's own binds come first, matching the order of the placeholders in the query
    // below.
    binds << m_topKey;
    return single(QStringLiteral("SELECT count(*) FROM %1 WHERE (%2) AND %3 <= ?")
                      .arg(table, m_search.where, key),
        binds, &m_count);
}

RecordSource::Lookup RecordSource::keyAt(qint64 pos, qint64 *key)
{
    // Each pass either answers from the keys already read or reads more of them and tries again.
    for (;;) {
        if (pos < 0)
            return Lookup::PastEnd;
        if (pos < m_head.size()) {
            *key = m_head.at(pos);
            return Lookup::Found;
        }
        if (m_complete)
            return Lookup::PastEnd;
        if (m_count >= 0) {
            if (pos >= m_count)
                return Lookup::PastEnd;
            // When the count is known, a position near the end is found in the tail. For example,
            // with 1000000 records and 64 tail keys, position 999990 is 9 from the end, so the
            // answer is m_tail[9].
            const qint64 fromEnd = m_count - 1 - pos;
            if (fromEnd < m_tail.size()) {
                *key = m_tail.at(fromEnd);
                return Lookup::Found;
            }
            // Read from whichever end is nearer.
            const qint64 afterHead = pos - m_head.size();
            const qint64 beforeTail = fromEnd - m_tail.size();
            // For position 500000 with 64 keys at each end: afterHead is 499936 and beforeTail is
            // 499935, so the tail grows by 499936 keys.
            if (beforeTail < afterHead) {
                if (!extendTail(qMax(beforeTail + 1, kNextChunk)))
                    return Lookup::Failed;
                continue;
            }
        }
        // Without a count, only the head can grow, by at least kNextChunk keys.
        if (!extendHead(qMax(pos + 1 - m_head.size(), kNextChunk)))
            return Lookup::Failed;
    }
}

qint64 RecordSource::recordCount()
{
    if (!ensureCount())
        return m_head.size();
    return m_count;
}

QVariant RecordSource::value(const QString &field) const
{
    if (!hasCurrent())
        return {};
    return m_record.value(field);
}

bool RecordSource::moveTo(qint64 pos)
{
    m_adding = false;
    m_gap = false;
    // Negative positions clamp to 0, so movePrevious on the first record stays there.
    pos = qMax<qint64>(pos, 0);
    qint64 key = 0;
    Lookup found = m_db ? keyAt(pos, &key) : Lookup::PastEnd;
    // For example, moveTo(15) on 10 records finds nothing past the end, counts the set and lands
    // on position 9. An empty set gives -1, which keyAt reports as PastEnd, so no record is
    // current.
    if (found == Lookup::PastEnd && m_db) {
        // Past the end: the last record.
        if (!ensureCount()) {
            found = Lookup::Failed;
        } else {
            pos = m_count - 1;
            found = keyAt(pos, &key);
        }
    }
    m_onRecord = found == Lookup::Found;
    m_pos = m_onRecord ? pos : -1;
    m_currentKey = m_onRecord ? key : 0;
    // loadCurrent runs even after a failed lookup, so that the stale record is cleared.
    const bool ok = loadCurrent() && found != Lookup::Failed;
    // What stopped the move (a server out of time, out of reach...), for
    // the window to say.
    m_lastErrorKind = ok || !m_db || !m_db->engine() ? Database::ErrorKind::None
                                                     : m_db->engine()->lastErrorKind();
    // recordChanged is raised whether the move succeeded or not.
    emit recordChanged();
    return ok;
}

bool RecordSource::loadCurrent()
{
    renewConnection();
    // The record is cleared first, so a failed read leaves it empty. Having no current record is
    // not an error here.
    m_record = Record();
    if (!hasCurrent() || !m_db)
        return true;
    bool ok = false;
    Statement q = m_db->select(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                   .arg(Database::quoted(m_table), Database::quoted(keyField())),
        { m_currentKey }, &ok);
    if (!ok)
        return false;
    // A record another program deleted meanwhile reads as an empty one.
    if (q.next())
        m_record = q.record();
    return true;
}

bool RecordSource::moveFirst() { return moveTo(0); }

// While adding, "previous" returns to where the add began rather than stepping back.
bool RecordSource::movePrevious() { return moveTo(m_adding ? m_posBeforeAdd : m_pos - 1); }

bool RecordSource::moveNext()
{
    if (m_adding)
        return moveTo(m_posBeforeAdd);
    // After a deletion the position already names the record that followed.
    return moveTo(m_gap ? m_pos : m_pos + 1);
}

bool RecordSource::moveLast()
{
    // The count's failure reason is taken now, because moveTo overwrites m_lastErrorKind. When
    // counting fails, the move stays on the current position, and the call returns false even if
    // that move succeeded.
    const bool counted = ensureCount();
    const Database::ErrorKind countFailure = counted || !m_db || !m_db->engine()
        ? Database::ErrorKind::None
        : m_db->engine()->lastErrorKind();
    const bool moved = moveTo(counted ? m_count - 1 : m_pos);
    if (!counted && m_lastErrorKind == Database::ErrorKind::None)
        m_lastErrorKind = countFailure;
    return counted && moved;
}

bool RecordSource::addNew()
{
    if (!m_db || m_fields.isEmpty())
        return false;
    // Only the first addNew notes the position, so a repeated addNew still returns to where adding
    // began; with no current record that is position 0.
    if (!m_adding)
        m_posBeforeAdd = m_onRecord ? m_pos : 0;
    m_adding = true;
    m_record = Record();
    emit recordChanged();
    return true;
}

void RecordSource::cancelAdd()
{
    if (!m_adding)
        return;
    moveTo(m_posBeforeAdd);
}

// A server ledger whose server went away: the next action opens a new
// connection, and keeps the old one (which fails at once) while the server
// still does not answer.
void RecordSource::renewConnection()
{
    if (!m_renew)
        return;
    // Opening again without an error argument; when that fails, the old connection stays and
    // m_renew stays set, so the next action tries once more.
    if (std::unique_ptr<Database> fresh = Database::open(m_databaseName)) {
        m_db = std::move(fresh);
        m_renew = false;
    }
}

bool RecordSource::refused(const Statement &why, QString *error)
{
    m_lastErrorKind = why.errorKind();
    // Only an unavailable server marks the connection for renewal.
    if (m_lastErrorKind == Database::ErrorKind::Unavailable)
        m_renew = true;
    if (error)
        *error = why.error();
    return false;
}

bool RecordSource::save(const QVariantMap &values, QString *error, Clash *clash)
{
    // Cleared first, so lastErrorKind() describes this save only.
    m_lastErrorKind = Database::ErrorKind::None;
    renewConnection();
    if (!m_db) {
        if (error)
            *error = QStringLiteral("not connected");
        return false;
    }
    QStringList columns;
    QVariantList binds;
    // A QVariantMap iterates in key order, and updateRecord walks the same map in the same order,
    // so its SET and check clauses line up with these binds.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << Database::quoted(it.key());
        binds << it.value();
    }
    if (m_adding)
        return insertRecord(columns, binds, error);
    return updateRecord(values, columns, binds, error, clash);
}

// The new record, written and made current.
bool RecordSource::insertRecord(
    const QStringList &columns, const QVariantList &binds, QString *error)
{
    // The count is needed because the new record's position is m_count - 1 once it is written.
    if (!ensureCount()) {
        if (error)
            *error = QStringLiteral("cannot count the records");
        return false;
    }
    QString sql;
    if (columns.isEmpty()) {
        // With no values at all, every column takes its default.
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Database::quoted(m_table));
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(Database::quoted(m_table), columns.join(QStringLiteral(", ")),
                      marks.join(QStringLiteral(", ")));
    }
    Statement q = m_db->query();
    bool ok = q.prepare(sql);
    for (const QVariant &v : std::as_const(binds))
        q.addBindValue(Database::storableValue(v));
    ok = ok && q.exec();
    if (!ok) {
        m_lastErrorKind = q.errorKind();
        if (error)
            *error = q.error();
        return false;
    }
    // The new record joins the end of the set and becomes current.
    const qint64 key = q.lastInsertId();
    // The front of m_tail is the last key, so in either case the new key becomes the last record.
    // For example, a count of 10 becomes 11, with the new record at position 10.
    if (m_complete)
        m_head.append(key);
    else
        m_tail.prepend(key);
    ++m_count;
    m_adding = false;
    m_gap = false;
    m_onRecord = true;
    m_pos = m_count - 1;
    m_currentKey = key;
    loadCurrent();
    return true;
}

// The current record's fields in `values`, each written only while it still
// holds what was read.
bool RecordSource::updateRecord(const QVariantMap &values, const QStringList &columns,
    const QVariantList &binds, QString *error, Clash *clash)
{
    if (!hasCurrent()) {
        if (error)
            *error = QStringLiteral("no current record");
        return false;
    }
    // With nothing to write, the save succeeds without touching the engine.
    if (columns.isEmpty())
        return true;
    // Only the fields being written, and each only while it still holds the
    // value read with the record (IS: a null read must still be null).
    QStringList sets, unchanged;
    // The key's bind follows the SET values, because the WHERE clause tests the key before the
    // read values. For {a:1, b:2} this gives "UPDATE t SET a = ?, b = ? WHERE key = ? AND a IS ?
    // AND b IS ?" with the binds [1, 2, key, a read, b read].
    QVariantList whereBinds { m_currentKey };
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString column = Database::quoted(it.key());
        sets << column + QStringLiteral(" = ?");
        unchanged << column
                + (m_db->isServer() ? QStringLiteral(" IS NOT DISTINCT FROM ?")
                                    : QStringLiteral(" IS ?"));
        whereBinds << m_record.value(it.key());
    }
    Statement q = m_db->query();
    bool ok
        = q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                        .arg(Database::quoted(m_table), sets.join(QStringLiteral(", ")),
                            Database::quoted(keyField()), unchanged.join(QStringLiteral(" AND "))));
    // The SET values come first, matching the placeholder order of the statement.
    const QVariantList allBinds = binds + whereBinds;
    for (const QVariant &v : allBinds)
        q.addBindValue(Database::storableValue(v));
    ok = ok && q.exec();
    if (!ok)
        return refused(q, error);
    if (q.rowsAffected() == 0) {
        // Gone, or changed by another desk: unless that desk wrote just what
        // this save would have written, nothing is saved.
        QVariantList checkBinds = binds;
        checkBinds << m_currentKey;
        // The same "unchanged" clause, now bound to the values being written, tests whether the
        // row already holds them. A None result falls through and counts as saved.
        const Clash why = clashOf(unchanged.join(QStringLiteral(" AND ")), checkBinds);
        if (why != Clash::None) {
            if (clash)
                *clash = why;
            if (error)
                *error = why == Clash::Deleted ? QStringLiteral("record deleted meanwhile")
                                               : QStringLiteral("record changed meanwhile");
            return false;
        }
    }
    rereadFields(values.keys());
    return true;
}

RecordSource::Clash RecordSource::clashOf(const QString &matchesWritten, const QVariantList &binds)
{
    bool ok = false;
    Statement q = m_db->select(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(matchesWritten, Database::quoted(m_table), Database::quoted(keyField())),
        binds, &ok);
    if (ok && !q.next())
        return Clash::Deleted;
    // A record that cannot be read counts as changed: nothing is claimed saved.
    return ok && q.value(0).toInt() == 1 ? Clash::None : Clash::Changed;
}

bool RecordSource::rereadFields(const QStringList &fields)
{
    QStringList columns;
    for (const QString &f : fields)
        columns << Database::quoted(f);
    bool ok = false;
    Statement q = m_db->select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                   .arg(columns.join(QStringLiteral(", ")),
                                       Database::quoted(m_table), Database::quoted(keyField())),
        { m_currentKey }, &ok);
    if (!ok || !q.next())
        return false;
    // The other fields keep the values read with the record: they are what
    // the next change of this record is checked against.
    for (int i = 0; i < fields.size(); ++i)
        m_record.setValue(fields.at(i), q.value(i));
    return true;
}

bool RecordSource::reloadCurrent()
{
    const bool ok = loadCurrent();
    emit recordChanged();
    return ok;
}

bool RecordSource::deleteCurrent(QString *error, Clash *clash)
{
    renewConnection();
    if (!m_db || !hasCurrent()) {
        if (error)
            *error = QStringLiteral("no current record");
        return false;
    }
    Statement q = m_db->query();
    // The deletion matches on the key alone, whatever another desk changed in the record
    // meanwhile.
    bool ok = q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                            .arg(Database::quoted(m_table), Database::quoted(keyField())));
    q.addBindValue(m_currentKey);
    ok = ok && q.exec();
    if (!ok)
        return refused(q, error);
    if (q.rowsAffected() == 0) {
        // No row deleted: the set and the current record are left as they were, and dropCurrent is
        // not called.
        if (clash)
            *clash = Clash::Deleted;
        if (error)
            *error = QStringLiteral("record deleted meanwhile");
        return false;
    }
    dropCurrent();
    return true;
}

void RecordSource::dropCurrent()
{
    if (!hasCurrent())
        return;
    // A key read from the start is removed at its position, and one near the end at its index from
    // the end. When the count is unknown and the key lies in neither list, only the state below
    // changes.
    if (m_pos < m_head.size())
        m_head.removeAt(m_pos);
    else if (m_count >= 0 && m_count - 1 - m_pos < m_tail.size())
        m_tail.removeAt(m_count - 1 - m_pos);
    if (m_count >= 0)
        --m_count;
    m_record = Record();
    // m_pos now names the record that followed. For example, head [5,7,9] at position 1 becomes
    // [5,9], with position 1 naming 9, which is where moveNext goes.
    m_gap = true;
}

void RecordSource::setEnabled(bool on)
{
    // The signal is raised only on a real change; setVisible does the same.
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit enabledChanged(on);
}

void RecordSource::setVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    emit visibleChanged(on);
}

QString RecordSource::caption() const
{
    // No current record gives a position of -1, hence "Record: 0".
    return QStringLiteral("Record: ") + QString::number(absolutePosition() + 1);
}
