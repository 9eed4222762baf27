// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The per-user setting store: application "Corvan", section "Parametri".
// With an empty file path it uses the platform's own store; tests give a file.
class UserSettings {
public:
    explicit UserSettings(QString iniFile = {}) : m_iniFile(std::move(iniFile)) { }

    QString read(const QString &key, const QString &missing) const;
    void write(const QString &key, const QString &value);

    // The same in another section of the store (the windows' places live in
    // "Finestre", apart from the program's parameters).
    QString readIn(const QString &section, const QString &key, const QString &missing) const;
    void writeIn(const QString &section, const QString &key, const QString &value);

private:
    QString m_iniFile;
};
