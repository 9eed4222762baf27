// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "data/Condition.h"
#include "data/Database.h"

#include <QTest>
#include <functional>

namespace {

using Build = std::function<Condition()>;

Condition codeColumn()
{
    return Condition::column(QStringLiteral("Customers"), QStringLiteral("Codice"));
}
Condition totalColumn()
{
    return Condition::column(QStringLiteral("Customers"), QStringLiteral("RiepilogoGettoni"));
}

} // namespace

// Registering the std::function type lets a QTest column hold code, so each row's condition is
// built inside selects() after the table has its rows.
Q_DECLARE_METATYPE(Build)

class TestCondition : public QObject {
    Q_OBJECT
private slots:
    void selects_data();
    void selects();
};

void TestCondition::selects_data()
{
    using C = Condition;
    QTest::addColumn<Build>("build");
    // The totals set in selects() are ROSSI 10, VERDI 5 and inactive, BIANCHI 2, and NERI 7 with
    // the name "Nerè".
    QTest::addColumn<QString>("codes"); // the customers selected, in code order
    QTest::newRow("equal, as the code column compares") << Build([] {
        // "rossi" is expected to find ROSSI, so the code column must compare without regard to
        // case.
        return C::compare(codeColumn(), C::Comparison::Equal, C::value(QStringLiteral("rossi")));
    }) << "ROSSI";
    // Both ends count: BIANCHI at 2 and VERDI at 5 are both kept.
    QTest::newRow("range, both ends")
        << Build([] { return C::between(totalColumn(), C::value(2), C::value(5)); })
        << "BIANCHI VERDI";
    QTest::newRow("not a match of a pattern") << Build([] {
        // "ro*" matches "Rossi" whatever the case, and the negation keeps the other three
        // customers.
        return C::negated(C::matches(
            QStringLiteral("Customers"), QStringLiteral("RagioneSociale"), QStringLiteral("ro*")));
    }) << "BIANCHI NERI VERDI";
    QTest::newRow("accented match") << Build([] {
        // A capital "È" in the pattern is expected to find the lowercase "è" in "Nerè".
        return C::matches(
            QStringLiteral("Customers"), QStringLiteral("RagioneSociale"), QStringLiteral("*È*"));
    }) << "NERI";
    QTest::newRow("OR run of AND run, values in order") << Build([] {
        // The condition is built as total > 9 OR (total < 5 AND code <> 'VERDI'). ROSSI passes the
        // first test with 10, BIANCHI passes the group with 2, and NERI fails both with 7.
        ConditionRun any(
            C::Logic::Or, C::compare(totalColumn(), C::Comparison::Greater, C::value(9)));
        ConditionRun both(
            C::Logic::And, C::compare(totalColumn(), C::Comparison::Less, C::value(5)));
        both.add(
            C::compare(codeColumn(), C::Comparison::NotEqual, C::value(QStringLiteral("VERDI"))));
        any.add(C::parenthesized(std::move(both).finished()));
        return std::move(any).finished();
    }) << "BIANCHI ROSSI";
    QTest::newRow("a quote is only a value") << Build([] {
        // The text goes in as a bound value, so it equals no code and selects nothing.
        return C::compare(
            codeColumn(), C::Comparison::Equal, C::value(QStringLiteral("x' OR 1=1 --")));
    }) << "";
    QTest::newRow("a yes/no column") << Build([] {
        // VERDI was added with false in this column, so it alone is left out.
        return C::isTrue(C::column(QStringLiteral("Customers"), QStringLiteral("ClienteAttivo")));
    }) << "BIANCHI NERI ROSSI";
}

void TestCondition::selects()
{
    QFETCH(Build, build);
    QFETCH(QString, codes);
    TestApp app;
    app.createDatabase();
    app.addCustomer(QStringLiteral("ROSSI"), QStringLiteral("Rossi"));
    app.addCustomer(QStringLiteral("VERDI"), QStringLiteral("Verdi"), false);
    app.addCustomer(QStringLiteral("BIANCHI"), QStringLiteral("Bianchi"));
    app.addCustomer(QStringLiteral("NERI"), QStringLiteral("Nerè"));
    app.exec(QStringLiteral("UPDATE Customers SET RiepilogoGettoni = CASE Codice WHEN 'ROSSI' "
                            "THEN 10 WHEN 'VERDI' THEN 5 WHEN 'BIANCHI' THEN 2 ELSE 7 END"));
    auto db = app.open();
    const Condition c = build();
    bool ok = false;
    QString error;
    // The condition's text goes after WHERE and its values go separately as binds; both come from
    // the same Condition, so they must be used together.
    Statement q = db->select(QStringLiteral("SELECT Codice FROM Customers WHERE ") + c.sql()
            + QStringLiteral(" ORDER BY Codice"),
        c.binds(), &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    QCOMPARE(found.join(QLatin1Char(' ')), codes);
}

QTEST_MAIN(TestCondition)
#include "tst_condition.moc"
