// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/FieldText.h"

#include "core/InputRoutines.h"

namespace FieldText {

QDate typedDate(const QString &text, const QLocale &regional)
{
    QString rewritten;
    // VerificaData rewrites the accepted six- and eight-digit forms into regional text. If that
    // rewrite gives no date, the text as typed is tried instead.
    VerificaData(text.trimmed(), regional, &rewritten);
    const QDate d = regionalDate(rewritten, regional);
    return d.isValid() ? d : regionalDate(text, regional);
}

QTime storedTime(const QVariant &stored)
{
    const QString s = stored.toString();
    QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    // The seconds form is tried first: "09:30" fails it and then parses as HH:mm.
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("HH:mm"));
    return t;
}

QString display(
    const QVariant &stored, const FieldInfo &field, BoxKind kind, const QLocale &regional)
{
    if (stored.isNull())
        return {};
    switch (field.type) {
    case FieldType::DateTime: {
        if (kind == BoxKind::TimeOfDay) {
            const QTime t = storedTime(stored);
            return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : stored.toString();
        }
        // Only the first ten characters are read, so a stored date-time shows its date part. Text
        // that is no ISO date is shown raw.
        const QDate d = QDate::fromString(stored.toString().left(10), Qt::ISODate);
        return d.isValid() ? shortDateText(d, regional) : stored.toString();
    }
    case FieldType::Boolean:
        // parse() reads a Boolean back through toLongLong, so only digit text round-trips.
        return stored.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Text:
    case FieldType::Memo:
        // CR LF becomes LF for the box; storedText() turns it back on save.
        return stored.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    default:
        return stored.toString();
    }
}

bool parse(const QString &text, const FieldInfo &field, BoxKind kind, const QLocale &regional,
    QVariant *value)
{
    *value = QVariant();
    // Only truly empty text is null. "  " is not: for a number it fails after trimming, and for
    // text it is stored as spaces.
    if (text.isEmpty())
        return true;
    switch (field.type) {
    case FieldType::DateTime: {
        if (kind == BoxKind::TimeOfDay) {
            const QTime t = typedTime(text);
            if (!t.isValid())
                return false;
            *value = t.toString(QStringLiteral("HH:mm:ss"));
            return true;
        }
        const QDate d = typedDate(text, regional);
        if (!d.isValid())
            return false;
        *value = d.toString(Qt::ISODate);
        return true;
    }
    case FieldType::Integer:
    case FieldType::Long:
    case FieldType::Boolean: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        *value = n;
        return true;
    }
    case FieldType::Double: {
        bool ok = false;
        // Read with the regional decimal separator, so under a comma-decimal locale "1,5" is one
        // and a half.
        const double d = regional.toDouble(text.trimmed(), &ok);
        if (!ok)
            return false;
        *value = d;
        return true;
    }
    default:
        *value = storedText(text);
        return true;
    }
}

QString storedText(const QString &typed)
{
    QString t = typed;
    // CR LF is collapsed first, so existing pairs do not become CR CR LF. For example, "a\r\nb"
    // goes to "a\nb" and back to "a\r\nb". A lone CR is left as it is.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

} // namespace FieldText
