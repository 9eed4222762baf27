#include "data/ArchiveScan.h"

#include "data/Database.h"

#include <algorithm>

ArchiveScan::ArchiveScan(Database &db)
{
    m_connected = db.isOpen();
    // On a server the scan reads one moment of the ledger, a batch of rows
    // at a time (see PgEngine.cpp).
    if (m_connected && db.isServer())
        m_snapshot = std::make_unique<Transaction>(db, Transaction::Mode::Read);
    m_statement = std::make_unique<Statement>(db,
        QStringLiteral("SELECT RifCliente, Data, Descrizione, TokenMinus, TokenPlus"
                       " FROM History ORDER BY Indice"));
}

ArchiveScan::~ArchiveScan() = default;

bool ArchiveScan::ok() const { return m_statement->ok(); }

QString ArchiveScan::error() const { return m_statement->error(); }

bool ArchiveScan::next(Movement *row)
{
    Statement &s = *m_statement;
    if (!s.next())
        return false;
    row->customer = s.text(0);
    row->date = s.text(1);
    row->description = s.text(2);
    // As the engine's own 32-bit read of a column: the low 32 bits.
    row->minus = int(s.int64(3));
    row->plus = int(s.int64(4));
    return true;
}

qint64 ArchiveScan::expectedRows(Database &db)
{
    Statement span(db,
        QStringLiteral(
            "SELECT (SELECT max(Indice) FROM History) - (SELECT min(Indice) FROM History) + 1"));
    if (!span.next())
        return 1;
    return std::max<qint64>(1, span.int64(0));
}
