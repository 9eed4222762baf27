// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command line, read before any window (or display) is needed:
//
//     corvan [OPTION]... [LEDGER]
//
// `--help` (`-h`) and `--version` print their text and end the run; an
// unknown option or a second ledger prints the usage on standard error and
// ends the run with status 2. Qt's own options (-platform, -display, -style...)
// are known here and left to Qt, with their values. LEDGER is a file (made
// absolute against the folder the program was started in) or a server
// ledger's address; `--` ends the options, for a file whose name starts with
// a hyphen.

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLineAnswer {
    QString text;
    int exitCode = 0;
    bool toStandardError = false; // a wrong command line is answered on stderr
};

struct CommandLine {
    // Set when the run ends with this text, before any window.
    std::optional<CommandLineAnswer> answer;
    // The ledger to start on: an absolute path or a server address as given;
    // empty for the one database.ini names.
    QString ledger;
};

// "Corvan 1.11": the name and the version the About box shows.
QString versionLine();

// What `corvan --help` prints: the usage line, the ledger argument and every option.
QString usageText();

// Reads `arguments` (the program's own name first, as in argv); a relative
// ledger path is taken from `currentDir`.
CommandLine readCommandLine(const QStringList &arguments, const QString &currentDir);
