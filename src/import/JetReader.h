// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a Jet database (the .mdb file of Access 97 / Access 2000) without
// changing it: tells its format, lists its tables, tells whether it holds a
// ledger (`Customers` and `History`) and in which layout, and hands the rows
// of a table over one at a time, each value as the ledger means it:
//
//   texts            QString, exactly as stored (CR LF, quotes, any letters)
//   date/time        QDate for a date, QTime for a time of day (Jet keeps it
//                    on 30 December 1899), QDateTime (UTC, no time zone) for
//                    both together; read from the stored day count, so every
//                    date from the year 100 to 9999 arrives exactly, to the
//                    second. A stored value beyond those years (only a damaged
//                    cell holds one) comes as the double itself.
//   yes/no           bool
//   whole numbers    qint64
//   other numbers    double
//   empty field      a null QVariant (a text of no characters, which Jet
//                    keeps apart from an empty field, is an empty QString)
//
// Only as much memory as one row is kept while a table is read. The file is
// opened read-only and never written. Files the reader cannot trust are
// refused with an error kind and a text naming the reason: a file that is no
// Jet database, a newer format (Access 2007 and later), a database with a
// password or an encoded one, and a damaged file (a short file, a table
// catalogue that cannot be read, a table that yields fewer or more rows than
// its definition counts).

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// One row of a table: its values by field name, in the table's field order.
class JetRow {
public:
    // Null when the field is empty or the table has no such field.
    QVariant value(const QString &field) const;
    const QStringList &fields() const { return *m_fields; }
    const QVariantList &values() const { return m_values; }

private:
    friend class JetReader;
    const QStringList *m_fields = nullptr;
    QVariantList m_values;
};

class JetReader {
public:
    enum class Format {
        Unknown, // nothing opened, or not a Jet file
        Jet3, // Access 97
        Jet4, // Access 2000 / 2002 / 2003
    };

    enum class Layout {
        NotLedger, // `Customers` or `History` is missing
        Current, // `Customers` has `ClienteAttivo` and `RiepilogoGettoni`
        Older, // `Customers` has a text `Tipo` instead of those two fields
        Unknown, // both tables are there, but `Customers` has neither set of fields
    };

    enum class Error {
        None,
        FileUnavailable, // the file cannot be opened for reading
        NotJet, // not a Jet database at all
        Unsupported, // a Jet / ACE file of a later version than Jet 4, or a value
                     // longer than the reader takes (16 KB; a ledger's texts are
                     // 255 characters at most)
        Encrypted, // a database password, or the encoding flag, is set
        Damaged, // the file is cut short or its structure cannot be read
        NotLedger, // a readable Jet database without the ledger's tables
        NoSuchTable, // readRows() was asked for a table the file does not have
    };

    // false stops the reading (readRows() then returns true).
    using RowFunction = std::function<bool(const JetRow &)>;

    JetReader();
    ~JetReader();
    JetReader(const JetReader &) = delete;
    JetReader &operator=(const JetReader &) = delete;

    // True when the file begins as a Jet (or later Access) database does; reads
    // only its first bytes.
    static bool isJetFile(const QString &path);

    // Opens any Jet 3 / Jet 4 database. On failure error() tells why and the
    // reader stays closed.
    bool open(const QString &path);
    // open(), and then refuses (Error::NotLedger) a database that holds no
    // ledger in a layout the reader knows.
    bool openLedger(const QString &path);
    void close();
    bool isOpen() const;

    Format format() const;
    Error error() const;
    // The reason in plain words, with the file's or the table's name.
    QString errorText() const;

    // The user tables, in catalogue order (the engine's own MSys tables left out).
    QStringList tables() const;
    // Jet compares table names without regard to case, and so does this.
    bool hasTable(const QString &table) const;
    bool isLedger() const;
    Layout layout() const;

    // The fields of a table in their order; empty when the table cannot be read.
    QStringList fields(const QString &table);
    // The row count the table's definition holds (-1 when it cannot be read).
    qint64 rowCount(const QString &table);

    // Calls onRow once per row, in the order the rows are stored. Returns
    // false with error() set when the table is missing or the rows cannot be
    // read to the end (the rows handed over so far may then be incomplete).
    bool readRows(const QString &table, const RowFunction &onRow);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
