// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small routines shared by the windows that take typed input.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>

// Date check of typed dates. Works on its own copy of `text`; `rewritten`
// receives the text as its 6- and 8-digit rules rearranged it (dd/mm/yy,
// dd/mm/yyyy), which is the form that was judged and the one callers convert.
bool VerificaData(const QString &text, const QLocale &regional, QString *rewritten = nullptr);

// True when every character is a digit "0"-"9"; an empty text gives true.
bool SoloNumeri(const QString &text);

// Converts a date typed under the regional settings (day, month and year in
// the locale's order; "/", "-" or "." between them; two- or four-digit year).
// A two-digit year falls in 1930-2029. Invalid QDate when it is no date.
QDate regionalDate(const QString &text, const QLocale &regional);
// The two-digit-year rule on its own.
int centuryOfYear(int twoDigitYear);

// The short date format of the regional settings, with a four-digit year
// (how the program writes today's date and dates into its boxes).
QString shortDateText(const QDate &date, const QLocale &regional);

// The regional short date format exactly as the system writes it (a two-digit
// year where the format has one), for files that other programs read. A short
// format that spells a name (the "C" locale's "d MMM yyyy") gives digits:
// day/month/two-digit year. The digits are always ASCII.
QString systemShortDateText(const QDate &date, const QLocale &regional);

// Reads a time of day typed as h:mm or h:mm:ss ("." also accepted between the parts).
QTime typedTime(const QString &text);
