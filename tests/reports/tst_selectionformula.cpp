// SPDX-License-Identifier: GPL-3.0-or-later
// The selection formula language: which rows each formula selects on a real
// database (how it is written in SQL is the compiler's own affair), and the
// formulas it must refuse.
#include "TestFixture.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "reports/SelectionFormula.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tables of the lists, as the reports resolve them.
FormulaFieldResolver resolverFor(Database &db)
{
    // The resolver captures the database by reference, so it must only be used while that database
    // is open, as each test here does inside compile.
    return [&db](const QString &table, const QString &field, FormulaField *out) {
        for (const QString &t : Schema::tableNames(db)) {
            // Table and field names are matched ignoring case; the output gets the schema's own
            // spelling, which is why "{history.DATA}" resolves.
            if (t.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            for (const FieldInfo &f : Schema::fields(db, t)) {
                if (f.name.compare(field, Qt::CaseInsensitive) == 0) {
                    *out = { t, f.name, f.type };
                    return true;
                }
            }
        }
        // An unknown table or field returns false, and the refusal rows count on this.
        return false;
    };
}

// What becomes of a formula: refused by the parser, or run by the database
// engine, which selects rows or refuses the condition with its own error.
enum Outcome { Refused, Selects, SelectsOrEngineError, EngineError };

// `count` copies of `text`.
QString times(const QString &text, int count) { return text.repeated(count); }

} // namespace

class TestSelectionFormula : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void selectsRows_data();
    void selectsRows();
    void refuses_data();
    void refuses();
    void hostileFormulas_data();
    void hostileFormulas();
    void nothingOfTheTextReachesSql();
    void describesForReaders();

private:
    // Created once in initTestCase and shared by every test function and data row, so they all
    // read the same customers and movements.
    std::unique_ptr<TestApp> m_app;
};

void TestSelectionFormula::initTestCase()
{
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    m_app->addCustomer(QStringLiteral("C01"), QStringLiteral("Uno"), true);
    m_app->addCustomer(QStringLiteral("C02"), QStringLiteral("Due"), false);
    m_app->addCustomer(QStringLiteral("D'A"), QStringLiteral("Apostrofo"), true);
    m_app->addCustomer(QStringLiteral("C04"), QStringLiteral("Quattro"), false);
    // Sets the counts by code, and D'A falls to ELSE: C01 gets 3, C02 4, C04 -5 and D'A -1.
    m_app->exec(
        QStringLiteral("UPDATE Customers SET RiepilogoGettoni = CASE Codice WHEN 'C01' THEN 3 "
                       "WHEN 'C02' THEN 4 WHEN 'C04' THEN -5 ELSE -1 END"));
    // C01's movements sit on both sides of April (31 March, 1 and 30 April, 1 May), so a range's
    // ends show whether they are included.
    m_app->addMovement(QStringLiteral("C01"), QStringLiteral("1997-03-31"), 10, 0);
    m_app->addMovement(QStringLiteral("C01"), QStringLiteral("1997-04-01"), 0, 1);
    m_app->addMovement(QStringLiteral("C01"), QStringLiteral("1997-04-30"), 0, 2);
    m_app->addMovement(QStringLiteral("C02"), QStringLiteral("1997-04-15"), 0, 3);
    m_app->addMovement(QStringLiteral("C01"), QStringLiteral("1997-05-01"), 0, 4);
    m_app->addMovement(QStringLiteral("D'A"), QStringLiteral("1997-04-10"), 5, 0);
}

void TestSelectionFormula::selectsRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("formula");
    // The expected rows are in the ORDER BY 1 order of the query; History rows are spelt
    // "RifCliente/Data".
    QTest::addColumn<QStringList>("rows"); // Codice, or RifCliente/Data

    // Customers: C01 active with 3 tokens, C02 inactive with 4, D'A active
    // with -1, C04 inactive with -5. Each way of grouping the operators wrongly
    // selects other customers than the right one.
    const QStringList everyone = { u"C01"_s, u"C02"_s, u"C04"_s, u"D'A"_s };
    // An empty or blank formula compiles to an empty condition, and selectsRows then adds no WHERE
    // at all.
    QTest::newRow("every customer") << "Customers"
                                    << "" << everyone;
    QTest::newRow("blank") << "Customers"
                           << "   " << everyone;
    QTest::newRow("true alone") << "Customers"
                                << "true" << everyone;
    QTest::newRow("active") << "Customers" << u"{Customers.ClienteAttivo}=true "_s
                            << QStringList { u"C01"_s, u"D'A"_s };
    QTest::newRow("inactive") << "Customers" << u"{Customers.ClienteAttivo}=false "_s
                              << QStringList { u"C02"_s, u"C04"_s };
    // The value 3 is included: C01 (3), C04 (-5) and D'A (-1) are selected, and only C02 (4) is
    // left out.
    QTest::newRow("limit includes equal") << "Customers" << u"{Customers.RiepilogoGettoni}<= 3"_s
                                          << QStringList { u"C01"_s, u"C04"_s, u"D'A"_s };
    QTest::newRow("decimal number") << "Customers" << u"{Customers.RiepilogoGettoni}< 3.5"_s
                                    << QStringList { u"C01"_s, u"C04"_s, u"D'A"_s };
    // No customer has 3.5, so adding the equal case changes nothing.
    QTest::newRow("decimal number, equal") << "Customers" << u"{Customers.RiepilogoGettoni}<= 3.5"_s
                                           << QStringList { u"C01"_s, u"C04"_s, u"D'A"_s };
    // Two blanks before AND must be read like one.
    QTest::newRow("active and limit, two blanks")
        << "Customers"
        << "{Customers.ClienteAttivo}=true  AND {Customers.RiepilogoGettoni}<= 3"
        << QStringList { u"C01"_s, u"D'A"_s };
    // Both inactive customers pass: C02 has 4 and C04 has -5, both at most 4.
    QTest::newRow("inactive and limit")
        << "Customers"
        << "{Customers.ClienteAttivo}=false  AND {Customers.RiepilogoGettoni}<= 4"
        << QStringList { u"C02"_s, u"C04"_s };
    // a OR (b AND c); (a OR b) AND c would leave C04 out.
    QTest::newRow("AND binds before OR")
        << "Customers"
        << "{Customers.RiepilogoGettoni} < 0 OR {Customers.RiepilogoGettoni} > 3 AND "
           "{Customers.ClienteAttivo} = true"
        << QStringList { u"C04"_s, u"D'A"_s };
    // (a AND b) OR c; a AND (b OR c) would select nobody.
    QTest::newRow("AND binds before OR, OR last")
        << "Customers"
        << "{Customers.ClienteAttivo} = true AND {Customers.RiepilogoGettoni} > 3 OR "
           "{Customers.RiepilogoGettoni} < -2"
        << QStringList { u"C04"_s };
    // (NOT a) AND b; NOT (a AND b) would take C04 in.
    QTest::newRow("NOT binds before AND")
        << "Customers"
        << "not {Customers.ClienteAttivo} and {Customers.RiepilogoGettoni} >= -2"
        << QStringList { u"C02"_s };
    // (NOT a) OR b; NOT (a OR b) would leave C01 out.
    QTest::newRow("NOT binds before OR")
        << "Customers"
        << "NOT {Customers.ClienteAttivo} OR {Customers.RiepilogoGettoni} = 3"
        << QStringList { u"C01"_s, u"C02"_s, u"C04"_s };
    // The inner condition selects C01 (active, 3) and D'A (active, -1); negating it leaves C02 and
    // C04.
    QTest::newRow("NOT of parentheses")
        << "Customers"
        << "not ({Customers.ClienteAttivo} and {Customers.RiepilogoGettoni} >= -2)"
        << QStringList { u"C02"_s, u"C04"_s };
    // The bracketed OR picks C02, C04 and D'A; "<> false" then keeps only the active one, D'A.
    QTest::newRow("parentheses")
        << "Customers"
        << "({Customers.RiepilogoGettoni} < 0 OR {Customers.RiepilogoGettoni} > 3) AND "
           "{Customers.ClienteAttivo} <> false"
        << QStringList { u"D'A"_s };
    // Table, field, function and keyword spellings all ignore case; a range from one day to the
    // same day selects that day alone.
    QTest::newRow("names ignore case")
        << "History" << u"{history.DATA} IN Date(1997,4,1) To DATE(1997,4,1)"_s
        << QStringList { u"C01/1997-04-01"_s };
    QTest::newRow("period and customer")
        << "History"
        << "{History.data} in date(1997,4,1) to date(1997,4,30) AND {History.RifCliente}='C01'"
        << QStringList { u"C01/1997-04-01"_s, u"C01/1997-04-30"_s };
    // Inside double quotes an apostrophe needs no doubling.
    QTest::newRow("double-quoted text")
        << "History" << u"{History.RifCliente}=\"D'A\""_s << QStringList { u"D'A/1997-04-10"_s };
    // Both ends of the range are included, while 31 March and 1 May fall outside it.
    QTest::newRow("April, both ends included")
        << "History"
        << "{History.data} in date(1997,4,1) to date(1997,4,30)"
        << QStringList { u"C01/1997-04-01"_s, u"C01/1997-04-30"_s, u"C02/1997-04-15"_s,
               u"D'A/1997-04-10"_s };
    // The expected rows show that 'c01' matches the code C01, so the text comparison ignores case.
    QTest::newRow("one customer, code in other case")
        << "History"
        << "{History.data} in date(1997,4,1) to date(1997,4,30) AND {History.RifCliente}='c01'"
        << QStringList { u"C01/1997-04-01"_s, u"C01/1997-04-30"_s };
    QTest::newRow("one day") << "History"
                             << "{History.Data} in date(1997,4,10) to date(1997,4,10)"
                             << QStringList { u"D'A/1997-04-10"_s };
    // Two apostrophes inside single quotes stand for one, so 'D''A' means D'A.
    QTest::newRow("apostrophe code")
        << "History" << u"{History.RifCliente}='D''A'"_s << QStringList { u"D'A/1997-04-10"_s };
    // The empty text is a text like any other, never a missing value.
    QTest::newRow("differs from the empty text") << "Customers"
                                                 << "{Customers.Codice} <> ''" << everyone;
    QTest::newRow("after the empty text") << "Customers"
                                          << "{Customers.Codice} > \"\"" << everyone;
    // The range from '' to 'C02' is inclusive: C01 and C02 fall in, while C04 and D'A sort after
    // 'C02'.
    QTest::newRow("from the empty text") << "Customers" << u"{Customers.Codice} in '' to 'C02'"_s
                                         << QStringList { u"C01"_s, u"C02"_s };
    QTest::newRow("equal to the empty text") << "Customers"
                                             << "{Customers.Codice} = ''" << QStringList {};
}

void TestSelectionFormula::selectsRows()
{
    QFETCH(QString, table);
    QFETCH(QString, formula);
    QFETCH(QStringList, rows);
    auto db = m_app->open();
    CompiledFormula out;
    QString error;
    // The error text from compile is shown if it refuses a formula that should select rows.
    QVERIFY2(SelectionFormula::compile(formula, resolverFor(*db), &out, &error), qPrintable(error));
    const QString select = table == QLatin1String("Customers")
        ? QStringLiteral("SELECT Codice FROM Customers")
        : QStringLiteral("SELECT RifCliente || '/' || Data FROM History");
    bool ok = false;
    // The condition's SQL follows WHERE only when it is not empty; its values go to the engine
    // separately, as binds.
    Statement q = db->select(select
            + (out.condition.sql().isEmpty() ? QString()
                                             : QStringLiteral(" WHERE ") + out.condition.sql())
            + QStringLiteral(" ORDER BY 1"),
        out.condition.binds(), &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QStringList got;
    while (q.next())
        got << q.value(0).toString();
    // An exact comparison of ordered lists, so extra, missing or reordered rows all fail.
    QCOMPARE(got, rows);
}

void TestSelectionFormula::refuses_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("count not a number") << "{Customers.RiepilogoGettoni}<= abc";
    QTest::newRow("count with letters") << "{Customers.RiepilogoGettoni}<= 3x";
    QTest::newRow("two numbers") << "{Customers.RiepilogoGettoni}<= 3 4";
    QTest::newRow("nothing after the operator") << "{Customers.RiepilogoGettoni}<= ";
    QTest::newRow("unknown field") << "{Customers.Saldo}<= 3";
    QTest::newRow("unknown table") << "{Clienti.Codice}='A'";
    QTest::newRow("field without table") << "{Codice}='A'";
    QTest::newRow("unclosed brace") << "{Customers.Codice='A'";
    QTest::newRow("unclosed text") << "{History.RifCliente}='C01";
    // The field types are enforced: text cannot stand against a number, and the number 1 is not a
    // boolean.
    QTest::newRow("text against number") << "{Customers.RiepilogoGettoni}<= '3'";
    QTest::newRow("number against boolean") << "{Customers.ClienteAttivo}=1";
    // Dates are checked for existence (there is no 30 February) and must have three parts.
    QTest::newRow("no such date") << "{History.Data} in date(1997,2,30) to date(1997,3,1)";
    QTest::newRow("date with two parts") << "{History.Data} in date(1997,2) to date(1997,3,1)";
    QTest::newRow("in without to") << "{History.Data} in date(1997,2,1)";
    QTest::newRow("a number is no condition") << "3";
    QTest::newRow("AND of a number") << "{Customers.ClienteAttivo}=true AND 3";
    QTest::newRow("missing parenthesis") << "({Customers.ClienteAttivo}=true";
    // A trailing semicolon is refused on its own, so no statement can follow a condition.
    QTest::newRow("stray character") << "{Customers.ClienteAttivo}=true;";
    QTest::newRow("statement after it") << "{Customers.ClienteAttivo}=true; DELETE FROM Customers";
}

void TestSelectionFormula::refuses()
{
    QFETCH(QString, formula);
    auto db = m_app->open();
    CompiledFormula out;
    QString error;
    QVERIFY(!SelectionFormula::compile(formula, resolverFor(*db), &out, &error));
    // Every refusal must come with a reason.
    QVERIFY(!error.isEmpty());
}

void TestSelectionFormula::hostileFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("outcome");
    // Only a substring of the reason is checked, so a row can require either just the message or
    // the message with its position.
    QTest::addColumn<QString>("error"); // part of the parser's reason, when it refuses
    QTest::addColumn<int>("rows"); // customers selected, when the engine runs it

    // Customers: C01 active with 3 tokens, C02 inactive with 4, D'A active
    // with -1, C04 inactive with -5.
    const QString limit = QStringLiteral("{Customers.RiepilogoGettoni} <= ");
    const QString active = QStringLiteral("{Customers.ClienteAttivo}");
    const QString tooDeep = QStringLiteral("nested more than 200 levels deep");
    QTest::newRow("parentheses 100,000 deep")
        << limit + times(u"("_s, 100000) + u"3"_s + times(u")"_s, 100000) << int(Refused) << tooDeep
        << 0;
    // 200 levels are still accepted: "<= 3" selects C01, C04 and D'A.
    QTest::newRow("parentheses 200 deep")
        << limit + times(u"("_s, 200) + u"3"_s + times(u")"_s, 200) << int(Selects) << "" << 3;
    // With the 32-character prefix, the 201st '(' sits at index 232, which is position 233 when
    // counting from 1.
    QTest::newRow("parentheses 201 deep")
        << limit + times(u"("_s, 201) + u"3"_s + times(u")"_s, 201) << int(Refused)
        << tooDeep + u" at 233"_s << 0;
    QTest::newRow("unclosed parentheses 100,000 deep")
        << limit + times(u"("_s, 100000) + u"3"_s << int(Refused) << tooDeep << 0;
    // Such a deep condition may also be refused by the engine itself; if it runs, it selects the
    // two active customers.
    QTest::newRow("condition in parentheses 200 deep")
        << times(u"("_s, 200) + active + times(u")"_s, 200) << int(SelectsOrEngineError) << "" << 2;
    QTest::newRow("NOT 100,000 times")
        << times(u"not "_s, 100000) + active << int(Refused) << tooDeep << 0;
    QTest::newRow("NOT 200 times")
        << times(u"not "_s, 200) + active << int(SelectsOrEngineError) << "" << 2;
    // Each "NOT " takes 4 characters, so the 201st begins at index 800, which is position 801
    // counting from 1.
    QTest::newRow("NOT 201 times")
        << times(u"NOT "_s, 201) + active << int(Refused) << tooDeep + u" at 801"_s << 0;
    // Each "not (" adds two levels, a NOT and a parenthesis, so 100 of them plus the final not
    // make 201.
    QTest::newRow("NOT and parentheses, 201 together")
        << times(u"not ("_s, 100) + u"not "_s + active + times(u")"_s, 100) << int(Refused)
        << tooDeep << 0;
    // A '-' may only precede a number, so the second minus is refused right away.
    QTest::newRow("minus 100,000 times") << limit + times(u"- "_s, 100000) + u"3"_s << int(Refused)
                                         << "a number after '-' expected" << 0;
    // The language has no addition, so the first '+' is refused.
    QTest::newRow("sum of 100,000 ones") << limit + u"1"_s + times(u"+1"_s, 99999) << int(Refused)
                                         << "unexpected character '+'" << 0;
    // 1 + 498 + 1 = 500 conditions: "= 4" selects C02, "= -1" selects D'A and "= 9" selects no
    // one, so 2 rows in all.
    QTest::newRow("OR of 500 conditions") << u"{Customers.RiepilogoGettoni} = 4"_s
            + times(u" OR {Customers.RiepilogoGettoni} = 9"_s, 498)
            + u" OR {Customers.RiepilogoGettoni} = -1"_s
                                          << int(Selects) << "" << 2;
    // This long AND chain is refused for its length, not with the depth message.
    QTest::newRow("AND of 100,000 conditions")
        << active + times(u" and {Customers.RiepilogoGettoni} > 0"_s, 99999) << int(Refused)
        << "the formula is too long" << 0;
    // The parser accepts this formula, and only the engine may refuse the condition it produces.
    QTest::newRow("OR of 100,000 trues, beyond the engine's depth")
        << u"false"_s + times(u" or true"_s, 99999) << int(EngineError) << "" << 0;
    QTest::newRow("ranges within ranges 100 deep")
        << times(u"("_s, 100) + active + times(u" in true to true)"_s, 100) << int(Refused)
        << "the formula is too long" << 0;
}

// A formula of any length and depth is either refused with a reason, or
// compiled to a condition the database engine runs or refuses with its own
// error: never a crash, never a wait.
void TestSelectionFormula::hostileFormulas()
{
    QFETCH(QString, formula);
    QFETCH(int, outcome);
    QFETCH(QString, error);
    QFETCH(int, rows);
    auto db = m_app->open();
    CompiledFormula out;
    QString why;
    QElapsedTimer t;
    t.start();
    const bool compiled = SelectionFormula::compile(formula, resolverFor(*db), &out, &why);
    // Compiling must take less than 5 seconds for any row; the time taken is shown on failure.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    if (outcome == Refused) {
        QVERIFY(!compiled);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(compiled, qPrintable(why));
    bool ok = false;
    Statement q
        = db->select(QStringLiteral("SELECT count(*) FROM Customers WHERE ") + out.condition.sql(),
            out.condition.binds(), &ok, &why);
    // EngineError requires the engine to refuse; SelectsOrEngineError also accepts a refusal, as
    // long as the engine gives a reason.
    if (outcome == EngineError || (outcome == SelectsOrEngineError && !ok)) {
        QVERIFY(!ok);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(ok, qPrintable(why));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), rows);
}

void TestSelectionFormula::nothingOfTheTextReachesSql()
{
    auto db = m_app->open();
    CompiledFormula out;
    // The first literal's doubled apostrophe makes its text x') OR 1=1; DROP TABLE Customers; --,
    // and the four double quotes make a text of one double quote.
    const QString formula
        = QStringLiteral("{History.RifCliente}='x'') OR 1=1; DROP TABLE Customers; --' OR "
                         "{history.rifcliente} = \"\"\"\"");
    QVERIFY(SelectionFormula::compile(formula, resolverFor(*db), &out));
    // Neither the words of the text nor any apostrophe appear in the SQL: both texts reach the
    // engine only as binds, in the order they appear in the formula.
    QVERIFY(!out.condition.sql().contains(QLatin1String("DROP")));
    QVERIFY(!out.condition.sql().contains(QLatin1Char('\'')));
    QCOMPARE(out.condition.binds().at(0).toString(),
        QStringLiteral("x') OR 1=1; DROP TABLE Customers; --"));
    QCOMPARE(out.condition.binds().at(1).toString(), QStringLiteral("\""));
    // The table is named twice with different case, yet it is listed once, in the schema's
    // spelling.
    QCOMPARE(out.tables, QStringList { QStringLiteral("History") });
}

void TestSelectionFormula::describesForReaders()
{
    // The field callback shows just the field name, and dates are written day/month/year without
    // padding.
    const auto field = [](const QString &, const QString &f) { return f; };
    const auto date
        = [](int y, int m, int d) { return QStringLiteral("%1/%2/%3").arg(d).arg(m).arg(y); };
    // The expected outputs show the words in use: "e" for AND, "da" and "a" for in and to, and
    // "sì" for true.
    const QStringList words = { u"e"_s, u"o"_s, u"non"_s, u"da"_s, u"a"_s, u"sì"_s, u"no"_s };
    // In the description the doubled apostrophe becomes a single one inside the quotes.
    QCOMPARE(
        SelectionFormula::describe(
            u"{History.data} in date(1997,4,1) to date(1997,4,30) AND {History.RifCliente}='D''A'"_s,
            words, field, date),
        QStringLiteral("data da 1/4/1997 a 30/4/1997 e RifCliente = 'D'A'"));
    // The double blank is not kept, and the negative number is shown as written.
    QCOMPARE(SelectionFormula::describe(
                 u"{Customers.ClienteAttivo}=true  AND {Customers.RiepilogoGettoni}<= -3"_s, words,
                 field, date),
        QStringLiteral("ClienteAttivo = sì e RiepilogoGettoni <= -3"));
}

QTEST_MAIN(TestSelectionFormula)
#include "tst_selectionformula.moc"
