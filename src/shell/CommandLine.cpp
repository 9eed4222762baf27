#include "shell/CommandLine.h"

#include "core/ProgramInfo.h"

QString versionLine() { return QStringLiteral("Corvan ") + QLatin1String(kVersionText); }

std::optional<CommandLineAnswer> answerCommandLine(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return CommandLineAnswer { QStringLiteral("Usage: corvan [--version | --help]\n"), 0 };
        if (a == QLatin1String("--version"))
            return CommandLineAnswer { versionLine() + QLatin1Char('\n'), 0 };
    }
    return std::nullopt;
}
