// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "data/CustomerTotals.h"
#include "data/Database.h"

#include <QTest>

namespace {

// Every customer's RiepilogoGettoni as "CODE=value" in code order; "CODE=-"
// for no value.
QString column(Database &db)
{
    Statement q = db.select(
        QStringLiteral("SELECT Codice, RiepilogoGettoni FROM Customers ORDER BY Codice"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('=')
                + (q.isNull(1) ? QStringLiteral("-") : q.value(1).toString());
    return out.join(QLatin1Char(' '));
}

// ROSSI has movements in and out of 2024, one typed in lower case; VERDI only
// in 2024; BIANCHI none. Every total starts at 99.
void smallLedger(TestApp &app)
{
    app.createDatabase();
    app.addCustomer(QStringLiteral("ROSSI"), QStringLiteral("Rossi"));
    app.addCustomer(QStringLiteral("VERDI"), QStringLiteral("Verdi"));
    app.addCustomer(QStringLiteral("BIANCHI"), QStringLiteral("Bianchi"));
    app.addMovement(QStringLiteral("ROSSI"), QStringLiteral("2023-12-31"), 100, 1000);
    app.addMovement(QStringLiteral("ROSSI"), QStringLiteral("2024-01-01"), 10, 1);
    app.addMovement(QStringLiteral("rossi"), QStringLiteral("2024-06-15"), 20, 2);
    app.addMovement(QStringLiteral("ROSSI"), QStringLiteral("2024-12-31"), 30, 3);
    app.addMovement(QStringLiteral("VERDI"), QStringLiteral("2024-02-29"), 5, 6);
    // Starting every total at 99 makes any customer the write misses stand out against the
    // expected values.
    app.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = 99"));
}

// `customers` customers C1.., each with two movements of 2024 (+3 -1).
void widerLedger(TestApp &app, int customers)
{
    app.createDatabase();
    // The recursive WITH counts i from 1 up to the bound limit and inserts one customer per i,
    // coded "C" followed by i, with a total of 99.
    app.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < ?) INSERT INTO Customers (RagioneSociale, Codice, "
                            "ClienteAttivo, RiepilogoGettoni) SELECT 'Cliente ' || i, 'C' || i, "
                            "1, 99 FROM n"),
        { customers });
    // Each customer gets two movements of +3 and -1, so a full balance is 2 × (3 - 1) = 4 and the
    // usage of 2024 is 2.
    app.exec(QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                            "TokenMinus) SELECT Codice, 'movimento', '2024-05-05', 3, 1 FROM "
                            "Customers UNION ALL SELECT Codice, 'movimento', '2024-05-06', 3, 1 "
                            "FROM Customers"));
}

} // namespace

class TestCustomerTotals : public QObject {
    Q_OBJECT
private slots:
    void totals_data();
    void totals();
    void noCustomers();
    void totalBeyondTheColumnChangesNothing_data();
    void totalBeyondTheColumnChangesNothing();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
};

void TestCustomerTotals::totals_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");
    // The QTest columns carry the enum as an int, and totals() casts it back.
    const int balance = int(CustomerTotals::What::Balance);
    const int purchases = int(CustomerTotals::What::Purchases);
    const int usage = int(CustomerTotals::What::Usage);
    QTest::newRow("balance, all time")
        << balance << QString() << QString() << "BIANCHI=0 ROSSI=-846 VERDI=-1";
    QTest::newRow("purchases of 2024") << purchases << "2024-01-01"
                                       << "2024-12-31"
                                       << "BIANCHI=0 ROSSI=60 VERDI=5";
    QTest::newRow("usage of 2024") << usage << "2024-01-01"
                                   << "2024-12-31"
                                   << "BIANCHI=0 ROSSI=6 VERDI=6";
    QTest::newRow("one day, both ends") << purchases << "2024-06-15"
                                        << "2024-06-15"
                                        << "BIANCHI=0 ROSSI=20 VERDI=0";
    QTest::newRow("balance of 2024") << balance << "2024-01-01"
                                     << "2024-12-31"
                                     << "BIANCHI=0 ROSSI=54 VERDI=-1";
    QTest::newRow("from after to") << purchases << "2024-12-31"
                                   << "2024-01-01"
                                   << "BIANCHI=0 ROSSI=0 VERDI=0";
}

void TestCustomerTotals::totals()
{
    QFETCH(int, what);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    TestApp app;
    smallLedger(app);
    auto db = app.open();
    std::optional<CustomerTotals::Period> period;
    // An empty start means no period at all, so the totals cover every movement.
    if (!from.isEmpty())
        period = CustomerTotals::Period { QDate::fromString(from, Qt::ISODate),
            QDate::fromString(to, Qt::ISODate) };
    QString error;
    QCOMPARE(CustomerTotals::write(*db, CustomerTotals::What(what), period, &error),
        CustomerTotals::Outcome::Written);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(column(*db), expected);
}

void TestCustomerTotals::noCustomers()
{
    TestApp app;
    app.createDatabase();
    auto db = app.open();
    // With no customer rows the write reports NoCustomers instead of Written.
    QCOMPARE(CustomerTotals::write(*db, CustomerTotals::What::Balance),
        CustomerTotals::Outcome::NoCustomers);
}

// Two movements of 2,000,000,000 make a total the column cannot hold: the
// engine refuses it and every old value stays.
void TestCustomerTotals::totalBeyondTheColumnChangesNothing_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<bool>("withPeriod");
    QTest::newRow("balance") << int(CustomerTotals::What::Balance) << false;
    QTest::newRow("purchases of a period") << int(CustomerTotals::What::Purchases) << true;
}

void TestCustomerTotals::totalBeyondTheColumnChangesNothing()
{
    QFETCH(int, what);
    QFETCH(bool, withPeriod);
    TestApp app;
    smallLedger(app);
    app.addMovement(QStringLiteral("VERDI"), QStringLiteral("2024-03-01"), 2000000000, 0);
    app.addMovement(QStringLiteral("VERDI"), QStringLiteral("2024-03-02"), 2000000000, 0);
    auto db = app.open();
    std::optional<CustomerTotals::Period> period;
    if (withPeriod)
        period = CustomerTotals::Period { QDate(2024, 1, 1), QDate(2024, 12, 31) };
    QString error;
    QCOMPARE(CustomerTotals::write(*db, CustomerTotals::What(what), period, &error),
        CustomerTotals::Outcome::Failed);
    QVERIFY(!error.isEmpty());
    // Twice 2,000,000,000 is 4,000,000,000. The write must report Failed with an error text and
    // leave all three totals at 99, VERDI's included.
    QCOMPARE(column(*db), QStringLiteral("BIANCHI=99 ROSSI=99 VERDI=99"));
}

// A stop asked while the movements are read, or at the last step before the
// commit, leaves every old value; the steps never go past their total.
void TestCustomerTotals::cancelChangesNothing_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<bool>("withPeriod");
    QTest::addColumn<int>("cancelAt"); // the step that answers "stop", from 1
    QTest::addColumn<int>("steps"); // how many steps are asked in all
    // 600 customers: two steps while the engine sums them, then the last one.
    QTest::newRow("balance, while reading")
        << int(CustomerTotals::What::Balance) << false << 1 << 1;
    QTest::newRow("balance, at the last step")
        << int(CustomerTotals::What::Balance) << false << 3 << 3;
    // 1,200 movements of the period: no step while reading, then the last one.
    QTest::newRow("usage, at the last step") << int(CustomerTotals::What::Usage) << true << 1 << 1;
}

void TestCustomerTotals::cancelChangesNothing()
{
    QFETCH(int, what);
    QFETCH(bool, withPeriod);
    QFETCH(int, cancelAt);
    QFETCH(int, steps);
    TestApp app;
    widerLedger(app, 600);
    auto db = app.open();
    std::optional<CustomerTotals::Period> period;
    if (withPeriod)
        period = CustomerTotals::Period { QDate(2024, 1, 1), QDate(2024, 12, 31) };
    int asked = 0;
    const auto progress = [&](qint64 done, qint64 total) {
        ++asked;
        // QVERIFY2 returns with no value when it fails, which a bool-returning lambda cannot do,
        // so the check sits in an inner lambda that returns void.
        [&] { QVERIFY2(done >= 0 && done <= total, qPrintable(QString::number(done))); }();
        return asked < cancelAt;
    };
    QCOMPARE(CustomerTotals::write(*db, CustomerTotals::What(what), period, nullptr, progress),
        CustomerTotals::Outcome::Cancelled);
    QCOMPARE(asked, steps);
    Statement q = db->select(QStringLiteral(
        "SELECT count(*), min(RiepilogoGettoni), max(RiepilogoGettoni) FROM Customers"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 600);
    QCOMPARE(q.value(1).toInt(), 99);
    // The count, minimum and maximum together show that all 600 totals are still 99.
    QCOMPARE(q.value(2).toInt(), 99);

    // Without a stop the same write goes through.
    QCOMPARE(CustomerTotals::write(*db, CustomerTotals::What(what), period, nullptr,
                 [](qint64, qint64) { return true; }),
        CustomerTotals::Outcome::Written);
    // Each customer's entry ends in "=4" for a balance or "=2" for usage, so 600 matches mean
    // every total was written.
    QCOMPARE(column(*db).count(what == int(CustomerTotals::What::Usage) ? QStringLiteral("=2")
                                                                        : QStringLiteral("=4")),
        600);
}

QTEST_MAIN(TestCustomerTotals)
#include "tst_customertotals.moc"
