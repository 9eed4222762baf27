// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bound record source of a record window (its "data control"): the rows
// of one table, or of one search over it, in key order, with a current record.
//
// The set is known by its rows' keys; records are read one at a time as they
// become current. A search's keys are read when it runs (it is counted at
// once anyway). A whole table's keys are read only as far as the user moves
// from either end: "last" reads the count and the last few keys, so a table of
// a million rows opens and jumps to its end at once.
//
// Membership is fixed at query time, as users of the record windows expect:
// a record added here joins the end of the set, a record changed so that it no
// longer meets the search stays in it until the next query, and rows other
// programs add meanwhile (their keys are higher) stay out of it.

#include "data/Database.h"
#include "data/Schema.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// A search over the source's table: a condition and its bound values.
struct SearchCondition {
    QString where; // empty: the whole table
    QVariantList binds;
};

class RecordSource : public QObject {
    Q_OBJECT
public:
    explicit RecordSource(QObject *parent = nullptr);
    ~RecordSource() override;

    // The file read by the next query (the connection is opened then and kept).
    void setDatabaseName(const QString &path);
    const QString &databaseName() const { return m_databaseName; }
    // The table the source is bound to.
    void setRecordSource(const QString &table) { m_table = table; }
    const QString &recordSource() const { return m_table; }

    // Re-queries the whole table and makes its first record current.
    bool refresh(QString *error = nullptr);
    // Runs one search over the table and makes its first match current. The
    // source stays bound to the table: the next refresh() reads it whole again.
    bool refresh(const SearchCondition &search, QString *error = nullptr);

    // The open connection (also for lookups "through the data control");
    // nullptr until a query has succeeded.
    Database *database() const { return m_db.get(); }
    const QList<FieldInfo> &fields() const { return m_fields; }
    FieldInfo field(const QString &name) const;

    // The exact number of records (counted when first asked for).
    qint64 recordCount();
    // 0-based position of the current record; -1 when there is none (empty set,
    // or a new record being added).
    qint64 absolutePosition() const { return m_adding || !m_onRecord ? -1 : m_pos; }
    bool hasCurrent() const { return !m_adding && !m_gap && m_onRecord; }
    bool isAdding() const { return m_adding; }
    // The key (Indice) of the current record; 0 when none.
    qint64 currentKey() const { return hasCurrent() ? m_currentKey : 0; }
    // A field of the current record; null for a new record or none.
    QVariant value(const QString &field) const;

    // Moves raise recordChanged; false when the record cannot be read. A move
    // past either end stays on the first or last record.
    bool moveFirst();
    bool movePrevious();
    bool moveNext();
    bool moveLast();

    // Starts a new, empty record (no current record until it is saved or given up).
    bool addNew();
    // Gives up the started record and makes the previous current record current again.
    void cancelAdd();
    // What another connection did to the current record since it was read.
    enum class Clash { None, Changed, Deleted };

    // Writes `values` (field name -> value) into the new record, or into the
    // current one; the new record then joins the end of the set and becomes
    // current. False with the engine's reason when it refuses.
    //
    // A change to the current record writes only the given fields, and only
    // while each of them still holds the value read with the record: another
    // desk's change to other fields is kept, a change of its own to one of
    // these is never overwritten. When the record is no longer as read the
    // save writes nothing, returns false and says why in *clash; the record
    // keeps the values read until reloadCurrent() or dropCurrent().
    bool save(const QVariantMap &values, QString *error = nullptr, Clash *clash = nullptr);
    // Deletes the current record; the record that followed it (if any) takes
    // its position, but nothing is made current until the next move. A record
    // that another connection deleted first gives false and Clash::Deleted,
    // and leaves the set as it was (see dropCurrent()).
    bool deleteCurrent(QString *error = nullptr, Clash *clash = nullptr);
    // Why the engine refused the last save() or deleteCurrent().
    Database::ErrorKind lastErrorKind() const { return m_lastErrorKind; }
    // Reads the current record again as it now stands and raises recordChanged.
    bool reloadCurrent();
    // Takes the current record, deleted elsewhere, out of the set as
    // deleteCurrent() does: nothing is current until the next move.
    void dropCurrent();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    // "Record: " and the position + 1 ("Record: 0" when there is no current record).
    QString caption() const;

signals:
    void recordChanged();
    void enabledChanged(bool on);
    void visibleChanged(bool on);

private:
    enum class Lookup { Found, PastEnd, Failed };

    bool connectIfNeeded(QString *error);
    void renewConnection();
    bool runQuery(const SearchCondition &search, QString *error);
    bool moveTo(qint64 pos);
    bool loadCurrent();
    // After an update: the written fields as the engine now holds them.
    bool rereadFields(const QStringList &fields);
    // Why an update or a deletion by key changed no row.
    Clash clashOf(const QString &matchesWritten, const QVariantList &binds);
    // The two halves of save().
    bool insertRecord(const QStringList &columns, const QVariantList &binds, QString *error);
    bool updateRecord(const QVariantMap &values, const QStringList &columns,
        const QVariantList &binds, QString *error, Clash *clash);
    QString keyField() const;

    // The key at a position of the set, reading more keys when needed.
    Lookup keyAt(qint64 pos, qint64 *key);
    // Reads up to `wanted` more keys after the first ones read (all when wanted <= 0).
    bool extendHead(qint64 wanted, QString *error = nullptr);
    // Reads up to `wanted` more keys before the last ones read.
    bool extendTail(qint64 wanted);
    bool ensureCount();
    // The conditions shared by every read of the set's keys.
    QString keyQuery(const QString &bounds, bool descending, bool limited) const;
    void joinEnds();

    QString m_databaseName;
    QString m_table;
    std::unique_ptr<Database> m_db;
    QList<FieldInfo> m_fields;
    SearchCondition m_search;
    QList<qint64> m_head; // the set's first keys, in order
    QList<qint64> m_tail; // the set's last keys, from the last one backwards
    bool m_complete = true; // m_head holds the whole set
    qint64 m_count = 0; // number of records; -1 until it is needed
    qint64 m_topKey = 0; // the highest key when the set was queried
    qint64 m_pos = -1;
    qint64 m_currentKey = 0;
    bool m_onRecord = false;
    qint64 m_posBeforeAdd = -1;
    bool m_adding = false;
    bool m_gap = false; // the current record was just deleted
    Record m_record;
    bool m_enabled = true;
    bool m_visible = true;
    Database::ErrorKind m_lastErrorKind = Database::ErrorKind::None;
    bool m_renew = false; // the server went away: connect again at the next action
    // Notes why the engine refused a statement and returns false.
    bool refused(const Statement &why, QString *error);
};
