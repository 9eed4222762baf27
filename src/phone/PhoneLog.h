// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the telephone link dropped or did, one line each, for the operator to
// read in the link window: the last kMaxLines lines of this run, in memory.

#include <QDateTime>
#include <QObject>
#include <QStringList>

class PhoneLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 500;
    // A line never grows past this (a hostile message is cut, not copied whole).
    static constexpr int kMaxLineLength = 300;

    using QObject::QObject;
    void add(const QDateTime &at, const QString &line);
    const QStringList &lines() const { return m_lines; }
    // Lines added since the start, the dropped old ones included.
    qint64 count() const { return m_count; }

signals:
    void lineAdded(const QString &line);

private:
    QStringList m_lines;
    qint64 m_count = 0;
};
