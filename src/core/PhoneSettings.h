// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// This desk's link to its softphone, kept in the user's settings (section
// "Parametri"): whether it is used, the address it connects to (the
// softphone's control port, the loopback unless the operator sets another)
// and the country code a national number is taken to belong to.

#include <QString>
#include <optional>

class UserSettings;

struct PhoneSettings {
    static constexpr auto kDefaultAddress = "127.0.0.1:4444";

    bool enabled = true;
    QString address = QLatin1String(kDefaultAddress);
    QString countryCode = QStringLiteral("39");

    static PhoneSettings read(const UserSettings &settings);
    void write(UserSettings &settings) const;

    struct HostPort {
        QString host;
        quint16 port = 0;
    };
    // "host:port", "[v6]:port"; nullopt when it is not one.
    static std::optional<HostPort> parseAddress(const QString &address);
};
