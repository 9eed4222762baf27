// SPDX-License-Identifier: GPL-3.0-or-later
// concurrent-calls: several desks saving calls into one ledger at the same
// time, each through the call desk's own save. Writes into the file given.
// With --long-read another connection keeps a read open over the movements
// for the whole run, as a desk printing the full movement list would.
//
// The desks are threads of this process, or, with --processes N, N programs
// of their own (this executable started again), as N desks on N machines
// are. With --churn K, K more programs open and close the same ledger for
// the whole run, as the other programs beside a desk do: the program's own
// start-up check, a balance, and the sqlite3 shell when it is installed.
//
// A started desk or churn program is this operation with a hidden option:
//
//   concurrent-calls FILE --as-desk D --calls M --marker TEXT
//     saves M calls through the call desk's save, each described
//     "TEXT desk D call C", and prints one line per save as soon as the save
//     has answered:
//       saved<TAB>CUSTOMER<TAB>TOKENS<TAB>DESCRIPTION
//       refused<TAB>CUSTOMER<TAB>TOKENS<TAB>DESCRIPTION<TAB>REASON
//     A save refused because another program held the file is tried again,
//     as the operator asked to try again does (kBusyAttempts times in all);
//     each such answer prints
//       busy<TAB>CUSTOMER<TAB>TOKENS<TAB>DESCRIPTION<TAB>REASON
//     It shares the ledger's first kDeskProcessCodes customers out by call.
//
//   concurrent-calls FILE --as-churn I
//     opens and closes the ledger in turn (start-up check, balance, sqlite3
//     shell; the I-th program begins at the I-th of them) until its standard
//     input is closed, printing each failure as it happens
//       error<TAB>WHAT<TAB>REASON
//     and at the end
//       churn<TAB>ROUNDS<TAB>CHECKS<TAB>BALANCES<TAB>SHELLS<TAB>ERRORS
//
// The tests start these programs themselves (tests/data/tst_multiprocess.cpp).
#include "BenchOps.h"

#include "TestFixture.h"

#include "calldesk/CallRecorder.h"
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/SaldoCliente.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The customers the desk programs share out between their calls.
constexpr int kDeskProcessCodes = 16;
// A churn program stops on its own after this long, should nobody close its
// input.
constexpr qint64 kChurnLimitMs = 10 * 60 * 1000;
// How long a sqlite3 shell may take over one count before it is stopped.
constexpr int kShellWaitMs = 15000;
// How many times a desk program tries a save the file was too busy for.
constexpr int kBusyAttempts = 5;

struct DeskResult {
    double slowestMs = 0;
    int failures = 0;
    QString firstError;
};

void printLine(const QStringList &fields)
{
    std::printf("%s\n", qPrintable(fields.join(QLatin1Char('\t'))));
    std::fflush(stdout);
}

// A call's description and author as typed: tabs and line breaks would not
// survive a line of the desk programs' output.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The first `limit` customers of the ledger, in the order they were added.
QStringList ledgerCodes(const QString &ledger, int limit, QString *error)
{
    auto db = Database::open(ledger, error);
    if (!db)
        return {};
    QStringList codes;
    Statement q = db->select(
        QStringLiteral("SELECT Codice FROM Customers ORDER BY Indice LIMIT ?"), { limit });
    while (q.next())
        codes << q.value(0).toString();
    if (codes.isEmpty() && error)
        *error = QStringLiteral("the ledger has no customers");
    return codes;
}

// "ok", or what the engine found wrong with the file; empty for a server
// ledger, which the server itself keeps whole.
QString integrityOf(const QString &ledger)
{
    if (Database::isServerName(ledger))
        return {};
    QString error;
    auto db = Database::open(ledger, &error);
    if (!db)
        return QStringLiteral("cannot open: ") + error;
    bool ok = false;
    Statement q = db->select(QStringLiteral("PRAGMA integrity_check"), {}, &ok, &error);
    if (!ok)
        return error;
    QStringList lines;
    while (q.next() && lines.size() < 10)
        lines << q.value(0).toString();
    return lines.join(QStringLiteral("; "));
}

// True once this program's standard input has been closed: a churn program's
// starter asks it to stop that way, and it stops as well when the starter
// is gone.
bool inputClosed()
{
    pollfd in { STDIN_FILENO, POLLIN, 0 };
    if (::poll(&in, 1, 0) <= 0)
        return false;
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    char buffer[256];
    return ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

int runDesk(const BenchArgs &a, int desk, int calls, const QString &marker)
{
    QString error;
    const QStringList codes = ledgerCodes(a.ledger(), kDeskProcessCodes, &error);
    // The open above is not the desk's: its saves open their own.
    Database::letGoOfAll();
    if (codes.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QLocale regional(QLocale::Italian, QLocale::Italy);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    int refused = 0;
    for (int c = 0; c < calls; ++c) {
        CallEntry e;
        e.customer = codes.at((desk * calls + c) % codes.size());
        e.description = oneLine(marker) + QStringLiteral(" desk %1 call %2").arg(desk).arg(c + 1);
        e.data = today;
        e.startTime = QStringLiteral("10:00");
        e.endTime = QStringLiteral("10:07");
        e.tokens = QString::number(1 + c % 3);
        e.author = QStringLiteral("desk %1").arg(desk);
        CallSaveResult saved;
        for (int attempt = 1;; ++attempt) {
            saved = CallRecorder::save(e, a.ledger(), regional);
            if (saved.written() || saved.text != CallRecorder::kBusy || attempt == kBusyAttempts)
                break;
            printLine({ QStringLiteral("busy"), e.customer, e.tokens, e.description,
                oneLine(saved.detail) });
        }
        if (saved.written()) {
            printLine({ QStringLiteral("saved"), e.customer, e.tokens, e.description });
        } else {
            ++refused;
            printLine({ QStringLiteral("refused"), e.customer, e.tokens, e.description,
                oneLine(saved.detail) });
        }
    }
    return refused == 0 ? 0 : 1;
}

int runChurn(const BenchArgs &a, int index)
{
    const QString ledger = a.ledger();
    const bool file = !Database::isServerName(ledger);
    const QString shell
        = file ? QStandardPaths::findExecutable(QStringLiteral("sqlite3")) : QString();
    QString error;
    const QStringList codes = ledgerCodes(ledger, 1, &error);
    Database::letGoOfAll();
    const QString code = codes.value(0, QStringLiteral("?"));
    qint64 rounds = 0, checks = 0, balances = 0, shells = 0, errors = 0;
    auto failed = [&](const char *what, const QString &why) {
        ++errors;
        printLine({ QStringLiteral("error"), QString::fromLatin1(what), oneLine(why) });
    };
    QElapsedTimer running;
    running.start();
    for (int step = index; !inputClosed() && running.elapsed() < kChurnLimitMs; ++step) {
        ++rounds;
        const int kind = step % 3;
        if (kind == 1) {
            ++balances;
            if (!SaldoCliente(ledger, code))
                failed("balance", QStringLiteral("no balance of ") + code);
        } else if (kind == 2 && !shell.isEmpty()) {
            ++shells;
            QProcess sh;
            sh.start(shell, { ledger, QStringLiteral("select count(*) from Customers") });
            if (!sh.waitForFinished(kShellWaitMs)) {
                sh.kill();
                sh.waitForFinished();
                failed("sqlite3", QStringLiteral("still counting after 15 s"));
            } else if (sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
                failed("sqlite3", QString::fromLocal8Bit(sh.readAllStandardError()).trimmed());
            }
        } else {
            ++checks;
            const DatabaseCheck check = DatabaseCheck::run(ledger);
            if (check.result != DatabaseCheck::Result::Ready)
                failed("start-up check", check.error);
        }
        // The program ends here, as each of them does: nothing is kept open.
        Database::letGoOfAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    printLine({ QStringLiteral("churn"), QString::number(rounds), QString::number(checks),
        QString::number(balances), QString::number(shells), QString::number(errors) });
    return 0;
}

std::unique_ptr<QProcess> startSelf(const QStringList &arguments)
{
    auto p = std::make_unique<QProcess>();
    p->start(QCoreApplication::applicationFilePath(), arguments);
    return p;
}

// The churn programs: started before the desks, stopped after them.
class Churn {
public:
    Churn(const BenchArgs &a, int count)
    {
        for (int i = 0; i < count; ++i)
            m_processes.push_back(startSelf({ QStringLiteral("concurrent-calls"), a.ledger(),
                QStringLiteral("--as-churn"), QString::number(i) }));
        for (const auto &p : m_processes)
            p->waitForStarted(10000);
    }
    ~Churn() { stop(); }

    // Asks every churn program to stop and prints what they met.
    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_processes.empty())
            return;
        for (const auto &p : m_processes)
            p->closeWriteChannel();
        if (!waitForAll(m_processes, 30000))
            std::fprintf(stderr, "a churn program did not stop: killed\n");
        killLeftOvers(m_processes);
        qint64 rounds = 0, checks = 0, balances = 0, shells = 0, errors = 0;
        QStringList firstErrors;
        for (const auto &p : m_processes) {
            const QStringList lines
                = QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                const QStringList f = line.split(QLatin1Char('\t'));
                if (f.value(0) == QLatin1String("churn") && f.size() == 6) {
                    rounds += f.at(1).toLongLong();
                    checks += f.at(2).toLongLong();
                    balances += f.at(3).toLongLong();
                    shells += f.at(4).toLongLong();
                    errors += f.at(5).toLongLong();
                } else if (f.value(0) == QLatin1String("error") && firstErrors.size() < 5) {
                    firstErrors << f.mid(1).join(QStringLiteral(": "));
                }
            }
        }
        for (const QString &e : std::as_const(firstErrors))
            std::fprintf(stderr, "churn: %s\n", qPrintable(e));
        std::printf("concurrent-calls-churn: %lld programs opened and closed the ledger: %lld "
                    "start-up checks, %lld balances, %lld sqlite3 shells, %lld errors\n",
            static_cast<long long>(rounds), static_cast<long long>(checks),
            static_cast<long long>(balances), static_cast<long long>(shells),
            static_cast<long long>(errors));
    }

private:
    Processes m_processes;
    bool m_stopped = false;
};

// Prints the file's check; false unless it is whole.
bool reportIntegrity(const QString &ledger)
{
    const QString integrity = integrityOf(ledger);
    if (integrity.isEmpty())
        return true;
    std::printf("concurrent-calls-integrity: %s\n", qPrintable(integrity));
    return integrity == QLatin1String("ok");
}

// Long: the steps of the measurement in the order they run, each timed where
// it happens.
int deskProcesses(const BenchArgs &a, int desks, int calls, int churners)
{
    const QString ledger = a.ledger();
    QString error;
    const QStringList codes = ledgerCodes(ledger, kDeskProcessCodes, &error);
    if (codes.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QHash<QString, qint64> before;
    for (const QString &code : codes)
        before.insert(code, SaldoCliente(ledger, code).value_or(0));
    Database::letGoOfAll();

    const QString marker = QStringLiteral("concurrent-calls ")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    Churn churn(a, churners);

    QElapsedTimer total;
    total.start();
    Processes processes;
    for (int d = 1; d <= desks; ++d)
        processes.push_back(startSelf({ QStringLiteral("concurrent-calls"), ledger,
            QStringLiteral("--as-desk"), QString::number(d), QStringLiteral("--calls"),
            QString::number(calls), QStringLiteral("--marker"), marker }));
    // A save takes milliseconds; a desk that has not finished by then hangs.
    const int waitMs = 60000 + calls * 250;
    const bool finished = waitForAll(processes, waitMs);
    const double ms = total.nsecsElapsed() / 1e6;
    killLeftOvers(processes);
    churn.stop();

    QHash<QString, QString> acknowledged; // description -> customer
    QHash<QString, qint64> charged;
    int failures = 0;
    int busy = 0;
    bool desksRight = finished;
    if (!finished)
        std::fprintf(stderr, "a desk was still saving after %d s: stopped\n", waitMs / 1000);
    for (const auto &p : processes) {
        if (p->exitStatus() != QProcess::NormalExit || p->error() == QProcess::FailedToStart) {
            desksRight = false;
            std::fprintf(
                stderr, "a desk program ended abnormally: %s\n", qPrintable(p->errorString()));
        }
        const QStringList lines
            = QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.value(0) == QLatin1String("saved") && f.size() == 4) {
                acknowledged.insert(f.at(3), f.at(1));
                charged[f.at(1)] += f.at(2).toLongLong();
            } else if (f.value(0) == QLatin1String("refused")) {
                if (++failures == 1)
                    std::fprintf(stderr, "a save failed: %s\n", qPrintable(f.value(4)));
            } else if (f.value(0) == QLatin1String("busy")) {
                ++busy;
            }
        }
        const QString err = QString::fromLocal8Bit(p->readAllStandardError()).trimmed();
        if (!err.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(err));
    }

    QSet<QString> present;
    {
        auto db = Database::open(ledger, &error);
        if (!db) {
            std::fprintf(stderr, "cannot read the ledger back: %s\n", qPrintable(error));
        } else {
            Statement q = db->select(
                QStringLiteral("SELECT Descrizione FROM History WHERE substr(Descrizione, 1, ?) "
                               "= ?"),
                { marker.size(), marker });
            while (q.next())
                present.insert(q.value(0).toString());
        }
    }
    qint64 arrived = 0;
    int lost = 0;
    for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
        if (present.contains(it.key())) {
            ++arrived;
        } else if (++lost <= 10) {
            std::fprintf(stderr, "acknowledged but not in the ledger: \"%s\" (customer %s)\n",
                qPrintable(it.key()), qPrintable(it.value()));
        }
    }
    bool balancesRight = true;
    for (const QString &code : codes) {
        const qint64 now = SaldoCliente(ledger, code).value_or(0);
        if (now != before.value(code) - charged.value(code)) {
            balancesRight = false;
            std::fprintf(stderr, "balance of %s is %lld, expected %lld\n", qPrintable(code),
                static_cast<long long>(now),
                static_cast<long long>(before.value(code) - charged.value(code)));
        }
    }
    const bool whole = reportIntegrity(ledger);

    report("concurrent-calls", ms);
    std::printf(
        "concurrent-calls-rows: %lld of %d\n", static_cast<long long>(arrived), desks * calls);
    std::printf("concurrent-calls-busy-retries: %d\n", busy);
    if (!desksRight || failures > 0 || lost > 0 || arrived != qint64(desks) * calls
        || !balancesRight || !whole) {
        std::fprintf(stderr,
            "concurrent-calls FAILED: %d failed saves, %d acknowledged saves lost, %lld rows "
            "arrived\n",
            failures, lost, static_cast<long long>(arrived));
        return 1;
    }
    return 0;
}

} // namespace

// Long: the steps of the measurement in the order they run, each timed where
// it happens.
static int concurrentCalls(const BenchArgs &a)
{
    const int calls = a.option(QStringLiteral("--calls"), QStringLiteral("50")).toInt();
    const QString asDesk = a.option(QStringLiteral("--as-desk"));
    if (!asDesk.isEmpty())
        return runDesk(a, asDesk.toInt(), calls, a.option(QStringLiteral("--marker")));
    const QString asChurn = a.option(QStringLiteral("--as-churn"));
    if (!asChurn.isEmpty())
        return runChurn(a, asChurn.toInt());

    const int desks = a.option(QStringLiteral("--desks"), QStringLiteral("4")).toInt();
    const int processes = a.option(QStringLiteral("--processes"), QStringLiteral("0")).toInt();
    const int churners = a.option(QStringLiteral("--churn"), QStringLiteral("0")).toInt();
    const bool longRead = a.rest.contains(QStringLiteral("--long-read"));
    if (desks < 1 || calls < 1 || processes < 0 || churners < 0) {
        std::fprintf(stderr,
            "--desks and --calls must be positive, --processes and --churn "
            "not negative\n");
        return 2;
    }
    if (processes > 0)
        return deskProcesses(a, processes, calls, churners);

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

    Churn churn(a, churners);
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
    churn.stop();
    // What the file holds is read afresh, as another program would read it.
    Database::letGoOfAll();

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
        // A server that restarted meanwhile may not take the connection yet:
        // the run is then reported as failed, with the reason.
        QString error;
        auto db = Database::open(a.database, &error);
        if (!db) {
            std::fprintf(stderr, "cannot read the ledger back: %s\n", qPrintable(error));
            return 1;
        }
        Statement q = db->select(
            QStringLiteral("SELECT count(*) FROM History WHERE Descrizione = ?"), { marker });
        if (q.next())
            arrived = q.value(0).toLongLong();
        else if (!q.ok())
            std::fprintf(stderr, "cannot read the ledger back: %s\n", qPrintable(q.error()));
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
    const bool whole = churners == 0 || reportIntegrity(a.ledger());

    report("concurrent-calls", ms);
    std::printf("concurrent-calls-slowest-save: %.1f ms\n", slowest);
    std::printf(
        "concurrent-calls-rows: %lld of %d\n", static_cast<long long>(arrived), desks * calls);
    if (failures > 0 || arrived != qint64(desks) * calls || !balancesRight || !whole) {
        std::fprintf(stderr, "concurrent-calls FAILED: %d failed saves, %lld rows arrived\n",
            failures, static_cast<long long>(arrived));
        return 1;
    }
    return 0;
}

CORVAN_BENCH_OP("concurrent-calls",
    "concurrent-calls FILE.mdb [--desks N | --processes N] --calls M [--churn K] [--long-read]"
    "  (writes into FILE; --processes: N desk programs instead of N threads; --churn: K more "
    "programs open and close FILE all along: start-up check, balance, sqlite3 shell)",
    concurrentCalls);
