// SPDX-License-Identifier: GPL-3.0-or-later
// One ledger file, several programs: desks saving calls, each in a program
// of its own, while other programs open and close the same file all along
// (the program's start-up check, a balance, the sqlite3 shell), as happens
// when several desks and a few tools share a ledger. Every save a desk was
// told had succeeded must be in the file afterwards, no save may be refused
// (a desk tries a save the file was busy for again, as its operator is asked
// to), the balances must add up and the file must be whole.
//
// The desk and the other programs are corvan-bench's concurrent-calls
// started with --as-desk and --as-churn (see bench/op_concurrent.cpp for
// the lines they print).
#include "TestFixture.h"
#include "data/Database.h"
#include "data/SaldoCliente.h"

#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

constexpr int kCustomers = 8;
constexpr int kOpening = 5000; // tokens each customer bought
constexpr int kSaves = 300; // by each desk
// Bounds, never expectations: a desk saves in a few seconds; these only
// keep a broken program from holding up the suite.
constexpr int kDeskWaitMs = 150000;
constexpr int kChurnStopMs = 30000;

std::unique_ptr<QProcess> startBench(const QStringList &arguments)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(CORVAN_BENCH), arguments);
    return p;
}

QStringList outputLines(QProcess &p)
{
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Save {
    QString customer;
    int tokens = 0;
};

} // namespace

class TestMultiProcess : public QObject {
    Q_OBJECT
private slots:
    void acknowledgedSavesSurviveOtherProgramsOpeningTheLedger_data();
    void acknowledgedSavesSurviveOtherProgramsOpeningTheLedger();
};

void TestMultiProcess::acknowledgedSavesSurviveOtherProgramsOpeningTheLedger_data()
{
    QTest::addColumn<int>("desks");
    QTest::addColumn<int>("churners");
    QTest::newRow("one desk, three programs opening and closing the ledger") << 1 << 3;
    QTest::newRow("two desks side by side") << 2 << 0;
}

void TestMultiProcess::acknowledgedSavesSurviveOtherProgramsOpeningTheLedger()
{
    QFETCH(int, desks);
    QFETCH(int, churners);
    TestApp app;
    const QString ledger = app.createDatabase(QStringLiteral("ledger.mdb"));
    {
        auto rows = app.rows();
        for (int i = 1; i <= kCustomers; ++i) {
            const QString code = QStringLiteral("CLI%1").arg(i, 2, 10, QLatin1Char('0'));
            app.addCustomer(code, QStringLiteral("Cliente %1").arg(i));
            app.addMovement(code, QStringLiteral("2024-01-02"), kOpening, 0);
        }
    }
    // This test program is only the one who looks afterwards.
    Database::letGoOfAll();
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        qWarning("no sqlite3 shell on PATH: the other programs are the program's own only");

    const QString marker
        = QStringLiteral("multiprocess %1").arg(QCoreApplication::applicationPid());
    Processes churn;
    for (int i = 0; i < churners; ++i)
        churn.push_back(startBench({ QStringLiteral("concurrent-calls"), ledger,
            QStringLiteral("--as-churn"), QString::number(i) }));
    for (const auto &p : churn)
        QVERIFY2(p->waitForStarted(10000), qPrintable(p->errorString()));

    Processes deskPrograms;
    for (int d = 1; d <= desks; ++d)
        deskPrograms.push_back(startBench({ QStringLiteral("concurrent-calls"), ledger,
            QStringLiteral("--as-desk"), QString::number(d), QStringLiteral("--calls"),
            QString::number(kSaves), QStringLiteral("--marker"), marker }));
    const bool desksFinished = waitForAll(deskPrograms, kDeskWaitMs);
    killLeftOvers(deskPrograms);
    for (const auto &p : churn)
        p->closeWriteChannel();
    const bool churnStopped = waitForAll(churn, kChurnStopMs);
    killLeftOvers(churn);

    // What the desks were told, save by save.
    QHash<QString, Save> acknowledged;
    QStringList refused;
    QString deskErrors;
    int busyRetries = 0;
    bool crashed = false;
    for (const auto &p : deskPrograms) {
        crashed = crashed || p->exitStatus() != QProcess::NormalExit;
        for (const QString &line : outputLines(*p)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.value(0) == QLatin1String("saved") && f.size() == 4)
                acknowledged.insert(f.at(3), { f.at(1), f.at(2).toInt() });
            else if (f.value(0) == QLatin1String("refused"))
                refused << f.value(3) + QStringLiteral(": ") + f.value(4);
            else if (f.value(0) == QLatin1String("busy"))
                ++busyRetries;
        }
        deskErrors += QString::fromLocal8Bit(p->readAllStandardError());
    }
    // What the other programs met (told, not judged: the sqlite3 shell
    // waits for no lock, so it may find the file busy now and then).
    qint64 rounds = 0, checks = 0, balances = 0, shells = 0;
    QStringList churnErrors;
    for (const auto &p : churn) {
        for (const QString &line : outputLines(*p)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.value(0) == QLatin1String("churn") && f.size() == 6) {
                rounds += f.at(1).toLongLong();
                checks += f.at(2).toLongLong();
                balances += f.at(3).toLongLong();
                shells += f.at(4).toLongLong();
            } else if (f.value(0) == QLatin1String("error")) {
                churnErrors << f.mid(1).join(QStringLiteral(": "));
            }
        }
    }
    if (churners > 0)
        qInfo("the other programs opened and closed the ledger %lld times (%lld start-up checks, "
              "%lld "
              "balances, %lld sqlite3 shells); %lld errors%s%s",
            static_cast<long long>(rounds), static_cast<long long>(checks),
            static_cast<long long>(balances), static_cast<long long>(shells),
            static_cast<long long>(churnErrors.size()), churnErrors.isEmpty() ? "" : ", first: ",
            qPrintable(churnErrors.mid(0, 3).join(QStringLiteral(" | "))));

    // What the file holds.
    QSet<QString> present;
    QString integrity;
    {
        QString error;
        auto db = Database::open(ledger, &error);
        QVERIFY2(db, qPrintable(QStringLiteral("the ledger no longer opens: ") + error));
        Statement q = db->select(
            QStringLiteral("SELECT Descrizione FROM History WHERE substr(Descrizione, 1, ?) = ?"),
            { marker.size(), marker });
        while (q.next())
            present.insert(q.value(0).toString());
        Statement check = db->select(QStringLiteral("PRAGMA integrity_check"));
        QStringList lines;
        while (check.next() && lines.size() < 5)
            lines << check.value(0).toString();
        integrity = lines.join(QStringLiteral("; "));
    }
    QStringList lost;
    QHash<QString, qint64> charged;
    for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
        charged[it->customer] += it->tokens;
        if (!present.contains(it.key()))
            lost << QStringLiteral("\"%1\" (customer %2, %3 tokens)")
                        .arg(it.key(), it->customer)
                        .arg(it->tokens);
    }
    lost.sort();
    QStringList wrongBalances;
    for (int i = 1; i <= kCustomers; ++i) {
        const QString code = QStringLiteral("CLI%1").arg(i, 2, 10, QLatin1Char('0'));
        const qint32 balance = SaldoCliente(ledger, code).value_or(-1);
        if (balance != kOpening - charged.value(code))
            wrongBalances << QStringLiteral("%1 has %2, expected %3")
                                 .arg(code)
                                 .arg(balance)
                                 .arg(kOpening - charged.value(code));
    }

    QStringList problems;
    if (!desksFinished)
        problems << QStringLiteral("a desk was still saving after %1 s").arg(kDeskWaitMs / 1000);
    if (crashed)
        problems << QStringLiteral("a desk program crashed or was stopped");
    if (!lost.isEmpty())
        problems << QStringLiteral("%1 of %2 acknowledged saves are not in the ledger, first: %3")
                        .arg(lost.size())
                        .arg(acknowledged.size())
                        .arg(lost.mid(0, 5).join(QStringLiteral(", ")));
    if (integrity != QLatin1String("ok"))
        problems << QStringLiteral("the file is damaged: ") + integrity;
    if (!refused.isEmpty())
        problems << QStringLiteral("%1 of %2 saves were refused, first: %3")
                        .arg(refused.size())
                        .arg(desks * kSaves)
                        .arg(refused.mid(0, 3).join(QStringLiteral(" | ")));
    if (acknowledged.size() + refused.size() != desks * kSaves)
        problems << QStringLiteral("the desks answered %1 of %2 saves")
                        .arg(acknowledged.size() + refused.size())
                        .arg(desks * kSaves);
    if (present.size() != acknowledged.size())
        problems << QStringLiteral("%1 rows of this run in the ledger for %2 acknowledged saves")
                        .arg(present.size())
                        .arg(acknowledged.size());
    if (!wrongBalances.isEmpty())
        problems << QStringLiteral("balances: ") + wrongBalances.join(QStringLiteral(", "));
    if (!churnStopped)
        problems << QStringLiteral("a program opening the ledger did not stop when asked");
    if (busyRetries > 0)
        qInfo("%d saves found the file busy and were tried again", busyRetries);
    if (!deskErrors.isEmpty())
        qInfo("the desks wrote: %s", qPrintable(deskErrors.left(2000)));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestMultiProcess)
#include "tst_multiprocess.moc"
