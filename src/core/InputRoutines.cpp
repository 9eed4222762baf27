// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InputRoutines.h"

#include <QRegularExpression>

namespace {

enum class Order { DMY, MDY, YMD };

Order dateOrder(const QLocale &regional)
{
    const QString f = regional.dateFormat(QLocale::ShortFormat).toLower();
    const qsizetype d = f.indexOf(QLatin1Char('d'));
    const qsizetype m = f.indexOf(QLatin1Char('m'));
    const qsizetype y = f.indexOf(QLatin1Char('y'));
    if (y >= 0 && y < m && y < d)
        return Order::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return Order::MDY;
    return Order::DMY;
}

} // namespace

bool SoloNumeri(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > u'9' || c.unicode() < u'0')
            return false;
    return true;
}

int centuryOfYear(int twoDigitYear)
{
    return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

QDate regionalDate(const QString &text, const QLocale &regional)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,4})\\s*[/.\\-]\\s*(\\d{1,2})\\s*[/.\\-]\\s*(\\d{1,4})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
    int day = 0, month = 0;
    QString year;
    switch (dateOrder(regional)) {
    case Order::DMY:
        day = a.toInt();
        month = b.toInt();
        year = c;
        break;
    case Order::MDY:
        month = a.toInt();
        day = b.toInt();
        year = c;
        break;
    case Order::YMD:
        year = a;
        month = b.toInt();
        day = c.toInt();
        break;
    }
    if (a.size() > 2 && dateOrder(regional) != Order::YMD)
        return {};
    int y = 0;
    if (year.size() == 2)
        y = centuryOfYear(year.toInt());
    else if (year.size() == 4)
        y = year.toInt();
    else
        return {};
    return QDate(y, month, day);
}

namespace {

// Mid$(t, to, n) = Mid$(t, from, n) with 1-based positions: the source is read
// before anything is written.
void copyChars(QString &t, int from, int to, int n)
{
    const QString piece = t.mid(from - 1, n);
    t.replace(to - 1, piece.size(), piece);
}

} // namespace

bool VerificaData(const QString &text, const QLocale &regional, QString *rewritten)
{
    QString t = text;
    auto done = [&](bool result) {
        if (rewritten)
            *rewritten = t;
        return result;
    };
    if (t.size() != 6 && t.size() != 8 && t.size() != 10)
        return done(false);
    if (t.size() == 6) {
        t += QStringLiteral("  ");
        copyChars(t, 5, 7, 2);
        copyChars(t, 3, 4, 2);
        t[2] = QLatin1Char('/');
        t[5] = QLatin1Char('/');
    }
    if (t.size() == 8 && t.at(2).isDigit() && t.at(5).isDigit()) {
        t += QStringLiteral("  ");
        copyChars(t, 5, 7, 4);
        copyChars(t, 3, 4, 2);
        t[2] = QLatin1Char('/');
        t[5] = QLatin1Char('/');
    }
    return done(regionalDate(t, regional).isValid());
}

QString shortDateText(const QDate &date, const QLocale &regional)
{
    // Always digits as dates are typed (two-digit day and month, four-digit
    // year) in the regional order and with the regional separator, so that
    // VerificaData and regionalDate read the text back. A short format that
    // names the month or parts it with blanks (the "C" locale's "d MMM yyyy")
    // gets "/" instead.
    const QString f = regional.dateFormat(QLocale::ShortFormat);
    QString sep = QStringLiteral("/");
    for (QChar c : f) {
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            sep = c;
            break;
        }
    }
    QString pattern;
    switch (dateOrder(regional)) {
    case Order::DMY:
        pattern = QStringLiteral("dd%1MM%1yyyy").arg(sep);
        break;
    case Order::MDY:
        pattern = QStringLiteral("MM%1dd%1yyyy").arg(sep);
        break;
    case Order::YMD:
        pattern = QStringLiteral("yyyy%1MM%1dd").arg(sep);
        break;
    }
    return date.toString(pattern);
}

QString systemShortDateText(const QDate &date, const QLocale &regional)
{
    const QString f = regional.dateFormat(QLocale::ShortFormat);
    // Only day, month and year in digits: runs of d and M of at most two
    // letters (three or more name the day or month), any run of y.
    bool digitsOnly = !f.isEmpty();
    for (qsizetype i = 0; digitsOnly && i < f.size();) {
        const QChar c = f.at(i);
        qsizetype run = 1;
        while (i + run < f.size() && f.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('d') || c == QLatin1Char('M'))
            digitsOnly = run <= 2;
        else if (c != QLatin1Char('y'))
            digitsOnly = !c.isLetter() && c != QLatin1Char('\'');
        i += run;
    }
    return date.toString(digitsOnly ? f : QStringLiteral("dd/MM/yy"));
}

QTime typedTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2})[:.](\\d{2})(?:[:.](\\d{2}))?\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(),
        m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}
