// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A prepared statement on a Database connection. Values are always bound,
// never spliced into the text, and every value goes through the one binder:
//
//   null QVariant (of any type, a null QString or QByteArray included)  NULL
//   bool and every integer type                                  integer
//   float, double                                                real
//   QString                                                      text, NUL characters removed
//   QByteArray                                                   blob
//   QDate / QTime / QDateTime   text "yyyy-MM-dd" / "hh:mm:ss.zzz" / ISO with milliseconds
//   anything else                                                its text
//
// Read back, integers are qint64, reals double, texts QString, blobs
// QByteArray and NULL a null QVariant. The typed readers (int64, text, ...)
// skip the QVariant for the scans that read millions of rows.

#include "data/Engine.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <string_view>

class Database;

// The columns of one row, found by name in any case.
class Record {
public:
    int count() const { return int(m_names.size()); }
    bool isEmpty() const { return m_names.isEmpty(); }
    QString fieldName(int index) const { return m_names.value(index); }
    int indexOf(const QString &name) const;
    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    QVariant value(int index) const { return m_values.value(index); }
    QVariant value(const QString &name) const { return m_values.value(indexOf(name)); }
    // Only for a column the row has.
    void setValue(const QString &name, const QVariant &value);
    void append(const QString &name, const QVariant &value);

private:
    QStringList m_names;
    QVariantList m_values;
};

class Statement {
public:
    // A statement with no connection: every step fails.
    Statement() = default;
    // Prepares `sql` on `db` and binds `binds` in order; runs nothing yet.
    Statement(Database &db, const QString &sql, const QVariantList &binds = {});
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // False once preparing, binding or a step failed; error() and errorKind() say why.
    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }
    DbErrorKind errorKind() const { return m_errorKind; }

    // Prepared on a connection, this statement's own text.
    bool prepare(const QString &sql);
    // Values for exec(), in order or at a position.
    void addBindValue(const QVariant &value);
    void bindValue(int index, const QVariant &value);
    // Runs the statement with the values given (again, if it ran before) and
    // leaves it before its first row. False on a failure.
    bool exec();

    // True with a row; false at the end or on an error (then ok() turns false).
    bool next();
    // Runs a statement that returns no rows; false on an error.
    bool run();
    // Makes the statement ready to run again with other values.
    bool reset(const QVariantList &binds);
    // Lets go of the statement (and of the read it holds open) before its end.
    void finish();

    int columnCount() const;
    QString columnName(int column) const;
    // The column named `name` (in any case), -1 if there is none.
    int columnIndex(const QString &name) const;

    QVariant value(int column) const;
    // The current row, every column.
    Record record() const;
    QVariant value(const QString &name) const { return value(columnIndex(name)); }
    bool isNull(int column) const;
    bool isInteger(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    std::string_view text(int column) const; // UTF-8, valid until the next step
    QString string(int column) const;

    // Of the last run that changed data.
    qint64 rowsAffected() const;
    qint64 lastInsertId() const;

    // `value` as the binder stores it: a text without NUL characters (the
    // engine's length and comparison stop at one, so it would slip past the
    // rules), a null of any type as a null QVariant.
    static QVariant storableValue(const QVariant &value);
    // Binds `values` in order to `stmt`; false at the first one refused.
    static bool bind(EngineStatement &stmt, const QVariantList &values);

private:
    friend class Database;
    Statement(Engine *engine, std::unique_ptr<EngineStatement> stmt);
    // Steps once ahead, so that a failure shows here and a read holds its view.
    bool start();
    bool rebind();
    void failed();

    Engine *m_engine = nullptr;
    std::unique_ptr<EngineStatement> m_stmt;
    QVariantList m_binds;
    QString m_error = QStringLiteral("no database connection");
    DbErrorKind m_errorKind = DbErrorKind::Other;
    bool m_ok = false;
    bool m_bound = false; // m_binds are bound to m_stmt
    bool m_stepped = false; // stepped since the last reset
    bool m_ahead = false; // a row fetched by start() not yet handed out by next()
    bool m_done = false;
};
