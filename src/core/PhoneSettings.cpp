// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PhoneSettings.h"

#include "core/PhoneNumber.h"
#include "core/UserSettings.h"

namespace {
// Keys in the user settings. read() and write() both use them, so a stored value comes back under
// the same name.
const QString kEnabled = QStringLiteral("TelefonoAttivo");
const QString kAddress = QStringLiteral("TelefonoIndirizzo");
const QString kCountry = QStringLiteral("TelefonoPrefisso");
} // namespace

PhoneSettings PhoneSettings::read(const UserSettings &settings)
{
    PhoneSettings s;
    // A missing key reads as "1"; any value but "0" means enabled.
    s.enabled = settings.read(kEnabled, QStringLiteral("1")) != QLatin1String("0");
    const QString address = settings.read(kAddress, s.address).trimmed();
    // A stored address that does not parse is ignored and the default stays. The same holds for
    // the country code below.
    if (parseAddress(address))
        s.address = address;
    const QString country = settings.read(kCountry, s.countryCode).trimmed();
    if (PhoneNumber::isCountryCode(country))
        s.countryCode = country;
    return s;
}

void PhoneSettings::write(UserSettings &settings) const
{
    // Values are stored as the struct holds them, without the checks read() makes.
    settings.write(kEnabled, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    settings.write(kAddress, address);
    settings.write(kCountry, countryCode);
}

std::optional<PhoneSettings::HostPort> PhoneSettings::parseAddress(const QString &address)
{
    const QString a = address.trimmed();
    QString host;
    QString port;
    // Bracketed form: "[::1]:4444" gives host "::1" and port 4444. Without "]:", it is refused.
    if (a.startsWith(QLatin1Char('['))) {
        const qsizetype close = a.indexOf(QLatin1String("]:"));
        if (close < 0)
            return std::nullopt;
        host = a.mid(1, close - 1);
        port = a.mid(close + 2);
    } else {
        const qsizetype colon = a.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0 || a.indexOf(QLatin1Char(':')) != colon)
            return std::nullopt;
        host = a.left(colon);
        port = a.mid(colon + 1);
    }
    bool ok = false;
    const uint n = port.toUInt(&ok);
    // "04444" passes, but "004444" is refused by length even though its value fits. An empty host
    // ("[]:80") or a host containing a space is refused.
    if (host.isEmpty() || host.contains(QLatin1Char(' ')) || !ok || n == 0 || n > 65535
        || port.size() > 5)
        return std::nullopt;
    return HostPort { host, static_cast<quint16>(n) };
}
