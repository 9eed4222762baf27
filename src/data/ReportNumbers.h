// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report numbers stored with the movements of type R.

#include <QString>
#include <optional>

namespace ReportNumbers {

// The highest report number stored for a type R movement; nothing when no
// report has a number or the file cannot be read.
std::optional<qint64> highest(const QString &databasePath);

} // namespace ReportNumbers
