#include "core/LedgerName.h"

#include <QFileInfo>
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
    if (!isServer(name))
        return name;
    QUrl url(name);
    if (!url.isValid())
        return QString();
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
    const ServerAddress a = ServerAddress::fromUri(name);
    QString host = a.host.isEmpty() ? QStringLiteral("localhost") : a.host;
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
    QUrlQuery query(options);
    // A socket folder cannot stand in the authority part of a URI.
    if (host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), host);
    else
        url.setHost(host);
    if (port > 0)
        url.setPort(port);
    if (!user.isEmpty())
        url.setUserName(user);
    url.setPath(QLatin1Char('/') + database);
    if (!query.isEmpty())
        url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl writes "postgresql:/db" for an empty authority; libpq wants "//".
    if (!text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}

ServerAddress ServerAddress::fromUri(const QString &uri)
{
    ServerAddress a;
    const QUrl url(uri);
    a.host = url.host();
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
        a.port = query.queryItemValue(QStringLiteral("port")).toInt();
        query.removeAllQueryItems(QStringLiteral("port"));
    }
    query.removeAllQueryItems(QStringLiteral("password"));
    a.options = query.toString(QUrl::FullyEncoded);
    return a;
}

} // namespace LedgerName
