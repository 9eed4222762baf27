// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// The numbered texts of the program: entry n (< 1000) Italian, n + 1000 English.
class StringTable {
public:
    // Reads the table shipped in the program's resources.
    static StringTable builtIn();
    // Parses "<number>\t<text>" lines with \\ \t \n \r escapes; # starts a comment.
    static StringTable parse(const QByteArray &utf8);

    bool contains(int n) const { return m_entries.contains(n); }
    QString entry(int n) const { return m_entries.value(n); }
    QList<int> numbers() const;

private:
    QHash<int, QString> m_entries;
};
