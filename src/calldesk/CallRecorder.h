// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing one support call into the archive: the checks of the typed fields in
// their fixed order, then one History row of type "T" inserted with every
// value bound (texts are stored as typed, quotes included; a line break is
// stored as CR LF, as the archive window stores it).

#include "data/Engine.h"

#include <QLocale>
#include <QString>
#include <QVariantList>
#include <optional>

// The texts of the call window's boxes, as typed.
struct CallEntry {
    QString customer;
    QString description;
    QString data;
    QString startTime;
    QString endTime;
    QString tokens;
    QString author;
};

// The box a failed check sends the operator back to.
enum class CallField { None, Customer, Description, Date, Tokens };

struct CallSaveResult {
    enum class Kind { Written, Incomplete, Refused };
    Kind kind = Kind::Written;
    int text = 0; // string-table entry to show; 0 when written
    CallField focus = CallField::None;
    QString detail; // the engine's reason, when it refused
    // Why the engine refused, when it was not the values (see ServerRefusal).
    DbErrorKind refusal = DbErrorKind::None;

    bool written() const { return kind == Kind::Written; }
};

namespace CallRecorder {

// String-table entries of the messages.
constexpr int kNoCustomer = 245;
constexpr int kNoDescription = 246;
constexpr int kNoDate = 247;
constexpr int kBadDate = 248;
constexpr int kNoTokens = 249;
constexpr int kNotWritten = 831;
// The engine could not save because another connection held the file, or
// because the file cannot be written: the operator's typing is not at fault.
constexpr int kBusy = 401;
constexpr int kReadOnly = 402;
constexpr int kServerUnavailable = 494; // a server ledger's server does not answer

// The first check that fails, in the order the operator is told about them.
// Only texts without any character count as empty; blanks are content.
std::optional<CallSaveResult> check(const CallEntry &entry, const QLocale &regional);

// The values bound to the insert, in the order of its columns (RifCliente,
// Descrizione, Data, Dalle, Alle, TokenMinus, Autore): the description with
// CR LF line ends, the date as ISO text,
// times as HH:MM:SS (empty ones as NULL), the tokens as a whole number.
// nullopt when the tokens text is not a whole number. A date or time that
// cannot be read goes as typed, so that the engine refuses it.
std::optional<QVariantList> rowValues(const CallEntry &entry, const QLocale &regional);

// Checks the entry and inserts it into the database at `databasePath`.
CallSaveResult save(const CallEntry &entry, const QString &databasePath, const QLocale &regional);

} // namespace CallRecorder

// "autore.ini": the last operator's name, one line in the working directory.
namespace OperatorNameFile {

inline constexpr char kFileName[] = "autore.ini";

// Empty when the file is missing or cannot be read.
QString read(const QString &dir);
// False when the file could not be replaced (which the caller may ignore).
bool write(const QString &dir, const QString &name);

} // namespace OperatorNameFile
