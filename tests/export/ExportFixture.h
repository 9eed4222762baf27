// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small ledger whose export is known byte for byte: descriptions with CR LF,
// a lone LF, a lone CR and a "|"; two movements of one customer on one date;
// a movement on the cut-off date (1 June 2024); a customer whose earlier
// movements add up to 0 and 0; one whose movements all lie before the cut-off;
// negative numbers; one with nothing before the cut-off but several movements
// after it; totals beyond 16 and 32 bits; a code in small letters that sorts
// among the capitals.

#include "TestFixture.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QProcess>

inline void addExportFixture(TestApp &app)
{
    const auto rows = app.rows(); // one transaction for the whole fixture
    for (const char *code : { "A01", "b01", "B02", "C03", "D04", "E05", "F06", "H08", "I09" })
        app.addCustomer(
            QString::fromLatin1(code), QStringLiteral("Cliente ") + QLatin1String(code));
    struct M {
        const char *code, *date;
        int plus, minus;
        const char *description;
    };
    const M movements[] = {
        { "B02", "2024-03-10", 10, 0, "Acquisto gettoni" },
        { "A01", "2024-05-02", 0, 2, "Chiamata\r\nsu due righe" },
        { "A01", "2024-01-15", 50, 0, "Acquisto | pacchetto" },
        { "A01", "2024-06-01", 0, 3, "riga\nsola" },
        { "A01", "2024-06-01", 0, 1, "stesso giorno" },
        { "C03", "2023-12-31", 5, 1, "tutto prima" },
        { "C03", "2024-02-01", 0, 2, "anche prima" },
        { "D04", "2024-01-10", 0, 0, "nota senza gettoni" },
        { "D04", "2024-06-01", 0, 1, "dopo" },
        { "E05", "2024-03-01", -4, 0, "storno\r" },
        { "E05", "2024-06-01", 0, -2, "rettifica" },
        { "F06", "2024-06-01", 20, 0, "acquisto" },
        { "F06", "2024-07-01", 0, 5, "chiamata" },
        { "H08", "2024-02-01", 30000, 0, "pacchetto grande" },
        { "H08", "2024-03-01", 30000, 0, "pacchetto grande" },
        { "H08", "2024-06-02", 0, 4, "Perù caffè — è" },
        { "I09", "2024-01-01", 2000000000, 0, "enorme" },
        { "I09", "2024-01-02", 2000000000, 0, "enorme" },
        { "I09", "2024-12-31", 0, 1, "fine anno" },
        { "b01", "2024-07-15", 0, 1, "minuscolo" },
    };
    for (const M &m : movements)
        app.addMovement(QString::fromLatin1(m.code), QString::fromLatin1(m.date), m.plus, m.minus,
            QStringLiteral("A"), QString::fromUtf8(m.description));
}

inline QByteArray crlfLines(const QByteArrayList &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

// Exported on 13 December 2026 (the test clock) under Italian settings: dates
// in the system's short format, with a two-digit year.
inline QByteArray expectedItalianFull()
{
    return crlfLines({
        "13/12/26",
        "A01|15/01/24|Acquisto | pacchetto| 0 | 50 ",
        "A01|02/05/24|Chiamata  su due righe| 2 | 0 ",
        "A01|01/06/24|riga sola| 3 | 0 ",
        "A01|01/06/24|stesso giorno| 1 | 0 ",
        "b01|15/07/24|minuscolo| 1 | 0 ",
        "B02|10/03/24|Acquisto gettoni| 0 | 10 ",
        "C03|31/12/23|tutto prima| 1 | 5 ",
        "C03|01/02/24|anche prima| 2 | 0 ",
        "D04|10/01/24|nota senza gettoni| 0 | 0 ",
        "D04|01/06/24|dopo| 1 | 0 ",
        "E05|01/03/24|storno | 0 |-4 ",
        "E05|01/06/24|rettifica|-2 | 0 ",
        "F06|01/06/24|acquisto| 0 | 20 ",
        "F06|01/07/24|chiamata| 5 | 0 ",
        "H08|01/02/24|pacchetto grande| 0 | 30000 ",
        "H08|01/03/24|pacchetto grande| 0 | 30000 ",
        "H08|02/06/24|Perù caffè — è| 4 | 0 ",
        "I09|01/01/24|enorme| 0 | 2000000000 ",
        "I09|02/01/24|enorme| 0 | 2000000000 ",
        "I09|31/12/24|fine anno| 1 | 0 ",
    });
}

// The same with the cut-off 1 June 2024.
inline QByteArray expectedItalianCutoff()
{
    return crlfLines({
        "13/12/26",
        "A01|01/06/24|Riporto periodo precedente| 2 | 50 ",
        "A01|01/06/24|riga sola| 3 | 0 ",
        "A01|01/06/24|stesso giorno| 1 | 0 ",
        "b01|15/07/24|minuscolo| 1 | 0 ",
        "D04|01/06/24|dopo| 1 | 0 ",
        "E05|01/06/24|rettifica|-2 | 0 ",
        "F06|01/06/24|acquisto| 0 | 20 ",
        "F06|01/07/24|chiamata| 5 | 0 ",
        "H08|02/06/24|Riporto periodo precedente| 0 | 60000 ",
        "H08|02/06/24|Perù caffè — è| 4 | 0 ",
        "I09|31/12/24|Riporto periodo precedente| 0 | 4000000000 ",
        "I09|31/12/24|fine anno| 1 | 0 ",
    });
}

// US English settings and texts.
inline QByteArray expectedEnglishFull()
{
    return crlfLines({
        "12/13/26",
        "A01|1/15/24|Acquisto | pacchetto| 0 | 50 ",
        "A01|5/2/24|Chiamata  su due righe| 2 | 0 ",
        "A01|6/1/24|riga sola| 3 | 0 ",
        "A01|6/1/24|stesso giorno| 1 | 0 ",
        "b01|7/15/24|minuscolo| 1 | 0 ",
        "B02|3/10/24|Acquisto gettoni| 0 | 10 ",
        "C03|12/31/23|tutto prima| 1 | 5 ",
        "C03|2/1/24|anche prima| 2 | 0 ",
        "D04|1/10/24|nota senza gettoni| 0 | 0 ",
        "D04|6/1/24|dopo| 1 | 0 ",
        "E05|3/1/24|storno | 0 |-4 ",
        "E05|6/1/24|rettifica|-2 | 0 ",
        "F06|6/1/24|acquisto| 0 | 20 ",
        "F06|7/1/24|chiamata| 5 | 0 ",
        "H08|2/1/24|pacchetto grande| 0 | 30000 ",
        "H08|3/1/24|pacchetto grande| 0 | 30000 ",
        "H08|6/2/24|Perù caffè — è| 4 | 0 ",
        "I09|1/1/24|enorme| 0 | 2000000000 ",
        "I09|1/2/24|enorme| 0 | 2000000000 ",
        "I09|12/31/24|fine anno| 1 | 0 ",
    });
}

inline QByteArray expectedEnglishCutoff()
{
    return crlfLines({
        "12/13/26",
        "A01|6/1/24|Amount carried| 2 | 50 ",
        "A01|6/1/24|riga sola| 3 | 0 ",
        "A01|6/1/24|stesso giorno| 1 | 0 ",
        "b01|7/15/24|minuscolo| 1 | 0 ",
        "D04|6/1/24|dopo| 1 | 0 ",
        "E05|6/1/24|rettifica|-2 | 0 ",
        "F06|6/1/24|acquisto| 0 | 20 ",
        "F06|7/1/24|chiamata| 5 | 0 ",
        "H08|6/2/24|Amount carried| 0 | 60000 ",
        "H08|6/2/24|Perù caffè — è| 4 | 0 ",
        "I09|12/31/24|Amount carried| 0 | 4000000000 ",
        "I09|12/31/24|fine anno| 1 | 0 ",
    });
}

// A folder that takes no new file while the files in it may still be
// overwritten: its write permission is taken away, or, for a user whom
// permissions do not stop (root), it is made immutable with chattr. Opened
// again when the object goes.
class ClosedFolder {
public:
    explicit ClosedFolder(const QString &path) : m_path(path)
    {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (takesNewFiles()) {
            QFile::setPermissions(
                m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_immutable = chattr(QStringLiteral("+i"));
        }
        m_closed = !takesNewFiles();
    }
    ~ClosedFolder()
    {
        if (m_immutable)
            chattr(QStringLiteral("-i"));
        QFile::setPermissions(
            m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool closed() const { return m_closed; }
    ClosedFolder(const ClosedFolder &) = delete;
    ClosedFolder &operator=(const ClosedFolder &) = delete;

private:
    bool takesNewFiles() const
    {
        QFile probe(QDir(m_path).filePath(QStringLiteral(".probe")));
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        probe.close();
        probe.remove();
        return true;
    }
    bool chattr(const QString &flag) const
    {
        QProcess p;
        p.start(QStringLiteral("chattr"), { flag, m_path });
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    }

    QString m_path;
    bool m_immutable = false;
    bool m_closed = false;
};
