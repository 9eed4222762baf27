// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Statement.h"

#include "data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <limits>

namespace {

// A value the binder stores as NULL: a null QVariant of any type, and the
// null forms of the types that have one.
bool bindsNull(const QVariant &v)
{
    // A default-constructed QString is null and binds NULL, while QStringLiteral("") is not null
    // and binds empty text. The same holds for the other listed types.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(v.constData())->isNull();
    default:
        return false;
    }
}

bool bindOne(EngineStatement &stmt, int index, const QVariant &v)
{
    if (bindsNull(v))
        return stmt.bindNull(index);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return stmt.bindInt64(index, v.toLongLong());
    // Values above the qint64 range, such as 9223372036854775808, cannot be held as an integer, so
    // they are bound as their decimal text.
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            return stmt.bindInt64(index, qint64(u));
        return stmt.bindText(index, QByteArray::number(u));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return stmt.bindDouble(index, v.toDouble());
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(v.constData());
        return stmt.bindBlob(index, *bytes);
    }
    case QMetaType::QString: {
        const auto *s = static_cast<const QString *>(v.constData());
        // NUL characters are dropped before binding, so "a\0b" stores "ab".
        if (s->contains(QChar(0)))
            return stmt.bindText(index, QString(*s).remove(QChar(0)).toUtf8());
        return stmt.bindText(index, s->toUtf8());
    }
    case QMetaType::QDate:
        // Dates and times are stored as ISO text, with times carrying milliseconds.
        return stmt.bindText(index, v.toDate().toString(Qt::ISODate).toUtf8());
    case QMetaType::QTime:
        return stmt.bindText(index, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8());
    case QMetaType::QDateTime:
        return stmt.bindText(index, v.toDateTime().toString(Qt::ISODateWithMs).toUtf8());
    default:
        // Any other type binds its toString() text with NULs removed.
        return stmt.bindText(index, v.toString().remove(QChar(0)).toUtf8());
    }
}

} // namespace

// Names match case-insensitively. With duplicate names the first one wins, and an absent name
// gives -1.
int Record::indexOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown name is ignored and no column is added.
void Record::setValue(const QString &name, const QVariant &value)
{
    const int i = indexOf(name);
    if (i >= 0)
        m_values[i] = value;
}

void Record::append(const QString &name, const QVariant &value)
{
    m_names << name;
    m_values << value;
}

// Applies the binder's null and NUL rules to a value without binding it. Null forms become an
// invalid QVariant, strings lose their NUL characters, and everything else comes back unchanged.
QVariant Statement::storableValue(const QVariant &value)
{
    if (bindsNull(value))
        return QVariant();
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (s.contains(QChar(0)))
            return QString(s).remove(QChar(0));
    }
    return value;
}

bool Statement::bind(EngineStatement &stmt, const QVariantList &values)
{
    // Stops at the first value that fails to bind, leaving the earlier values bound.
    for (int i = 0; i < values.size(); ++i)
        if (!bindOne(stmt, i, values.at(i)))
            return false;
    return true;
}

Statement::Statement(Engine *engine, std::unique_ptr<EngineStatement> stmt) :
      m_engine(engine), m_stmt(std::move(stmt))
{
    // With no statement but an engine, only the error text is set. With neither, nothing here is
    // set.
    if (m_stmt) {
        m_ok = true;
        m_error.clear();
        m_errorKind = DbErrorKind::None;
    } else if (m_engine) {
        m_error = QStringLiteral("no statement prepared");
    }
}

Statement::Statement(Database &db, const QString &sql, const QVariantList &binds) :
      m_engine(db.engine())
{
    // Values are bound only when the prepare succeeded; otherwise the engine's error is kept.
    if (prepare(sql))
        reset(binds);
}

Statement::~Statement() = default;

Statement::Statement(Statement &&other) noexcept = default;

Statement &Statement::operator=(Statement &&other) noexcept = default;

void Statement::failed()
{
    m_ok = false;
    m_ahead = false;
    if (m_engine) {
        m_error = m_engine->lastError();
        m_errorKind = m_engine->lastErrorKind();
    } else {
        m_error = QStringLiteral("no database connection");
        m_errorKind = DbErrorKind::Other;
    }
    // After a failure the kind is never None, even when the engine reports none.
    if (m_errorKind == DbErrorKind::None)
        m_errorKind = DbErrorKind::Other;
}

bool Statement::prepare(const QString &sql)
{
    // All state from an earlier statement is dropped, so its values never bind to the new one.
    m_stmt.reset();
    m_binds.clear();
    m_bound = false;
    m_stepped = m_ahead = m_done = false;
    if (!m_engine) {
        failed();
        return false;
    }
    m_stmt = m_engine->prepare(sql);
    if (!m_stmt) {
        failed();
        return false;
    }
    m_ok = true;
    m_error.clear();
    m_errorKind = DbErrorKind::None;
    return true;
}

void Statement::addBindValue(const QVariant &value)
{
    // After a run the values are given again from the first.
    if (m_stepped && m_bound) {
        m_binds.clear();
        m_stepped = false;
    }
    m_binds << value;
    m_bound = false;
}

void Statement::bindValue(int index, const QVariant &value)
{
    if (index < 0)
        return;
    // Gaps are padded with null values: bindValue(2, x) on an empty list gives [null, null, x],
    // which binds NULL, NULL, x.
    while (m_binds.size() <= index)
        m_binds << QVariant();
    m_binds[index] = value;
    m_bound = false;
}

bool Statement::rebind()
{
    // Rewinds the engine statement and clears the step flags and the error before binding the
    // whole list again.
    m_stmt->reset();
    m_stepped = m_ahead = m_done = false;
    m_ok = true;
    m_error.clear();
    m_errorKind = DbErrorKind::None;
    m_bound = bind(*m_stmt, m_binds);
    if (!m_bound)
        failed();
    return m_bound;
}

bool Statement::reset(const QVariantList &binds)
{
    if (!m_stmt)
        return false;
    m_binds = binds;
    return rebind();
}

// exec() takes one step at once so errors surface there. A row found this way is held in m_ahead
// and handed out by the first next() call.
bool Statement::start()
{
    m_stepped = true;
    switch (m_stmt->step()) {
    case EngineStatement::Step::Row:
        m_ahead = true;
        return true;
    case EngineStatement::Step::Done:
        m_done = true;
        return true;
    case EngineStatement::Step::Failed:
        failed();
        break;
    }
    return false;
}

bool Statement::exec()
{
    if (!m_stmt) {
        if (m_ok)
            failed();
        return false;
    }
    // Rebinds when the statement has already stepped, when values changed since the last bind, or
    // after a failure. Otherwise the values bound by reset() are used as they are.
    if ((m_stepped || !m_bound || !m_ok) && !rebind())
        return false;
    return start();
}

bool Statement::next()
{
    if (!m_ok || !m_stmt || m_done)
        return false;
    // The row already stepped by start() is returned first, without stepping again.
    if (m_ahead) {
        m_ahead = false;
        return true;
    }
    m_stepped = true;
    switch (m_stmt->step()) {
    case EngineStatement::Step::Row:
        return true;
    case EngineStatement::Step::Done:
        m_done = true;
        return false;
    case EngineStatement::Step::Failed:
        failed();
        break;
    }
    return false;
}

bool Statement::run()
{
    if (!m_ok || !m_stmt)
        return false;
    // Unlike exec(), rebinds only after an earlier step, and refuses to run at all once ok() is
    // false.
    if (m_stepped && !rebind())
        return false;
    return start();
}

void Statement::finish()
{
    // Rewinds the engine statement and marks it done, so next() returns false until exec() or
    // run().
    if (m_stmt)
        m_stmt->reset();
    m_ahead = false;
    m_done = true;
}

int Statement::columnCount() const { return m_stmt ? m_stmt->columnCount() : 0; }

QString Statement::columnName(int column) const
{
    return m_stmt ? m_stmt->columnName(column) : QString();
}

int Statement::columnIndex(const QString &name) const
{
    const int n = columnCount();
    // Matches the first column whose name equals name case-insensitively; -1 when none does.
    for (int i = 0; i < n; ++i)
        if (m_stmt->columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Statement::value(int column) const
{
    if (!m_stmt || column < 0 || column >= m_stmt->columnCount())
        return QVariant();
    // The value's type follows the column's stored type in the current row. A NULL value, an
    // out-of-range column or a missing statement gives an invalid QVariant.
    switch (m_stmt->columnType(column)) {
    case EngineStatement::ColumnType::Integer:
        return QVariant(m_stmt->int64(column));
    case EngineStatement::ColumnType::Real:
        return QVariant(m_stmt->real(column));
    case EngineStatement::ColumnType::Text:
        return QVariant(string(column));
    case EngineStatement::ColumnType::Blob:
        return QVariant(m_stmt->blob(column).toByteArray());
    case EngineStatement::ColumnType::Null:
        break;
    }
    return QVariant();
}

Record Statement::record() const
{
    Record r;
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        r.append(m_stmt->columnName(i), value(i));
    return r;
}

bool Statement::isNull(int column) const
{
    // With no statement every column counts as null.
    return !m_stmt || m_stmt->columnType(column) == EngineStatement::ColumnType::Null;
}

bool Statement::isInteger(int column) const
{
    return m_stmt && m_stmt->columnType(column) == EngineStatement::ColumnType::Integer;
}

qint64 Statement::int64(int column) const { return m_stmt ? m_stmt->int64(column) : 0; }

double Statement::real(int column) const { return m_stmt ? m_stmt->real(column) : 0.0; }

std::string_view Statement::text(int column) const
{
    return m_stmt ? m_stmt->text(column) : std::string_view();
}

QString Statement::string(int column) const
{
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

qint64 Statement::rowsAffected() const { return m_stmt ? m_stmt->rowsAffected() : 0; }

qint64 Statement::lastInsertId() const { return m_stmt ? m_stmt->lastInsertId() : 0; }
