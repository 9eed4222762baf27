// SPDX-License-Identifier: GPL-3.0-or-later
// generate: a deterministic, realistic ledger made through the program's own
// creation code, for benchmarks and demonstrations.
#include "BenchOps.h"

#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/LedgerMove.h"
#include "data/PgCopyWriter.h"
#include "data/Schema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

// Entries include apostrophes, accented letters and spaces; customerCode reduces these to three
// plain ASCII letters.
const char *const kItalianFirst[] = { "Rossi", "Bianchi", "Esposito", "Ferrari", "Romano",
    "Colombo", "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini", "Costa",
    "Giordano", "Rizzo", "Lombardi", "Moretti", "Barbieri", "Fontana", "Santoro", "Mariani",
    "Rinaldi", "Caruso", "Ferrara", "D'Angelo", "Dell'Acqua", "Sant'Elia", "Nicolò", "Forlì",
    "Cantù", "Mazzà", "Perù Caffè" };
const char *const kItalianKind[]
    = { "Officina", "Studio", "Ferramenta", "Tipografia", "Farmacia", "Autofficina", "Caffè",
          "Società Edile", "Agenzia", "Lavanderia", "Pasticceria", "Elettrodomestici" };
const char *const kItalianSuffix[] = { "S.r.l.", "S.p.A.", "S.n.c.", "& C.", "di Sàbato", "" };
const char *const kEnglishFirst[] = { "Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson",
    "Johnson", "Davies", "O'Brien", "O'Connor", "McDonald", "Robinson", "Wright", "Thompson",
    "Evans", "Walker", "Hughes", "Green", "Baker", "Hall", "Clarke", "Wood", "Harris", "Lewis" };
const char *const kEnglishKind[] = { "Consulting", "Software", "Logistics", "Print Shop", "Bakery",
    "Hardware", "Engineering", "Travel", "Dental" };
const char *const kEnglishSuffix[] = { "Ltd", "& Sons", "Inc.", "plc", "Co.", "" };
const char *const kCallTopics[]
    = { "Stampante non stampa", "Problema di rete", "Password dimenticata",
          "Errore all'avvio del programma", "Backup non eseguito", "Installazione aggiornamento",
          "Printer offline", "Cannot send e-mail", "Slow computer", "Licence renewal question",
          "Configurazione posta elettronica", "Virus: verifica e pulizia", "Scanner non rilevato",
          "Recupero file cancellato", "VPN won't connect", "Dubbio sulla fatturazione" };
const char *const kReportTopics[] = { "Intervento presso il cliente", "Sostituzione disco",
    "On-site visit", "Cablaggio nuovo ufficio", "Server maintenance", "Installazione nuovo PC" };

// The array length N is deduced from the array type, and the index is drawn uniformly from 0 to
// N-1. Each call consumes rng draws, so the order of calls fixes the output for a given seed.
template<size_t N> const char *pick(std::mt19937_64 &rng, const char *const (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Two draws in three (values 0 and 1 of 0..2) give an Italian name of kind, surname and suffix,
// for example "Società Edile De Luca S.r.l.". Otherwise the name is surname, kind and suffix, as
// in "Smith Bakery Ltd". An empty suffix adds no trailing space, and the result is cut to 40
// characters.
QString customerName(std::mt19937_64 &rng)
{
    QString name;
    if (std::uniform_int_distribution<int>(0, 2)(rng) < 2) {
        name = QString::fromUtf8(pick(rng, kItalianKind)) + QLatin1Char(' ')
            + QString::fromUtf8(pick(rng, kItalianFirst));
        const QString suffix = QString::fromUtf8(pick(rng, kItalianSuffix));
        if (!suffix.isEmpty())
            name += QLatin1Char(' ') + suffix;
    } else {
        name = QString::fromUtf8(pick(rng, kEnglishFirst)) + QLatin1Char(' ')
            + QString::fromUtf8(pick(rng, kEnglishKind));
        const QString suffix = QString::fromUtf8(pick(rng, kEnglishSuffix));
        if (!suffix.isEmpty())
            name += QLatin1Char(' ') + suffix;
    }
    return name.left(40);
}

// Each character is replaced by the first character of its decomposition, so "à" counts as "a".
// The first three ASCII letters are taken in upper case, and a shorter name is padded with X. For
// example, "Caffè Rossi" with serial 35 gives "CAF" + "000Z", which is "CAF000Z". Serial 36 gives
// "0010". The field width 4 is a minimum, so serials from 36^4 upward get five digits.
QString customerCode(const QString &name, int serial)
{
    QString letters;
    for (QChar c : name) {
        const QChar base
            = c.decompositionTag() == QChar::NoDecomposition || c.decomposition().isEmpty()
            ? c
            : c.decomposition().at(0);
        if (base.isLetter() && base.unicode() < 128)
            letters += base.toUpper();
        if (letters.size() == 3)
            break;
    }
    while (letters.size() < 3)
        letters += QLatin1Char('X');
    // Three letters and a base-36 serial: unique for well over a million customers.
    return letters + QStringLiteral("%1").arg(serial, 4, 36, QLatin1Char('0')).toUpper();
}

// One token is charged per started six minutes, plus one. For example, 30 s gives 1 token, 360 s
// gives 2, and 2700 s gives 8.
int tokensFor(int seconds) { return seconds / 360 + 1; }

// One generated movement: times in seconds of the day (-1: none).
struct Movement {
    // `customer` is an index into the list of codes written by writeCustomers. `day` runs from 0
    // at 2006-01-02.
    int day = 0; // days after the first date
    int customer = 0;
    int start = -1, end = -1;
    int plus = 0, minus = 0;
    int number = 0; // report number, 0: none
    // `type` holds "A", "T" or "R" as nextMovement sets it. A null `author` is written as an empty
    // or null author.
    const char *type = "A";
    const char *description = "";
    const char *author = nullptr;
};

// Where generated movements go: INSERTs on a file, one COPY stream on a server.
class MovementSink {
public:
    // Call order, as writeMovements uses it: ok() once, then write() for each movement, then
    // finish(). `error` is filled only when ok() returns false.
    virtual ~MovementSink() = default;
    static std::unique_ptr<MovementSink> insert(Database &db);
    static std::unique_ptr<MovementSink> copy(Database &db);
    virtual bool ok(QString *error) const = 0;
    virtual bool write(const Movement &r, const QString &code, const QDate &first) = 0;
    virtual bool finish() = 0;
    virtual QString error() const = 0;
};

// Formats seconds as hh:mm:ss, for example 30600 gives "08:30:00". Values are expected within one
// day, 0 to 86399.
QByteArray timeText(int seconds)
{
    char buffer[16];
    std::snprintf(
        buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QByteArray(buffer);
}

class InsertSink final : public MovementSink {
public:
    // The INSERT is prepared once in the constructor. m_ok records whether preparing succeeded,
    // and ok() reports it.
    explicit InsertSink(Database &db) : m_q(db.query())
    {
        m_ok = m_q.prepare(QStringLiteral(
            "INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
            "TokenMinus, Tipo, Autore, NumeroRapportino) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    }
    bool ok(QString *error) const override
    {
        if (!m_ok)
            *error = m_q.error();
        return m_ok;
    }
    bool write(const Movement &r, const QString &code, const QDate &first) override
    {
        // Texts that repeat are made once: dates, times, descriptions, codes.
        m_q.bindValue(0, code);
        m_q.bindValue(1, cached(m_texts, r.description));
        m_q.bindValue(2, date(first, r.day));
        m_q.bindValue(3, time(r.start));
        m_q.bindValue(4, time(r.end));
        m_q.bindValue(5, r.plus);
        m_q.bindValue(6, r.minus);
        m_q.bindValue(7, cached(m_texts, r.type));
        m_q.bindValue(8, r.author ? cached(m_texts, r.author) : QVariant(QString()));
        // A report number of 0 is bound as a null variant, so movements that are not reports have
        // no report number.
        m_q.bindValue(9, r.number ? QVariant(r.number) : QVariant());
        return m_q.exec();
    }
    bool finish() override
    {
        m_q.finish();
        return true;
    }
    QString error() const override { return m_q.error(); }

private:
    // The cache is keyed by pointer, not by text. The texts come from string literals and static
    // arrays, so the same pointer always yields the same QVariant. Equal texts stored at two
    // different addresses would get two entries.
    static const QVariant &cached(QHash<const char *, QVariant> &texts, const char *text)
    {
        auto it = texts.find(text);
        if (it == texts.end())
            it = texts.insert(text, QVariant(QString::fromUtf8(text)));
        return *it;
    }
    // The list grows only when a new day appears. Days arrive in non-decreasing order, so it
    // usually grows by one at a time. A null entry means that date has not been made yet.
    const QVariant &date(const QDate &first, int day)
    {
        if (day >= m_dates.size())
            m_dates.resize(day + 1);
        if (m_dates[day].isNull())
            m_dates[day] = first.addDays(day).toString(Qt::ISODate);
        return m_dates[day];
    }
    // The first timed movement allocates a table with one slot per second of the day, each filled
    // on first use. A negative value stands for no time and is bound as null.
    QVariant time(int seconds)
    {
        if (seconds < 0)
            return QVariant();
        if (m_times.isEmpty())
            m_times.resize(86400);
        if (m_times[seconds].isNull())
            m_times[seconds] = QString::fromLatin1(timeText(seconds));
        return m_times[seconds];
    }
    Statement m_q;
    bool m_ok = false;
    QHash<const char *, QVariant> m_texts;
    QList<QVariant> m_dates, m_times;
};

class CopySink final : public MovementSink {
public:
    // The COPY columns match InsertSink's INSERT in name and order. write() must emit its fields
    // in exactly this order, with the two times and the nulls in their places.
    explicit CopySink(Database &db) : m_copy(db)
    {
        m_ok = m_copy.start(QStringLiteral("History"),
            { QStringLiteral("RifCliente"), QStringLiteral("Descrizione"), QStringLiteral("Data"),
                QStringLiteral("Dalle"), QStringLiteral("Alle"), QStringLiteral("TokenPlus"),
                QStringLiteral("TokenMinus"), QStringLiteral("Tipo"), QStringLiteral("Autore"),
                QStringLiteral("NumeroRapportino") });
    }
    bool ok(QString *error) const override
    {
        if (!m_ok)
            *error = m_copy.error();
        return m_ok;
    }
    bool write(const Movement &r, const QString &code, const QDate &first) override
    {
        // The code is converted to UTF-8 only when it differs from the previous call's code. The
        // isEmpty test covers the first call.
        if (m_code.isEmpty() || m_lastCode != code) {
            m_lastCode = code;
            m_code = code.toUtf8();
        }
        m_copy.field(std::string_view(m_code.constData(), size_t(m_code.size())));
        m_copy.field(r.description);
        // This is the same per-day date cache as InsertSink's, here kept as Latin-1 bytes.
        if (r.day >= qsizetype(m_dates.size()))
            m_dates.resize(size_t(r.day) + 1);
        if (m_dates[size_t(r.day)].isEmpty())
            m_dates[size_t(r.day)] = first.addDays(r.day).toString(Qt::ISODate).toLatin1();
        m_copy.field(m_dates[size_t(r.day)].toStdString());
        time(r.start);
        time(r.end);
        m_copy.field(qint64(r.plus));
        m_copy.field(qint64(r.minus));
        m_copy.field(r.type);
        if (r.author)
            m_copy.field(r.author);
        else
            m_copy.null();
        if (r.number)
            m_copy.field(qint64(r.number));
        else
            m_copy.null();
        return m_copy.endRow();
    }
    bool finish() override { return m_copy.finish(); }
    QString error() const override { return m_copy.error(); }

private:
    // Emits null for a negative time; otherwise emits the hh:mm:ss text, so each call fills
    // exactly one column.
    void time(int seconds)
    {
        if (seconds < 0) {
            m_copy.null();
            return;
        }
        const QByteArray t = timeText(seconds);
        m_copy.field(std::string_view(t.constData(), size_t(t.size())));
    }
    PgCopyWriter m_copy;
    bool m_ok = false;
    QString m_lastCode;
    QByteArray m_code;
    std::vector<QByteArray> m_dates;
};

std::unique_ptr<MovementSink> MovementSink::insert(Database &db)
{
    return std::make_unique<InsertSink>(db);
}

std::unique_ptr<MovementSink> MovementSink::copy(Database &db)
{
    return std::make_unique<CopySink>(db);
}

// Drops History's indexes other than its key (and on a server its relation
// to Customers), and says how to make them again.
bool dropHistoryIndexes(Database &db, QStringList *again, QString *error)
{
    QStringList names;
    {
        // On a server, the query lists History's indexes in the current schema, matching the table
        // name case-insensitively and excluding names ending in ChiavePrimaria. In an SQLite file,
        // the condition "sql IS NOT NULL" leaves out the indexes SQLite creates itself for keys.
        Statement q = db.isServer()
            ? db.select(QStringLiteral(
                "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema()"
                " AND lower(tablename) = 'history' AND indexname NOT LIKE '%ChiavePrimaria'"))
            : db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                                       " AND tbl_name = 'History' AND sql IS NOT NULL"));
        // Each definition goes into *again and is run after the rows are loaded.
        while (q.next()) {
            names << q.string(0);
            *again << q.string(1);
        }
        // ok() is checked after stepping ends, so an error raised while reading rows is also
        // reported.
        if (!q.ok()) {
            *error = q.error();
            return false;
        }
    }
    // The select's block has ended before any DROP runs, so no statement is still reading the
    // catalogue while it changes.
    for (const QString &name : names)
        if (!db.exec(QStringLiteral("DROP INDEX ") + Database::quoted(name), {}, error))
            return false;
    if (!db.isServer())
        return true;
    // A server checks the relation to Customers row by row at the end of the
    // stream; made again afterwards it checks every row in one join.
    QStringList relations;
    {
        // The query lists History's foreign keys (contype 'f'). For each one, an ALTER TABLE
        // command is built from its definition and appended after the index definitions, so the
        // indexes are rebuilt before the relation.
        Statement q = db.select(QStringLiteral(
            "SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE contype = 'f'"
            " AND conrelid = to_regclass(current_schema() || '.\"History\"')"));
        while (q.next()) {
            relations << q.string(0);
            *again << QStringLiteral("ALTER TABLE \"History\" ADD CONSTRAINT %1 %2")
                          .arg(Database::quoted(q.string(0)), q.string(1));
        }
        if (!q.ok()) {
            *error = q.error();
            return false;
        }
    }
    for (const QString &name : relations)
        if (!db.exec(
                QStringLiteral("ALTER TABLE \"History\" DROP CONSTRAINT ") + Database::quoted(name),
                {}, error))
            return false;
    return true;
}

// What to make: the customers, then the movements, from one seed.
struct Plan {
    int customers = 0;
    qint64 movements = 0;
    quint64 seed = 1;
};

// Customer i is given the code built from serial i, so its index in *codes equals
// Movement::customer. The rng is drawn for the name and then for the active flag, which is set for
// 8 draws in 10.
bool writeCustomers(Database &db, const Plan &plan, std::mt19937_64 &rng, QStringList *codes)
{
    codes->reserve(plan.customers);
    Statement q = db.query();
    q.prepare(QStringLiteral(
        "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)"));
    for (int i = 0; i < plan.customers; ++i) {
        const QString name = customerName(rng);
        const QString code = customerCode(name, i);
        q.bindValue(0, name);
        q.bindValue(1, code);
        q.bindValue(2, std::uniform_int_distribution<int>(0, 9)(rng) < 8 ? 1 : 0);
        if (!q.exec()) {
            std::fprintf(stderr, "customer %d refused\n", i);
            return false;
        }
        *codes << code;
    }
    return true;
}

// One movement of a realistic mix: purchases, calls, service reports, other events.
Movement nextMovement(std::mt19937_64 &rng, int customers, int *reportNumber)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char *const authors[] = { "Giulia", "Marco", "Anna", "Niccolò", "Sam", nullptr };
    Movement r;
    // Skewed choice: low indexes are the big customers.
    r.customer = qMin(customers - 1, int(customers * unit(rng) * unit(rng)));
    // The types split by share: 12% purchases, 63% calls, 18% service reports and 7% other events.
    // Of the other events, 20% are credits and the rest are shipping charges.
    const double kind = unit(rng);
    if (kind < 0.12) {
        r.type = "A";
        // A purchase adds 10 to 100 tokens, in steps of 10.
        r.plus = 10 * std::uniform_int_distribution<int>(1, 10)(rng);
        r.description = "Acquisto gettoni";
    } else if (kind < 0.75) {
        r.type = "T";
        // A call starts on a whole minute between 08:00 and 18:59 and lasts 30 s to 45 min. The
        // modulo keeps the end inside the day; the latest possible end is 19:44.
        const int hour = std::uniform_int_distribution<int>(8, 18)(rng);
        r.start = hour * 3600 + std::uniform_int_distribution<int>(0, 59)(rng) * 60;
        const int seconds = std::uniform_int_distribution<int>(30, 45 * 60)(rng);
        r.end = (r.start + seconds) % 86400;
        r.minus = tokensFor(seconds);
        r.description = pick(rng, kCallTopics);
    } else if (kind < 0.93) {
        r.type = "R";
        // A report starts on the hour between 08:00 and 15:00 and lasts 1 to 3 hours. Its number
        // comes from the counter shared across the run, so report numbers go 1, 2, 3 in the order
        // the reports are made.
        r.start = std::uniform_int_distribution<int>(8, 15)(rng) * 3600;
        r.end = r.start + 3600 * std::uniform_int_distribution<int>(1, 3)(rng);
        r.minus = std::uniform_int_distribution<int>(5, 30)(rng);
        r.number = ++*reportNumber;
        r.description = pick(rng, kReportTopics);
    } else {
        r.type = "A";
        if (unit(rng) < 0.2) {
            r.plus = std::uniform_int_distribution<int>(1, 5)(rng);
            r.description = "Storno / credit note";
        } else {
            r.minus = std::uniform_int_distribution<int>(1, 4)(rng);
            r.description = "Spedizione materiale\r\nvia corriere";
        }
    }
    // The last entry in authors is null, so about one movement in six has no author.
    r.author = authors[std::uniform_int_distribution<int>(0, 5)(rng)];
    return r;
}

// Movements in date order over twenty years; some customers are far busier
// than others.
bool writeMovements(MovementSink &sink, const Plan &plan, std::mt19937_64 &rng,
    const QStringList &codes, QString *error)
{
    // The span holds 7304 days, from 2006-01-02 to 2025-12-31 inclusive.
    const QDate first(2006, 1, 2), last(2025, 12, 31);
    const qint64 days = first.daysTo(last) + 1;
    if (!sink.ok(error))
        return false;
    int reportNumber = 0;
    for (qint64 m = 0; m < plan.movements; ++m) {
        Movement r = nextMovement(rng, plan.customers, &reportNumber);
        // Dividing m × days by the movement count spreads movements evenly over the span and keeps
        // days non-decreasing. For example, with 1000000 movements, movement 500000 falls on day
        // 3652. The largest day is always below `days`.
        r.day = int(m * days / qMax<qint64>(plan.movements, 1));
        if (!sink.write(r, codes.at(r.customer), first)) {
            *error = QStringLiteral("movement %1 refused: %2").arg(m).arg(sink.error());
            return false;
        }
    }
    // finish() runs only after every write has succeeded. A refused write reports its movement
    // number m.
    if (!sink.finish()) {
        *error = sink.error();
        return false;
    }
    return true;
}

// A file ledger is made by the program's own creation in bulk: the rows in
// the new file's first transaction, History's indexes built once after them.
bool generateFile(const QString &path, const Plan &plan, QString *error)
{
    // Any existing file is deleted first, and the rows are written by the callback that
    // createDatabaseFile runs.
    QFile::remove(path);
    const WriteResult made = Schema::createDatabaseFile(
        path,
        [&](Database &db, QString *why) {
            db.exec(QStringLiteral("PRAGMA cache_size = -262144")); // 256 MB for the index sorts
            // One rng, seeded once, is used first for the customers and then for the movements.
            // The same seed and counts therefore reproduce the same ledger, while any change in
            // the order of draws changes every later value.
            std::mt19937_64 rng(plan.seed);
            QStringList codes;
            if (!writeCustomers(db, plan, rng, &codes))
                return false;
            std::unique_ptr<MovementSink> sink = MovementSink::insert(db);
            if (!writeMovements(*sink, plan, rng, codes, why))
                return false;
            // Releasing the sink finishes the prepared INSERT before the foreign-key check runs.
            sink.reset();
            Statement broken = db.select(QStringLiteral("PRAGMA foreign_key_check(History)"));
            if (broken.next()) {
                *why = QStringLiteral("a movement names no customer");
                return false;
            }
            return broken.ok();
        },
        Schema::FillMode::Bulk);
    if (!made) {
        *error = made.text();
        return false;
    }
    auto db = Database::open(path, error);
    return db && db->exec(QStringLiteral("ANALYZE"), {}, error);
}

// A server ledger is made in the database named only when it holds nothing,
// or an empty ledger of the program's own: tables of anything else are never
// dropped. The movements go in one COPY stream; History's indexes and its
// relation are made again once the rows are in (one sort each instead of ten
// million insertions in code order).
bool generateServer(const QString &uri, const Plan &plan, QString *error)
{
    auto db = Database::open(uri, error);
    if (!db)
        return false;
    QStringList holds;
    // Only Content::Other is refused. An empty database, or an empty ledger of the program's own,
    // continues to createServerLedger.
    if (LedgerMove::contentOf(*db, &holds) == LedgerMove::Content::Other) {
        *error = QStringLiteral("refused: the database %1 is not empty (it holds %2); generate "
                                "writes only into an empty database")
                     .arg(LedgerName::shown(uri), holds.join(QStringLiteral(", ")));
        return false;
    }
    if (!Schema::createServerLedger(*db, error))
        return false;
    db->setLongWork(true); // one long stream of rows, then the index sorts
    db->exec(QStringLiteral("SET maintenance_work_mem = '256MB'"));
    // The customers, the dropped indexes and relation, the COPY stream and the rebuild all run
    // inside one transaction, committed only after all of them succeed.
    Transaction transaction(*db);
    std::mt19937_64 rng(plan.seed);
    QStringList codes;
    QStringList indexes;
    if (!writeCustomers(*db, plan, rng, &codes) || !dropHistoryIndexes(*db, &indexes, error))
        return false;
    {
        // The sink lives in its own block, so it is destroyed before the indexes are rebuilt.
        std::unique_ptr<MovementSink> sink = MovementSink::copy(*db);
        if (!writeMovements(*sink, plan, rng, codes, error))
            return false;
    }
    for (const QString &sql : indexes)
        if (!db->exec(sql, {}, error))
            return false;
    if (!transaction.commit()) {
        *error = db->lastError();
        return false;
    }
    // As a moved ledger gets them: the planner's statistics, and the pages
    // noted as seen by everyone (reads from an index alone need it).
    return db->exec(QStringLiteral("VACUUM (ANALYZE) Customers, History"), {}, error);
}

int generate(const BenchArgs &a)
{
    Plan plan;
    // Unparsable text for --customers converts to 0 and is refused. Bad text for --movements
    // converts to 0 and is accepted as no movements, and bad text for --seed converts to 0.
    plan.customers = a.option(QStringLiteral("--customers"), QStringLiteral("10000")).toInt();
    plan.movements
        = a.option(QStringLiteral("--movements"), QStringLiteral("1000000")).toLongLong();
    plan.seed = a.option(QStringLiteral("--seed"), QStringLiteral("1")).toULongLong();
    if (a.database.isEmpty() || plan.customers < 1 || plan.movements < 0) {
        std::fprintf(
            stderr, "usage: corvan-bench generate --customers N --movements M --seed S FILE.mdb\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    QString error;
    // Whether the name is a server name or a file path decides between COPY into a server and a
    // new file.
    const bool made = Database::isServerName(a.database) ? generateServer(a.database, plan, &error)
                                                         : generateFile(a.database, plan, &error);
    if (!made) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(LedgerName::shown(a.database)),
            qPrintable(error));
        return 1;
    }
    report("generate", t.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

// Registers the operation name and usage line with generate.
CORVAN_BENCH_OP("generate", "generate --customers N --movements M --seed S FILE.mdb", generate);
