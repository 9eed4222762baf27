// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the whole movement archive to a "|"-separated text file, optionally
// leaving out the movements before a cut-off date and carrying each customer's
// earlier totals into one line. Used by the export window and by corvan-bench.
//
// File layout: line 1 the export date; then one line per movement in the order
// customer code, date, with the fields code|date|description|used|added. Dates
// are in the regional settings' short date order, always in digits with a
// four-digit year (as the windows write dates), numbers carry a
// leading blank (or minus sign) and one trailing blank, descriptions have each
// CR and LF turned into a blank, lines end in CR LF, text is in the system's
// code page.
//
// The file is built beside the target and renamed into place only when it is
// complete, so a failed run never leaves a half-written file or harms an
// earlier one. Only when the target's folder takes no new file but the target
// itself may be overwritten is the finished text written over it in place
// (Result::writtenInPlace). A cancel through the progress step leaves no new
// file and the earlier one untouched. A target that is the database itself, by whatever name, or
// any other database file is refused before anything is opened or written.

#include "core/Seams.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <cstddef>

class ArchiveExport {
public:
    // See Settings::memoryBudget: a million movements take about 55 MB.
    static constexpr std::size_t kMemoryBudget = std::size_t(128) << 20;

    struct Settings {
        QString databasePath;
        QString outputPath;
        QDate cutoff; // invalid: every movement is written
        QDate today; // line 1
        QLocale regional; // short date format
        QString carriedForward; // description of the carried-forward lines
        ProgressStep progress; // none: the run cannot be cancelled
        // The movements held in memory at once, in bytes, their texts
        // included: a larger archive is put in order a batch of this size at
        // a time, each batch kept in a temporary file (in the system's folder
        // for them) until the lines are written.
        std::size_t memoryBudget = kMemoryBudget;
    };

    enum class Status {
        Done,
        EmptyArchive, // History has no rows; no file was touched
        DatabaseUnavailable, // the database file could not be opened
        DatabaseError, // the engine failed while the rows were read
        FileError, // the output file could not be created or written
        TargetIsDatabase, // the output file is the database or another database file;
                          // nothing was touched
        TargetNotRegularFile, // the output is a folder, a device, a pipe or a socket;
                              // nothing was touched
        Cancelled, // the progress step asked to stop; no file was touched
    };

    struct Result {
        Status status = Status::Done;
        QString error; // the engine's or the system's reason, for the message
        qint64 movementLines = 0;
        qint64 carriedLines = 0;
        // The batches the archive was put in order in (see
        // Settings::memoryBudget): 1 when it was held in memory whole.
        qint64 batches = 0;
        // The folder took no temporary file, so an existing file was overwritten
        // where it is (set also when that write failed: the earlier file may
        // then be incomplete).
        bool writtenInPlace = false;
    };

    static Result run(const Settings &settings);

    // What a file written at `outputPath` would replace: nothing that matters,
    // a database (the one at `databasePath` by any name that reaches it: another
    // letter case, a link, a relative path; or any file that begins as an
    // SQLite or a Jet/Access database does), or an existing file that cannot
    // be read to tell (*error then holds the system's reason).
    enum class Target { Free, Database, NotRegularFile, Unreadable };
    static Target inspectTarget(
        const QString &outputPath, const QString &databasePath, QString *error = nullptr);

    // Reads the cut-off box: true with an invalid *cutoff when the text is
    // blank, true with the date when the program's date check accepts it,
    // false when it does not.
    static bool cutoffFromText(const QString &text, const QLocale &regional, QDate *cutoff);

    // A date as the file writes it.
    static QString formatDate(const QDate &date, const QLocale &regional);
};
