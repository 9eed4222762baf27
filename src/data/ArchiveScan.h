// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movement archive as the export reads it: every History row in one
// forward scan in the table's own order, which costs the engine no sort (on a
// file the order of entry; on a server mostly so, and Indice says). A million rows go through here,
// so each row is handed out in one call with its texts as the engine holds them (UTF-8), valid only
// until the next row is read.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <string_view>

class Database;
class Statement;

class ArchiveScan {
public:
    struct Movement {
        qint64 entry = 0; // Indice
        std::string_view customer; // RifCliente
        std::string_view date; // Data, as stored
        std::string_view description; // Descrizione; empty when null
        int minus = 0; // TokenMinus
        int plus = 0; // TokenPlus
    };

    explicit ArchiveScan(Database &db);
    ~ArchiveScan();
    ArchiveScan(const ArchiveScan &) = delete;
    ArchiveScan &operator=(const ArchiveScan &) = delete;

    // False when the connection gives no way to the engine at all.
    bool connected() const { return m_connected; }
    // False once the scan could not be prepared or a row could not be read.
    bool ok() const;
    // The engine's reason when !ok().
    QString error() const;

    // The next row in *row; false at the end of the archive or on an error.
    bool next(Movement *row);

    // The number of rows foreseen from the first and last Indice, which the
    // engine knows at once; at least 1, and 1 when it cannot tell.
    qint64 expectedRows() const { return m_expected; }

private:
    std::unique_ptr<Statement> m_statement;
    qint64 m_expected = 1;
    bool m_connected = false;
};
