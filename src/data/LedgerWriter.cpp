// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/LedgerWriter.h"

#include "data/Database.h"
#include "data/Schema.h"

namespace {

// Builds one INSERT with `rows` value tuples of 11 placeholders each, joined by commas; for
// example, 2 rows give 22 placeholders, which insert() binds in order from the row values.
QString movementInsert(int rows)
{
    const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << row;
    return QStringLiteral(
               "INSERT INTO History (Indice, RifCliente, Descrizione, Data, Dalle, Alle, "
               "TokenPlus, TokenMinus, Tipo, Autore, NumeroRapportino) VALUES ")
        + all.join(QLatin1Char(','));
}

} // namespace

// Takes a fast path for ASCII texts, copying each UTF-16 unit as one byte into the shared buffer.
// At the first NUL or non-ASCII unit it drops the partial copy and appends the whole text as UTF-8
// without NULs instead.
void LedgerRows::addText(QStringView text)
{
    // Most texts are plain ASCII: their bytes are their characters.
    const qsizetype start = m_text.size();
    // Reserves exactly one byte per unit, which is right only for ASCII; the slow path below
    // truncates it away.
    m_text.resize(start + text.size());
    char *out = m_text.data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u >= 0x80) {
            // Cuts back to `start` so the UTF-8 bytes take the place of the partial ASCII copy.
            m_text.truncate(start);
            m_values.push_back({ qint64(start), 0 });
            const QByteArray utf8 = text.toString().remove(QChar(0)).toUtf8();
            m_values.back().length = qint32(utf8.size());
            m_text.append(utf8);
            return;
        }
        *out++ = static_cast<char>(u);
    }
    // For ASCII, the byte length equals the number of UTF-16 units.
    m_values.push_back({ qint64(start), qint32(text.size()) });
}

WriteResult LedgerWriter::createLedgerFile(
    const QString &path, const FillFunction &fill, Checks checks, bool *relationBroken)
{
    // Stays false unless the relation check below finds a broken row.
    if (relationBroken)
        *relationBroken = false;
    const bool byCaller = checks == Checks::Caller;
    return Schema::createDatabaseFile(
        path,
        [&](Database &db, QString *why) {
            // The movements' indexes take their rows in no order: a larger page
            // cache (bounded, 32 MB) keeps them from being written out and read
            // back while a big ledger is filled.
            db.exec(QStringLiteral("PRAGMA cache_size = -32768"));
            {
                // Scoped so the writer and its prepared statements are gone before the relation
                // check runs.
                LedgerWriter writer(db);
                if (!fill(writer, why))
                    return false;
            }
            if (!byCaller)
                return true;
            // The relation, checked once over every movement.
            Statement broken = db.select(QStringLiteral("PRAGMA foreign_key_check(History)"));
            // When the check yields no row, no movement lacks its customer; the result is then
            // whether the check itself ran.
            if (!broken.next())
                return broken.ok();
            if (relationBroken)
                *relationBroken = true;
            if (why)
                *why = QStringLiteral("FOREIGN KEY constraint failed");
            return false;
        },
        byCaller ? Schema::FillMode::Bulk : Schema::FillMode::Checked);
}

LedgerWriter::LedgerWriter(Database &db) : m_engine(db.engine()), m_customer(db.query())
{
    m_customer.prepare(QStringLiteral("INSERT INTO Customers (Indice, RagioneSociale, Codice, "
                                      "ClienteAttivo, RiepilogoGettoni) VALUES (?, ?, ?, ?, ?)"));
    // Without an engine both movement statements stay null, and insert() reports "no database
    // connection".
    if (m_engine) {
        m_movement = m_engine->prepare(movementInsert(1));
        m_movementGroup = m_engine->prepare(movementInsert(kMovementGroup));
    }
}

LedgerWriter::~LedgerWriter() = default;

void LedgerWriter::addMovements(const LedgerRows &rows, std::vector<Refusal> *refused)
{
    const size_t count = rows.m_values.size() / kMovementFields;
    // Only a full group of 64 rows (704 values) goes through the grouped statement; a shorter
    // batch, say 10 rows, or a refused group goes row by row.
    if (count == kMovementGroup
        && insert(m_movementGroup.get(), rows, 0, rows.m_values.size(), nullptr))
        return;
    // A refused statement undoes only its own rows.
    for (size_t i = 0; i < count; ++i) {
        QString error;
        // Row i's values start at i × 11.
        if (!insert(m_movement.get(), rows, i * kMovementFields, kMovementFields, &error))
            refused->push_back({ int(i), error });
    }
}

bool LedgerWriter::insert(
    EngineStatement *statement, const LedgerRows &rows, size_t first, size_t count, QString *error)
{
    bool ok = statement != nullptr;
    for (size_t i = 0; i < count && ok; ++i) {
        const LedgerRows::Value &v = rows.m_values[first + i];
        const int at = int(i);
        // The length tells the kind: kNull, kInteger, or otherwise that many text bytes starting
        // at `integer` in the shared buffer.
        switch (v.length) {
        case LedgerRows::kNull:
            ok = statement->bindNull(at);
            break;
        case LedgerRows::kInteger:
            ok = statement->bindInt64(at, v.integer);
            break;
        default:
            // The rows outlive the statement's run.
            ok = statement->bindTextInPlace(
                at, QByteArrayView(rows.m_text.constData() + v.integer, v.length));
            break;
        }
    }
    // Anything but Done counts as a refusal. Reset follows either way, so the statement can be
    // bound again for the next row.
    ok = ok && statement->step() == EngineStatement::Step::Done;
    if (!ok && error)
        *error = m_engine ? m_engine->lastError() : QStringLiteral("no database connection");
    if (statement)
        statement->reset();
    return ok;
}

bool LedgerWriter::addCustomer(const QVariantList &values, QString *error)
{
    // Binds the five values in order, then runs the statement; a failure at either step leaves the
    // prepared statement's text in *error.
    const bool ok = m_customer.reset(values) && m_customer.run();
    if (!ok && error)
        *error = m_customer.error();
    return ok;
}
