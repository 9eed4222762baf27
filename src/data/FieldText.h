// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a stored value reads in a box and how the text of a box becomes a value
// to store. Dates are kept as ISO text and shown in the regional short format;
// times of day are kept as 'HH:MM:SS' and shown hh:mm; multi-line texts are kept
// with CR LF line ends, as every other writer of the file keeps them.

#include "data/Schema.h"

#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>

// What a box holds beyond its field's type: Date/Time fields carry either a
// calendar date or a time of day.
enum class BoxKind { Plain, Date, TimeOfDay };

namespace FieldText {

// The text a box shows for a stored value (a null value shows as empty text).
QString display(
    const QVariant &stored, const FieldInfo &field, BoxKind kind, const QLocale &regional);

// The value to store for the text of a box: a null QVariant for an empty text.
// False when the text is no value of the field's kind (letters in a number, a
// date that is no date).
bool parse(const QString &text, const FieldInfo &field, BoxKind kind, const QLocale &regional,
    QVariant *value);

// A typed text as it is stored: every line end (LF, as a box gives it, or
// CR LF) becomes CR LF. Every window that writes a text uses it.
QString storedText(const QString &typed);

// A typed date under the regional settings, also in the six- and eight-digit
// forms the date check accepts. Invalid when it is no date.
QDate typedDate(const QString &text, const QLocale &regional);

// A stored time of day ('HH:MM:SS' or 'HH:MM'); invalid when it is none.
QTime storedTime(const QVariant &stored);

} // namespace FieldText
