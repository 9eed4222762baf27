// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database engine under a Database connection, reduced to what the data
// layer asks of it: prepare and step statements, run transactions, say why the
// last thing failed. Everything that differs from one engine to the next
// (opening, locking, journals, spellings of the engine's own catalogue) stays
// behind this interface; the rest of the layer speaks SQL through Statement.

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <string_view>

// Why a statement failed, as far as the user needs to know.
enum class DbErrorKind {
    None,
    Busy, // another connection holds the data, or the server made this one give way: try again
    ReadOnly, // the file cannot be written
    Unavailable, // the server of a server ledger cannot be reached or stopped answering: try again
    NoRights, // the server's role of this desk may not do it
    ServerFull, // the server ran out of disk space, memory or another resource
    TooManyConnections, // the server takes no more connections
    TimedOut, // the server stopped the statement: it ran longer than allowed
    StillReferred, // the row is still referred to by rows of another table (a customer's movements)
    Other, // the engine refused the values, or anything else
};

// One prepared statement of an engine. Columns and parameters count from 0.
class EngineStatement {
public:
    enum class Step { Row, Done, Failed };
    enum class ColumnType { Null, Integer, Real, Text, Blob };

    virtual ~EngineStatement() = default;

    virtual bool bindNull(int index) = 0;
    virtual bool bindInt64(int index, qint64 value) = 0;
    virtual bool bindDouble(int index, double value) = 0;
    virtual bool bindText(int index, QByteArrayView utf8) = 0;
    // The same for bytes that stay where they are until the next reset(): the
    // engine may read them there instead of taking a copy.
    virtual bool bindTextInPlace(int index, QByteArrayView utf8) { return bindText(index, utf8); }
    virtual bool bindBlob(int index, QByteArrayView bytes) = 0;
    virtual int parameterCount() const = 0;

    virtual Step step() = 0;
    // Ready to run again, every parameter unbound.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual ColumnType columnType(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual double real(int column) const = 0;
    // UTF-8 (or the bytes of a blob), valid until the next step.
    virtual std::string_view text(int column) const = 0;
    virtual QByteArrayView blob(int column) const = 0;

    // Of the last run that changed data.
    virtual qint64 rowsAffected() const = 0;
    virtual qint64 lastInsertId() const = 0;
};

// The few spellings of SQL that differ between the engines.
enum class SqlDialect {
    Sqlite,
    Postgres,
};

class Engine {
public:
    enum class TransactionMode {
        Read, // a consistent view for reading, taking no write lock yet
        Write, // the write lock taken at once, so a writer never deadlocks midway
    };

    virtual ~Engine() = default;

    // nullptr on failure, with lastError()/lastErrorKind() telling why.
    virtual std::unique_ptr<EngineStatement> prepare(const QString &sql) = 0;
    // A read of a great many rows, with no parameters, taken in one pass from
    // the first row to the last. An engine may send them by the fastest way
    // it has (a server: one stream that holds the connection until the last
    // row is read or the statement is let go of).
    virtual std::unique_ptr<EngineStatement> prepareBulkRead(const QString &sql)
    {
        return prepare(sql);
    }

    virtual bool begin(TransactionMode mode) = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;

    // The engine's text and kind of the last failure on this connection.
    virtual QString lastError() const = 0;
    virtual DbErrorKind lastErrorKind() const = 0;

    // True when the engine could open the data for reading only.
    virtual bool isReadOnly() const = 0;

    virtual SqlDialect dialect() const = 0;

    // Off (as opened), a statement waits a few seconds at most for the
    // engine's answer, so a window that saves or reads one record says what
    // happened in seconds. On, the statements of this connection may take
    // their time (lists, totals, exports), as long as the engine keeps
    // answering. An engine that always answers at once ignores it.
    virtual void setLongWork(bool on) { Q_UNUSED(on); }

    // An identifier as SQL text, quotes inside it doubled: the standard
    // spelling, the same for every engine.
    static QString quoteIdentifier(const QString &identifier)
    {
        return QLatin1Char('"')
            + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
    }
};
