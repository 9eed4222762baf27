#include "records/ArchivioRules.h"

#include "data/ReportNumbers.h"

namespace ArchivioRules {

int typeWordEntry(const QString &tipo)
{
    if (tipo.isEmpty())
        return 0;
    if (tipo == QLatin1String("T"))
        return 115;
    if (tipo == QLatin1String("R"))
        return 116;
    if (tipo == QLatin1String("A"))
        return 117;
    return 118;
}

QString upperTypeLetter(const QString &tipo)
{
    if (tipo == QLatin1String("t") || tipo == QLatin1String("r") || tipo == QLatin1String("a"))
        return tipo.toUpper();
    return tipo;
}

bool isValidType(const QString &tipo) { return tipo.isEmpty() || typeWordEntry(tipo) != 118; }

QString callLength(const QTime &dalle, const QTime &alle)
{
    if (!dalle.isValid() || !alle.isValid())
        return {};
    int seconds = dalle.secsTo(alle);
    if (seconds < 0)
        seconds += 24 * 3600;
    const int minutes = seconds / 60;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString sixDigitDate(const QString &text)
{
    if (text.size() != 6)
        return text;
    return text.mid(0, 2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4, 2);
}

std::optional<qint64> nextReportNumber(const QString &databasePath)
{
    const std::optional<qint64> highest = ReportNumbers::highest(databasePath);
    if (!highest)
        return std::nullopt;
    return *highest + 1;
}

} // namespace ArchivioRules
