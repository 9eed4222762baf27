#pragma once
// The two options every desktop program answers, before any window (or
// display) is needed: `--version` and `--help` (or `-h`) print a line and end
// the run. The program takes no other options; whatever else is given is left
// to Qt (-platform, -style...) as it always was.

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLineAnswer {
    QString text; // for standard output
    int exitCode = 0;
};

// "Corvan 1.11": the name and the version the About box shows.
QString versionLine();

// The answer to `arguments` (the program's own name first, as in argv), or
// none when the program is to start.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList &arguments);
