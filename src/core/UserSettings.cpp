// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/UserSettings.h"

#include <QSettings>
#include <memory>

namespace {

// A new store is opened for every read and write and dropped when the call returns; an empty path
// picks the platform's store under the name "Corvan", any other path an INI file.
std::unique_ptr<QSettings> open(const QString &iniFile)
{
    if (iniFile.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Corvan"), QStringLiteral("Corvan"));
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

const QString kSection = QStringLiteral("Parametri");

} // namespace

QString UserSettings::read(const QString &key, const QString &missing) const
{
    return readIn(kSection, key, missing);
}

void UserSettings::write(const QString &key, const QString &value)
{
    writeIn(kSection, key, value);
}

QString UserSettings::readIn(
    const QString &section, const QString &key, const QString &missing) const
{
    auto s = open(m_iniFile);
    // The section and key are joined with a slash, which the store reads as a group and key;
    // `missing` is returned when nothing is stored there.
    return s->value(section + QLatin1Char('/') + key, missing).toString();
}

void UserSettings::writeIn(const QString &section, const QString &key, const QString &value)
{
    auto s = open(m_iniFile);
    s->setValue(section + QLatin1Char('/') + key, value);
    s->sync();
}
