// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion of a Jet (Access) ledger into a new ledger of the program's
// own: every row of Customers and History, every field, Indice kept, written
// through the data layer (LedgerWriter) into a new file that is moved into
// place only when complete. The Jet file is only read.
//
// Values are stored as the program's own windows store them: texts exactly
// (CR LF, quotes, any letters; a text of no characters stays one, an empty
// field stays empty), dates as 'yyyy-MM-dd', Jet's times of day (a date/time
// on 30 December 1899) as 'HH:mm:ss', yes/no as 1/0. A Customers table of the
// older layout arrives as the program's upgrade leaves one: Tipo dropped,
// ClienteAttivo and RiepilogoGettoni empty.
//
// Rows the ledger's rules refuse (an empty required field, a text too long, a
// value of the wrong kind, two codes equal but for letter case, a movement
// naming a missing customer, and whatever the engine's own checks refuse) are
// collected while the file is written; then nothing is kept unless the caller
// asked to leave them out. The rows are streamed: memory does not grow with
// the movements (only with the customers, whose codes are remembered).
//
// The rules checked here are all the CHECK rules of the tables and the
// relation, so the engine is spared checking them again row by row (see
// LedgerWriter::Checks::Caller); a value only the engine's own checks can
// judge (a text the engine would count otherwise) makes the conversion start
// again with the engine checking every row, so the rows refused and written
// are always those the engine itself would refuse and write.

#include "core/Seams.h"
#include "import/JetReader.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

// Where the rows come from: a Jet file (JetLedgerSource) or, in the program's
// tests, rows listed by hand.
class LedgerSource {
public:
    enum class Table { Customers, History };
    // The values of one row, in the order of fields(table).
    using RowFunction = std::function<bool(const QVariantList &values)>;

    virtual ~LedgerSource() = default;
    // The table's fields in their order; empty when it cannot be read.
    virtual QStringList fields(Table table) = 0;
    // How many rows the table holds (an estimate is enough: it paces the progress).
    virtual qint64 rowCount(Table table) = 0;
    // Hands every row over in stored order; false when the rows cannot be read
    // to the end (errorText() says why). A false answer of onRow stops it
    // (that is no failure).
    virtual bool readRows(Table table, const RowFunction &onRow) = 0;
    virtual QString errorText() const = 0;
    // The kind of the last failure (JetReader::Error::None for other sources).
    virtual JetReader::Error error() const { return JetReader::Error::None; }
};

// The rows of an opened Jet ledger.
class JetLedgerSource final : public LedgerSource {
public:
    explicit JetLedgerSource(JetReader &reader) : m_reader(reader) { }
    QStringList fields(Table table) override;
    qint64 rowCount(Table table) override;
    bool readRows(Table table, const RowFunction &onRow) override;
    QString errorText() const override { return m_reader.errorText(); }
    JetReader::Error error() const override { return m_reader.error(); }

private:
    JetReader &m_reader;
};

// One row the rules refuse.
struct RefusedRow {
    enum class Reason {
        EmptyField, // a required field is empty (`field`)
        TooLong, // a text longer than its field takes (`field`, `limit` characters)
        BadValue, // a value the field cannot hold (`field`, `value`: the value as read)
        DuplicateCode, // the code equals another customer's but for letter case (`other`: its
                       // Indice)
        MissingCustomer, // the movement names a code no customer has
        CustomerNotConverted, // the movement names a customer that is itself refused
        RefusedByEngine, // the database engine refused the row (`value`: its text)
        CustomerNotMoved, // a ledger moved to a server: the movement's customer stays behind
    };
    LedgerSource::Table table = LedgerSource::Table::Customers;
    qint64 row = 0; // position in the table, from 0
    QVariant indice; // the row's Indice as read (null when empty)
    QString code; // Codice of a customer, RifCliente of a movement
    Reason reason = Reason::EmptyField;
    QString field;
    int limit = 0;
    QString value;
    QVariant other;
};

class JetConversion {
public:
    enum class Outcome {
        Done, // the new ledger is in place
        Refused, // rows were refused and not left out: nothing was written
        Cancelled, // the progress step asked to stop: nothing was written
        SourceFailed, // the Jet file cannot be read (see sourceError)
        WriteFailed, // the new file cannot be written: nothing was written
    };

    struct Options {
        // Called every few thousand rows; false stops the conversion.
        ProgressStep progress;
        // Writes the ledger without the refused rows instead of refusing it.
        bool leaveOutRefused = false;
    };

    struct Result {
        Outcome outcome = Outcome::WriteFailed;
        qint64 customers = 0; // rows written
        qint64 movements = 0;
        std::vector<RefusedRow> refused; // in the order met: customers, then movements
        JetReader::Error sourceError = JetReader::Error::None;
        QString error; // the reader's or the engine's text on a failure
    };

    // Converts the rows of `source` (a ledger of the older layout when
    // `olderLayout`) into a new ledger at `target`.
    static Result convert(
        LedgerSource &source, bool olderLayout, const QString &target, const Options &options);

    // Opens the Jet ledger at `jetPath` and converts it into `target`.
    static Result convertFile(
        const QString &jetPath, const QString &target, const Options &options);
};
