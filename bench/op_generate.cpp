// SPDX-License-Identifier: GPL-3.0-or-later
// generate: a deterministic, realistic ledger made through the program's own
// creation code, for benchmarks and demonstrations.
#include "BenchOps.h"

#include "core/LedgerName.h"
#include "data/Database.h"
#include "data/LedgerMove.h"
#include "data/Schema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTime>
#include <cstdio>
#include <random>

namespace {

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

template<size_t N> const char *pick(std::mt19937_64 &rng, const char *const (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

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

int tokensFor(int seconds) { return seconds / 360 + 1; }

int generate(const BenchArgs &a)
{
    const int customers = a.option(QStringLiteral("--customers"), QStringLiteral("10000")).toInt();
    const qint64 movements
        = a.option(QStringLiteral("--movements"), QStringLiteral("1000000")).toLongLong();
    const quint64 seed = a.option(QStringLiteral("--seed"), QStringLiteral("1")).toULongLong();
    if (a.database.isEmpty() || customers < 1 || movements < 0) {
        std::fprintf(
            stderr, "usage: corvan-bench generate --customers N --movements M --seed S FILE.mdb\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    QString error;
    const bool server = Database::isServerName(a.database);
    if (!server) {
        QFile::remove(a.database);
        if (const WriteResult made = Schema::createDatabaseFile(a.database); !made) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(made.text()));
            return 1;
        }
    }
    auto db = Database::open(a.database, &error);
    if (!db) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(a.database), qPrintable(error));
        return 1;
    }
    // A server ledger is made in the database named only when it holds
    // nothing, or an empty ledger of the program's own: tables of anything
    // else are never dropped.
    if (server) {
        QStringList holds;
        if (LedgerMove::contentOf(*db, &holds) == LedgerMove::Content::Other) {
            std::fprintf(stderr,
                "refused: the database %s is not empty (it holds %s); generate writes only "
                "into an empty database\n",
                qPrintable(LedgerName::shown(a.database)),
                qPrintable(holds.join(QStringLiteral(", "))));
            return 1;
        }
        if (!Schema::createServerLedger(*db, &error)) {
            std::fprintf(stderr, "cannot create the ledger: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::mt19937_64 rng(seed);
    if (!server) {
        db->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db->exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    }
    Transaction transaction(*db);

    QStringList codes;
    codes.reserve(customers);
    {
        Statement q = db->query();
        q.prepare(QStringLiteral(
            "INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, ?)"));
        for (int i = 0; i < customers; ++i) {
            const QString name = customerName(rng);
            const QString code = customerCode(name, i);
            q.bindValue(0, name);
            q.bindValue(1, code);
            q.bindValue(2, std::uniform_int_distribution<int>(0, 9)(rng) < 8 ? 1 : 0);
            if (!q.exec()) {
                std::fprintf(stderr, "customer %d refused\n", i);
                return 1;
            }
            codes << code;
        }
    }

    // Movements in date order over twenty years; some customers are far busier than others.
    const QDate first(2006, 1, 2), last(2025, 12, 31);
    const qint64 days = first.daysTo(last) + 1;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Statement q = db->query();
    q.prepare(QStringLiteral(
        "INSERT INTO History (RifCliente, Descrizione, Data, Dalle, Alle, TokenPlus, "
        "TokenMinus, Tipo, Autore, NumeroRapportino) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList authors = { QStringLiteral("Giulia"), QStringLiteral("Marco"),
        QStringLiteral("Anna"), QStringLiteral("Niccolò"), QStringLiteral("Sam"), QString() };
    int reportNumber = 0;
    for (qint64 m = 0; m < movements; ++m) {
        const QDate date = first.addDays(m * days / qMax<qint64>(movements, 1));
        // Skewed choice: low indexes are the big customers.
        const int c = qMin(customers - 1, int(customers * unit(rng) * unit(rng)));
        const double kind = unit(rng);
        QVariant startTime, endTime, number;
        int plus = 0, minus = 0;
        QString type, description;
        if (kind < 0.12) {
            type = QStringLiteral("A");
            plus = 10 * std::uniform_int_distribution<int>(1, 10)(rng);
            description = QStringLiteral("Acquisto gettoni");
        } else if (kind < 0.75) {
            type = QStringLiteral("T");
            const QTime start(std::uniform_int_distribution<int>(8, 18)(rng),
                std::uniform_int_distribution<int>(0, 59)(rng), 0);
            const int seconds = std::uniform_int_distribution<int>(30, 45 * 60)(rng);
            startTime = start.toString(QStringLiteral("HH:mm:ss"));
            endTime = start.addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
            minus = tokensFor(seconds);
            description = QString::fromUtf8(pick(rng, kCallTopics));
        } else if (kind < 0.93) {
            type = QStringLiteral("R");
            const QTime start(std::uniform_int_distribution<int>(8, 15)(rng), 0, 0);
            startTime = start.toString(QStringLiteral("HH:mm:ss"));
            endTime = start.addSecs(3600 * std::uniform_int_distribution<int>(1, 3)(rng))
                          .toString(QStringLiteral("HH:mm:ss"));
            minus = std::uniform_int_distribution<int>(5, 30)(rng);
            number = ++reportNumber;
            description = QString::fromUtf8(pick(rng, kReportTopics));
        } else {
            type = QStringLiteral("A");
            if (unit(rng) < 0.2) {
                plus = std::uniform_int_distribution<int>(1, 5)(rng);
                description = QStringLiteral("Storno / credit note");
            } else {
                minus = std::uniform_int_distribution<int>(1, 4)(rng);
                description = QStringLiteral("Spedizione materiale\r\nvia corriere");
            }
        }
        q.bindValue(0, codes.at(c));
        q.bindValue(1, description);
        q.bindValue(2, date.toString(Qt::ISODate));
        q.bindValue(3, startTime);
        q.bindValue(4, endTime);
        q.bindValue(5, plus);
        q.bindValue(6, minus);
        q.bindValue(7, type);
        q.bindValue(
            8, authors.at(std::uniform_int_distribution<int>(0, int(authors.size()) - 1)(rng)));
        q.bindValue(9, number);
        if (!q.exec()) {
            std::fprintf(stderr, "movement %lld refused\n", static_cast<long long>(m));
            return 1;
        }
    }
    q.finish();
    if (!transaction.commit()) {
        std::fprintf(stderr, "commit failed\n");
        return 1;
    }
    db->exec(QStringLiteral("ANALYZE"));
    db.reset();
    report("generate", t.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

CORVAN_BENCH_OP("generate", "generate --customers N --movements M --seed S FILE.mdb", generate);
