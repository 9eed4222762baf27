// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ArchiveScan.h"

#include "data/Database.h"

#include <algorithm>

ArchiveScan::ArchiveScan(Database &db)
{
    m_connected = db.isOpen();
    // Asked first: on a server the scan then holds the connection to the end.
    Statement span(db,
        QStringLiteral(
            "SELECT (SELECT max(Indice) FROM History) - (SELECT min(Indice) FROM History) + 1"));
    if (span.next())
        m_expected = std::max<qint64>(1, span.int64(0));
    // One statement, so on a server too the rows are those of one moment. A
    // file's table is kept in Indice order; a server's is read as it lies.
    m_statement = std::make_unique<Statement>(db.bulkRead(
        QStringLiteral("SELECT Indice, RifCliente, Data, Descrizione, TokenMinus, TokenPlus"
                       " FROM History")
        + (db.isServer() ? QString() : QStringLiteral(" ORDER BY Indice"))));
}

ArchiveScan::~ArchiveScan() = default;

bool ArchiveScan::ok() const { return m_statement->ok(); }

QString ArchiveScan::error() const { return m_statement->error(); }

bool ArchiveScan::next(Movement *row)
{
    Statement &s = *m_statement;
    if (!s.next())
        return false;
    row->entry = s.int64(0);
    row->customer = s.text(1);
    row->date = s.text(2);
    row->description = s.text(3);
    // As the engine's own 32-bit read of a column: the low 32 bits.
    row->minus = int(s.int64(4));
    row->plus = int(s.int64(5));
    return true;
}
