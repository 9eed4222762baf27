// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telephone numbers as the desk compares them: every number, typed in the
// customers window or reported by the softphone, is reduced once to its
// international digits (country code first, no "+", no spaces), so that
// "02 1234 5678", "+39 02 12345678", "0039021234 5678",
// "sip:+390212345678@pbx" and "tel:+39-02-1234-5678" are one number.
//
//  - A "sip:", "sips:" or "tel:" address (with or without <> and a display
//    name) is reduced to its user part, without its parameters (";user=phone").
//  - Spaces, "-", ".", "/", "(" and ")" are dropped; anything else but digits
//    and one leading "+" (a letter, "*", "#") makes the number unusable.
//  - "+" or "00" and a country code: international, taken as it is.
//  - Any other number is national: the desk's country code goes before it.
//    Where a national number begins with a trunk "0" that is not dialled from
//    abroad, that "0" goes; Italy, San Marino and the Vatican keep it (their
//    "0" is part of the number).
//  - The result has at most 15 digits (the longest international number) and
//    at least 3 after the country code.

#include <QString>
#include <optional>

namespace PhoneNumber {

constexpr int kMaxDigits = 15;
constexpr int kMinNationalDigits = 3;
// A longer text is refused before it is looked at.
constexpr int kMaxTextLength = 256;
constexpr auto kDefaultCountryCode = "39";

// The number's international digits, or nullopt when `text` is not a number.
// `countryCode` is the desk's own (1 to 3 digits, not starting with 0).
std::optional<QString> normalize(const QString &text, const QString &countryCode);

// The user part of a SIP or tel address ("sip:+39021@host;x" -> "+39021");
// any other text as it is.
QString addressNumber(const QString &text);

// True for a country code a desk may be set to.
bool isCountryCode(const QString &code);

// A normalized number as the operator reads it: "+" and the digits.
QString shown(const QString &normalized);

} // namespace PhoneNumber
