// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file ledger moved onto a database server: every customer and movement,
// Indice included, written into an empty server database in one transaction,
// through COPY streams (PgCopyWriter). Before any row is written the rows the
// server would refuse are found (a value the server's types cannot hold, two
// codes that the server's case-insensitive collation holds equal although the
// file's NOCASE tells them apart, a movement whose customer does not come
// along); they are left out only when asked. After the rows the server's key
// counters are moved past the highest Indice (and past the file's own
// counters, so no key is ever given twice), the balance levels and the
// customers' phone numbers come along,
// and the counts, the sums and every customer's balance and stored
// RiepilogoGettoni are compared on both sides before the commit. A cancel, a
// refusal or any difference rolls everything back: the server database is
// left as empty as it was found. The file is only read, in one read
// transaction (one moment of it, while other desks go on working).

#include "core/Seams.h"

#include <QString>
#include <QStringList>
#include <vector>

class Database;

class LedgerMove {
public:
    // One row left behind, with the reason.
    struct Refusal {
        enum class Reason {
            EmptyField, // a required field is empty (`field`)
            TooLong, // a text longer than its field takes (`field`, `limit` characters)
            BadValue, // a value the server's field cannot hold (`field`, `value`)
            DuplicateCode, // the server holds the code equal to that of the customer `other`
            MissingCustomer, // the movement names a code no customer has
            CustomerNotMoved, // the movement names a customer that is itself refused
        };
        bool customer = true; // a row of Customers, else of History
        qint64 row = 0; // position in the table (in Indice order), from 0
        qint64 indice = 0;
        QString code; // Codice of a customer, RifCliente of a movement
        Reason reason = Reason::BadValue;
        QString field;
        int limit = 0;
        QString value;
        qint64 other = 0;
    };

    enum class Outcome {
        Done, // every row (but the refused ones left out) is on the server, checked
        Refused, // rows would be refused and were not to be left out: nothing written
        NotEmpty, // the server database holds something already (see `holds`)
        Cancelled, // the progress step asked to stop: nothing written
        SourceFailed, // the file cannot be read (see `error`)
        TargetFailed, // the server cannot be reached or refused the work: nothing written
        Mismatch, // the check after the copy found a difference (see `error`): nothing written
    };

    struct Options {
        // Called every few thousand rows; false stops the move.
        ProgressStep progress;
        // Moves the ledger without the refused rows instead of refusing it.
        bool leaveOutRefused = false;
    };

    struct Result {
        Outcome outcome = Outcome::TargetFailed;
        qint64 customers = 0; // rows on the server
        qint64 movements = 0;
        std::vector<Refusal> refused; // customers first, then movements, each in Indice order
        QStringList holds; // NotEmpty: the tables found there
        bool needsPassword = false; // TargetFailed: the server asked for a password
        QString error;
    };

    // Moves the ledger file `file` into the server database `uri` (its
    // password, if any, given to Database::rememberServerPassword first).
    static Result move(const QString &file, const QString &uri, const Options &options);

    // What a server database holds, as far as a new ledger is concerned.
    enum class Content {
        Nothing, // no table at all
        EmptyLedger, // only the tables of a ledger of the program, all without rows
        Other, // anything else: rows, or tables of something else
    };
    // `holds` receives the tables found.
    static Content contentOf(Database &db, QStringList *holds = nullptr);
};
