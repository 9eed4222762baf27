// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CommandLine.h"

#include "core/LedgerName.h"
#include "core/ProgramInfo.h"

#include <QDir>

namespace {

// Qt's own options, which QGuiApplication, QApplication and the platform
// plugins take out of the arguments themselves: those followed by a value...
const char *const kQtOptionsWithValue[]
    = { "-platform", "-platformtheme", "-platformpluginpath", "-plugin", "-display", "-name",
          "-visual", "-geometry", "-qwindowgeometry", "-title", "-qwindowtitle", "-icon",
          "-qwindowicon", "-style", "-stylesheet", "-session", "-qmljsdebugger" };
// ...those standing alone...
const char *const kQtFlags[] = { "-reverse", "-nograb", "-dograb", "-widgetcount", "-testability" };
// ...and those that carry their value after "=".
const char *const kQtOptionsWithEquals[] = { "-style=", "-stylesheet=", "-qmljsdebugger=" };

// Where an argument stands among Qt's options: not one of them, one standing alone, or one that
// takes the next argument as its value.
enum class QtOption { None, Alone, WithValue };

// The option is taken by value so that one leading hyphen can be dropped. "--display" becomes
// "-display" and is WithValue. "-style=fusion" matches the "-style=" prefix and is Alone, while a
// bare "-style" is WithValue.
QtOption qtOption(QString option)
{
    // Qt reads "--platform" as "-platform".
    if (option.startsWith(QLatin1String("--")))
        option.remove(0, 1);
    for (const char *name : kQtOptionsWithValue)
        if (option == QLatin1String(name))
            return QtOption::WithValue;
    for (const char *name : kQtFlags)
        if (option == QLatin1String(name))
            return QtOption::Alone;
    for (const char *name : kQtOptionsWithEquals)
        if (option.startsWith(QLatin1String(name)))
            return QtOption::Alone;
    return QtOption::None;
}

// The answer is the problem, a blank line and the usage, with exit status 2, sent to standard
// error; no ledger is set.
CommandLine wrong(const QString &problem)
{
    CommandLine line;
    line.answer = CommandLineAnswer {
        QStringLiteral("corvan: ") + problem + QStringLiteral("\n\n") + usageText(), 2, true
    };
    return line;
}

} // namespace

QString versionLine() { return QStringLiteral("Corvan ") + QLatin1String(kVersionText); }

QString usageText()
{
    return QStringLiteral(
        "Usage: corvan [OPTION]... [LEDGER]\n"
        "Starts Corvan on LEDGER or, without one, on the ledger named in database.ini\n"
        "in the current folder.\n"
        "\n"
        "LEDGER is a ledger file (a relative path is taken from the current folder),\n"
        "an Access (Jet) database, which is offered for conversion into a new ledger,\n"
        "or a server ledger's address: postgresql://user@host:port/database\n"
        "\n"
        "Options:\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the version and exit\n"
        "      --         end of the options: what follows is LEDGER\n"
        "\n"
        "Qt's options are accepted too: -platform NAME, -platformtheme NAME,\n"
        "-platformpluginpath FOLDER, -plugin NAME, -display DISPLAY, -name NAME,\n"
        "-visual ID, -geometry GEOMETRY, -qwindowgeometry GEOMETRY, -title TITLE,\n"
        "-qwindowtitle TITLE, -icon FILE, -qwindowicon FILE, -style STYLE,\n"
        "-stylesheet FILE, -session ID, -reverse, -nograb, -dograb, -widgetcount,\n"
        "-testability, -qmljsdebugger=ARGUMENTS.\n"
        "\n"
        "Exit status: 2 when the command line is wrong.\n");
}

CommandLine readCommandLine(const QStringList &arguments, const QString &currentDir)
{
    // --help and --version are answered wherever they stand among the
    // options, the first of them first, whatever else is wrong.
    bool optionsEnded = false;
    // This first pass only looks for help and version, and it stops at "--". It skips the value of
    // a Qt option, so "-title --help" takes "--help" as the title. Unknown options are not checked
    // here.
    for (qsizetype i = 1; i < arguments.size() && !optionsEnded; ++i) {
        const QString &a = arguments.at(i);
        CommandLine line;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            line.answer = CommandLineAnswer { usageText(), 0 };
        else if (a == QLatin1String("--version"))
            line.answer = CommandLineAnswer { versionLine() + QLatin1Char('\n'), 0 };
        else if (a == QLatin1String("--"))
            optionsEnded = true;
        else if (qtOption(a) == QtOption::WithValue)
            ++i;
        // The first answer found wins: "--version --help" prints the version.
        if (line.answer)
            return line;
    }

    QStringList ledgers;
    // The second pass starts again from the first argument, now checking every option and
    // gathering the ledgers.
    optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is not an option: the size check lets it through as a ledger name.
        if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            switch (qtOption(a)) {
            case QtOption::Alone:
                continue;
            case QtOption::WithValue:
                // A Qt option in the last place has no value: "corvan -platform" is refused.
                if (i + 1 == arguments.size())
                    return wrong(QStringLiteral("option %1 needs a value").arg(a));
                ++i;
                continue;
            case QtOption::None:
                return wrong(QStringLiteral("unknown option %1").arg(a));
            }
        }
        // An empty argument is refused, even after "--".
        if (a.isEmpty())
            return wrong(QStringLiteral("an empty ledger name"));
        ledgers << a;
    }
    // Every argument that is not an option counts as a ledger, so two of them are refused and both
    // are named in the message.
    if (ledgers.size() > 1)
        return wrong(QStringLiteral("one ledger at a time (given: %1)")
                         .arg(ledgers.join(QStringLiteral(", "))));

    CommandLine line;
    if (!ledgers.isEmpty()) {
        const QString &given = ledgers.constFirst();
        // A server address is kept as given. A file is made absolute from `currentDir` and
        // cleaned, so "../a.db" from "/srv/x" becomes "/srv/a.db".
        line.ledger = LedgerName::isServer(given)
            ? given
            : QDir::cleanPath(QDir(currentDir).absoluteFilePath(given));
    }
    // Without a ledger, both `ledger` and `answer` stay empty.
    return line;
}
