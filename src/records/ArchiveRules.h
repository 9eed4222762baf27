// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movements archive's own rules, apart from its window: type letters and
// their words, the length of a call, the six-digit date and the next report
// number.

#include <QString>
#include <QTime>
#include <optional>

namespace ArchiveRules {

// The string-table entry of the word for a type letter: 115 T, 116 R, 117 A,
// 118 any other non-empty text; 0 for an empty text (no word).
int typeWordEntry(const QString &type);

// "t", "r" and "a" typed in lower case become the letters the program stores.
QString upperTypeLetter(const QString &type);

// True for the texts the type box accepts: "T", "R", "A" or nothing.
bool isValidType(const QString &type);

// Length of a call as "hh:mm" (whole minutes); an end before the start is a
// call that went on past midnight. Empty when either time is missing.
QString callLength(const QTime &from, const QTime &to);

// Six characters ddmmyy become dd/mm/yy; any other text stays as it is.
QString sixDigitDate(const QString &text);

// The highest report number stored for type R movements, plus one; nothing
// when no report has a number (or the file cannot be read).
std::optional<qint64> nextReportNumber(const QString &databasePath);

} // namespace ArchiveRules
