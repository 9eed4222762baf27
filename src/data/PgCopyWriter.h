// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rows written into a table of a server ledger as one COPY ... FROM STDIN
// stream: the rows go in COPY's text form, in large pieces, with no round trip
// between them (many times faster than one INSERT a row). It runs on the
// connection of a Database, inside whatever transaction is open there.
//
// A row is given field by field: field() for a text or a number in the
// server's text form, null() for an empty field, endRow() after the last one.

#include <QByteArray>
#include <QString>
#include <string_view>

class Database;
class PgEngine;

class PgCopyWriter {
public:
    // `db` must be a server ledger's connection.
    explicit PgCopyWriter(Database &db);
    // A stream still open is abandoned: the server refuses what was sent.
    ~PgCopyWriter();
    PgCopyWriter(const PgCopyWriter &) = delete;
    PgCopyWriter &operator=(const PgCopyWriter &) = delete;

    // Starts COPY table (columns...) FROM STDIN; the names are the ledger's,
    // written bare. False with error() when the server refuses.
    bool start(const QString &table, const QStringList &columns);

    // A field's value as UTF-8; tabs, line ends and backslashes are escaped.
    void field(std::string_view utf8);
    void field(qint64 value);
    void null();
    // Ends the row; false once the server stopped taking rows (see error()).
    bool endRow();

    // Sends what is left and ends the stream: true when the server took every row.
    bool finish();
    // Ends the stream with a refusal: nothing sent is kept (the transaction
    // around it can only be rolled back).
    void abandon();

    QString error() const { return m_error; }
    qint64 rows() const { return m_rows; }

private:
    bool flush();
    void separate()
    {
        if (m_fieldsInRow++ > 0)
            m_buffer.append('\t');
    }
    void fail(const QString &why);

    PgEngine *m_engine = nullptr;
    QByteArray m_buffer;
    bool m_open = false;
    bool m_failed = false;
    int m_fieldsInRow = 0;
    qint64 m_rows = 0;
    QString m_error;
};
