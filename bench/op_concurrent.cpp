// concurrent-calls: several desks saving calls into one ledger at the same
// time, each through the call desk's own save. Writes into the file given.
// With --long-read another connection keeps a read open over the movements
// for the whole run, as a desk printing the full movement list would.
#include "BenchOps.h"

#include "calldesk/CallRecorder.h"
#include "data/Database.h"
#include "data/SaldoCliente.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct DeskResult {
    double slowestMs = 0;
    int failures = 0;
    QString firstError;
};

} // namespace

static int concurrentCalls(const BenchArgs &a)
{
    const int desks = a.option(QStringLiteral("--desks"), QStringLiteral("4")).toInt();
    const int calls = a.option(QStringLiteral("--calls"), QStringLiteral("50")).toInt();
    const bool longRead = a.rest.contains(QStringLiteral("--long-read"));
    if (desks < 1 || calls < 1) {
        std::fprintf(stderr, "--desks and --calls must be positive\n");
        return 2;
    }

    QStringList codes;
    QHash<QString, qint64> before;
    {
        QString error;
        auto db = Database::open(a.database, &error);
        if (!db) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        Statement q = db->select(
            QStringLiteral("SELECT Codice FROM Customers ORDER BY Indice LIMIT ?"), { desks * 4 });
        while (q.next())
            codes << q.value(0).toString();
    }
    if (codes.isEmpty()) {
        std::fprintf(stderr, "the ledger has no customers\n");
        return 1;
    }
    for (const QString &code : std::as_const(codes))
        before.insert(code, SaldoCliente(a.database, code).value_or(0));

    const QString marker = QStringLiteral("concurrent-calls ")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    const QLocale regional(QLocale::Italian, QLocale::Italy);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

    std::atomic<bool> running { true };
    std::thread reader;
    if (longRead) {
        reader = std::thread([&] {
            auto db = Database::open(a.database);
            if (!db)
                return;
            Statement q = db->select(QStringLiteral("SELECT * FROM History ORDER BY RifCliente"));
            while (running.load() && q.next())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    std::vector<DeskResult> results(desks);
    QHash<QString, qint64> charged;
    QMutex chargedLock;
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> threads;
    for (int d = 0; d < desks; ++d) {
        threads.emplace_back([&, d] {
            DeskResult &r = results[d];
            for (int c = 0; c < calls; ++c) {
                CallEntry e;
                e.customer = codes.at((d * calls + c) % codes.size());
                e.description = marker;
                e.data = today;
                e.startTime = QStringLiteral("10:00");
                e.endTime = QStringLiteral("10:07");
                e.tokens = QString::number(1 + c % 3);
                e.author = QStringLiteral("desk %1").arg(d + 1);
                QElapsedTimer t;
                t.start();
                const CallSaveResult saved = CallRecorder::save(e, a.database, regional);
                r.slowestMs = std::max(r.slowestMs, t.nsecsElapsed() / 1e6);
                if (saved.written()) {
                    QMutexLocker lock(&chargedLock);
                    charged[e.customer] += 1 + c % 3;
                } else {
                    ++r.failures;
                    if (r.firstError.isEmpty())
                        r.firstError = saved.detail;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double ms = total.nsecsElapsed() / 1e6;
    running = false;
    if (reader.joinable())
        reader.join();

    double slowest = 0;
    int failures = 0;
    for (const DeskResult &r : results) {
        slowest = std::max(slowest, r.slowestMs);
        failures += r.failures;
        if (!r.firstError.isEmpty())
            std::fprintf(stderr, "a save failed: %s\n", qPrintable(r.firstError));
    }

    qint64 arrived = 0;
    {
        auto db = Database::open(a.database);
        Statement q = db->select(
            QStringLiteral("SELECT count(*) FROM History WHERE Descrizione = ?"), { marker });
        if (q.next())
            arrived = q.value(0).toLongLong();
    }
    bool balancesRight = true;
    for (const QString &code : std::as_const(codes)) {
        const qint64 now = SaldoCliente(a.database, code).value_or(0);
        if (now != before.value(code) - charged.value(code)) {
            balancesRight = false;
            std::fprintf(stderr, "balance of %s is %lld, expected %lld\n", qPrintable(code),
                static_cast<long long>(now),
                static_cast<long long>(before.value(code) - charged.value(code)));
        }
    }

    report("concurrent-calls", ms);
    std::printf("concurrent-calls-slowest-save: %.1f ms\n", slowest);
    std::printf(
        "concurrent-calls-rows: %lld of %d\n", static_cast<long long>(arrived), desks * calls);
    if (failures > 0 || arrived != qint64(desks) * calls || !balancesRight) {
        std::fprintf(stderr, "concurrent-calls FAILED: %d failed saves, %lld rows arrived\n",
            failures, static_cast<long long>(arrived));
        return 1;
    }
    return 0;
}

CORVAN_BENCH_OP("concurrent-calls",
    "concurrent-calls FILE.mdb --desks N --calls M [--long-read]  (writes into FILE)",
    concurrentCalls);
