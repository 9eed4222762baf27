// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LedgerName.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace LedgerName {

bool isServer(const QString &name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString withoutPassword(const QString &name)
{
    // A file path comes back unchanged; a server name that QUrl cannot parse gives an empty string
    // rather than the text, so a password in it is not passed on.
    if (!isServer(name))
        return name;
    QUrl url(name);
    if (!url.isValid())
        return QString();
    // Both places a password can sit are cleared: the user-info part here and a "password" query
    // parameter below. The query is rewritten only when that parameter was there, so other
    // parameters keep their written form.
    url.setPassword(QString());
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        url.setQuery(query);
    }
    return url.toString();
}

QString shown(const QString &name)
{
    if (!isServer(name))
        return name;
    // Parsed by fromUri, so a host, database or user given as a query parameter is shown too, and
    // a URI without a port reads as 5432.
    const ServerAddress a = ServerAddress::fromUri(name);
    QString host = a.host.isEmpty() ? QStringLiteral("localhost") : a.host;
    // The default port is left out: "ledger@db" for 5432, "ledger@db:5433" for 5433. An empty host
    // shows as "localhost", and an empty database falls back to the user name.
    if (a.port > 0 && a.port != 5432)
        host += QLatin1Char(':') + QString::number(a.port);
    return (a.database.isEmpty() ? a.user : a.database) + QLatin1Char('@') + host;
}

QString shortShown(const QString &name)
{
    return isServer(name) ? shown(name) : QFileInfo(name).fileName();
}

QString ServerAddress::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    // Seeding the query with `options` keeps the extra parameters in their order, with a "host"
    // parameter added after them.
    QUrlQuery query(options);
    // A socket folder cannot stand in the authority part of a URI.
    if (host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), host);
    else
        url.setHost(host);
    // Zero or a negative port writes no port, and fromUri then reads 5432 back.
    if (port > 0)
        url.setPort(port);
    if (!user.isEmpty())
        url.setUserName(user);
    // The path is written even for an empty database, as "/".
    url.setPath(QLatin1Char('/') + database);
    if (!query.isEmpty())
        url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl writes "postgresql:/db" for an empty authority; libpq wants "//".
    if (!text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}

namespace {

bool hasControlCharacters(const QString &text)
{
    // Other_Format covers invisible characters such as a zero-width joiner, as well as control
    // codes like newline and tab.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

// A host name or an IP address: letters, digits, dots, hyphens and, for IPv6,
// colons (in brackets or not).
bool isHostName(const QString &host)
{
    static const QRegularExpression name(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*|"
                       "[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?)$"));
    return name.match(host).hasMatch();
}

} // namespace

ServerAddress::Field ServerAddress::problem() const
{
    // The checks run in field order, so the first bad field is the one reported. A socket folder
    // is refused only for a quote; any other host must match isHostName.
    if (host.isEmpty() || hasControlCharacters(host)
        || (host.startsWith(QLatin1Char('/')) ? host.contains(QLatin1Char('\''))
                                              : !isHostName(host)))
        return Field::Host;
    // Zero passes because uri() then omits the port.
    if (port < 0 || port > 65535)
        return Field::Port;
    if (database.isEmpty() || database.size() > 63 || hasControlCharacters(database))
        return Field::Database;
    // Unlike the database, the user may be empty.
    if (user.size() > 63 || hasControlCharacters(user))
        return Field::User;
    // What libpq will read is what was typed, nothing dropped or added.
    const ServerAddress read = fromUri(uri());
    // QUrl gives an IPv6 host without its brackets, so "[::1]" is compared as "::1". The port is
    // not compared here.
    QString wantedHost = host;
    if (wantedHost.startsWith(QLatin1Char('[')) && wantedHost.endsWith(QLatin1Char(']')))
        wantedHost = wantedHost.mid(1, wantedHost.size() - 2);
    if (read.host.compare(wantedHost, Qt::CaseInsensitive) != 0)
        return Field::Host;
    if (read.database != database)
        return Field::Database;
    if (read.user != user)
        return Field::User;
    return Field::None;
}

ServerAddress ServerAddress::fromUri(const QString &uri)
{
    ServerAddress a;
    const QUrl url(uri);
    a.host = url.host();
    // 5432 when the URI names no port.
    a.port = url.port(5432);
    a.user = url.userName();
    a.database = url.path();
    if (a.database.startsWith(QLatin1Char('/')))
        a.database.remove(0, 1);
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host"))) {
        a.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        query.removeAllQueryItems(QStringLiteral("host"));
    }
    for (const auto &[key, field] : { std::pair { QStringLiteral("dbname"), &a.database },
             std::pair { QStringLiteral("user"), &a.user } }) {
        if (query.hasQueryItem(key)) {
            *field = query.queryItemValue(key, QUrl::FullyDecoded);
            query.removeAllQueryItems(key);
        }
    }
    if (query.hasQueryItem(QStringLiteral("port"))) {
        // A port parameter that is not a number reads as 0.
        a.port = query.queryItemValue(QStringLiteral("port")).toInt();
        query.removeAllQueryItems(QStringLiteral("port"));
    }
    // Any password parameter is dropped here, so it never reaches `options`.
    query.removeAllQueryItems(QStringLiteral("password"));
    a.options = query.toString(QUrl::FullyEncoded);
    return a;
}

} // namespace LedgerName
