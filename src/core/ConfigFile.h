// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line configuration files "database.ini" and "autore.ini". Their names
// are matched without regard to letter case; they are rewritten atomically
// (a temporary file renamed into place), one line ended by CR LF.

#include <QString>

namespace ConfigFile {

// The existing file in `dir` whose name equals `name` in any letter case, or
// dir/name when there is none.
QString locate(const QString &dir, const QString &name);

// Reads the first line. False when the file is missing, empty or unreadable;
// an empty first line followed by a line end is a successful read of "".
bool readFirstLine(const QString &dir, const QString &name, QString *line);

// Replaces the file with the one line `line` + CR LF.
bool writeOneLine(
    const QString &dir, const QString &name, const QString &line, QString *error = nullptr);

} // namespace ConfigFile
