// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings kept in the ledger itself, so every desk that works on it shares
// them: today the two balance levels of the low-credit warnings. They live in
// a small table of name/value rows that is made the first time a setting is
// saved; a ledger without it (every older one) reads the defaults.

#include <QString>

class Database;

struct BalanceLevels {
    static constexpr qint32 kDefaultWarning = 5;
    static constexpr qint32 kDefaultStop = 0;

    qint32 warning = kDefaultWarning; // a balance at or below it is low
    qint32 stop = kDefaultStop; // at or below it the credit is exhausted

    enum class Level { Normal, Low, Exhausted };
    Level levelOf(qint64 balance) const
    {
        if (balance <= stop)
            return Level::Exhausted;
        if (balance <= warning)
            return Level::Low;
        return Level::Normal;
    }
    bool operator==(const BalanceLevels &) const = default;
};

namespace LedgerSettings {

// The table's name; the program's check of a ledger's layout ignores it.
inline constexpr char kTable[] = "CorvanSettings";

// The levels as read from a ledger. Another tool may have written levels that
// contradict each other (a stop level above the warning level, or one level
// stored twice with two values): the defaults are used then, and the reading
// says so with what was stored, so that it can be reported.
struct LevelsReading {
    BalanceLevels levels; // the levels to use
    bool contradictory = false;
    BalanceLevels stored; // as stored, when contradictory (the later of two values)
};
LevelsReading readBalanceLevels(Database &db);
LevelsReading readBalanceLevels(const QString &databasePath);

// The levels stored in `db`, the defaults for any that is not.
BalanceLevels balanceLevels(Database &db);
// The same for the ledger at `databasePath`; the defaults when it cannot be read.
BalanceLevels balanceLevels(const QString &databasePath);
// Stores both levels (making the table when missing), in one transaction.
bool setBalanceLevels(Database &db, const BalanceLevels &levels, QString *error = nullptr);
// The same inside a transaction the caller holds open (a ledger being moved).
bool writeBalanceLevels(Database &db, const BalanceLevels &levels, QString *error = nullptr);

} // namespace LedgerSettings
