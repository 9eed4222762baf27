// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTime>

// The one binder, the values read back, the identifier quoter, transactions
// and the kinds of failure, on a real ledger file.
class TestStatement : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void binder_data();
    void binder();
    void readBack_data();
    void readBack();
    void quoter_data();
    void quoter();
    void preparedStatementRunsAgain();
    void transactionRollsBackUnlessCommitted();
    void writerTakesTheLockAtOnce();
    void errorKinds_data();
    void errorKinds();

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<Database> m_db;
};

// Each test, and each data row of a data-driven test, gets a fresh TestApp, a newly created
// database and a new connection, so no row sees rows or temp tables left by another; QVERIFY fails
// the test if open() gave back no connection.
void TestStatement::init()
{
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    m_db = m_app->open();
    QVERIFY(m_db);
}

void TestStatement::cleanup()
{
    // Releases the connection before the TestApp that opened it, the reverse of the order init()
    // built them in.
    m_db.reset();
    m_app.reset();
}

void TestStatement::binder_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type"); // as the engine stored it
    QTest::addColumn<QString>("stored"); // quote() of it

    // A null of any type the program binds is NULL, never 0 or ''.
    QTest::newRow("invalid") << QVariant() << "null"
                             << "NULL";
    // A QVariant built from a metatype alone is null but typed, unlike the invalid QVariant()
    // above; each of these typed nulls must still bind as SQL NULL.
    QTest::newRow("null int") << QVariant(QMetaType::fromType<int>()) << "null"
                              << "NULL";
    QTest::newRow("null qint64") << QVariant(QMetaType::fromType<qint64>()) << "null"
                                 << "NULL";
    QTest::newRow("null uint") << QVariant(QMetaType::fromType<uint>()) << "null"
                               << "NULL";
    QTest::newRow("null bool") << QVariant(QMetaType::fromType<bool>()) << "null"
                               << "NULL";
    QTest::newRow("null double") << QVariant(QMetaType::fromType<double>()) << "null"
                                 << "NULL";
    QTest::newRow("null QString type") << QVariant(QMetaType::fromType<QString>()) << "null"
                                       << "NULL";
    // A default QString is null and binds as NULL, while the empty literal in the "empty text" row
    // below is not null and must bind as the text ''.
    QTest::newRow("null QString") << QVariant(QString()) << "null"
                                  << "NULL";
    QTest::newRow("null QByteArray") << QVariant(QByteArray()) << "null"
                                     << "NULL";
    QTest::newRow("null QDate") << QVariant(QDate()) << "null"
                                << "NULL";
    QTest::newRow("null QTime") << QVariant(QTime()) << "null"
                                << "NULL";
    QTest::newRow("null QDateTime") << QVariant(QDateTime()) << "null"
                                    << "NULL";

    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << "text"
                                << "''";
    // typeof() has no boolean storage class, so a bool is expected to arrive as the integer 1 or
    // 0.
    QTest::newRow("true") << QVariant(true) << "integer"
                          << "1";
    QTest::newRow("false") << QVariant(false) << "integer"
                           << "0";
    QTest::newRow("int") << QVariant(-42) << "integer"
                         << "-42";
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so it reads back as this
    // positive integer only if the binder does not bind the uint as a 32-bit signed value.
    QTest::newRow("uint") << QVariant(4000000000u) << "integer"
                          << "4000000000";
    // 1 shifted left by 40 is 1099511627776, a value that needs 64 bits.
    QTest::newRow("qint64") << QVariant(qint64(1) << 40) << "integer"
                            << "1099511627776";
    QTest::newRow("double") << QVariant(2.5) << "real"
                            << "2.5";
    // quote() doubles the single quote inside the text, so l'è becomes l''è within the outer
    // quotes.
    QTest::newRow("text") << QVariant(QStringLiteral("Perù l'è")) << "text"
                          << "'Perù l''è'";
    // The expected quoted form is 'ab', with no trace of the NUL between the two letters.
    QTest::newRow("text with NUL")
        << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "text"
        << "'ab'";
    // The length 3 is passed so the QByteArray keeps the zero byte; quote() renders a blob as X
    // followed by its hex digits.
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x00\xff", 3)) << "blob"
                           << "X'0100FF'";
    QTest::newRow("date") << QVariant(QDate(2024, 1, 6)) << "text"
                          << "'2024-01-06'";
    // A time binds as text with milliseconds, so 9:05:07 reads back as '09:05:07.000'.
    QTest::newRow("time") << QVariant(QTime(9, 5, 7)) << "text"
                          << "'09:05:07.000'";
}

void TestStatement::binder()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QString, stored);
    // Through a statement of its own and through Database::select alike.
    Statement s(*m_db, QStringLiteral("SELECT typeof(?), quote(?)"), { value, value });
    QVERIFY2(s.next(), qPrintable(s.error()));
    QCOMPARE(s.string(0), type);
    QCOMPARE(s.string(1), stored);
    bool ok = false;
    Statement q = m_db->select(QStringLiteral("SELECT typeof(?), quote(?)"), { value, value }, &ok);
    QVERIFY(ok);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), type);
    QCOMPARE(q.value(1).toString(), stored);
    // What a table stores, as the engine reads it back.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TEMP TABLE t (x)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), { value }));
    Statement back(*m_db, QStringLiteral("SELECT quote(x) FROM t"));
    QVERIFY(back.next());
    QCOMPARE(back.string(0), stored);
}

void TestStatement::readBack_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("typeId"); // QMetaType::UnknownType: a null QVariant
    QTest::addColumn<QVariant>("expected");

    // The expression is evaluated by the engine; an integer result comes back as a qint64, here
    // 1099511627776.
    QTest::newRow("integer") << "1 << 40" << int(QMetaType::LongLong) << QVariant(qint64(1) << 40);
    QTest::newRow("real") << "2.5" << int(QMetaType::Double) << QVariant(2.5);
    QTest::newRow("text") << "'caffè'" << int(QMetaType::QString)
                          << QVariant(QStringLiteral("caffè"));
    QTest::newRow("blob") << "X'0100'" << int(QMetaType::QByteArray)
                          << QVariant(QByteArray("\x01\x00", 2));
    // A NULL column reads back as an invalid QVariant, whose typeId is UnknownType.
    QTest::newRow("null") << "NULL" << int(QMetaType::UnknownType) << QVariant();
}

void TestStatement::readBack()
{
    QFETCH(QString, expression);
    QFETCH(int, typeId);
    QFETCH(QVariant, expected);
    Statement s = m_db->select(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS v"));
    QVERIFY(s.next());
    QCOMPARE(s.columnCount(), 1);
    QCOMPARE(s.columnName(0), QStringLiteral("v"));
    const QVariant v = s.value(0);
    QCOMPARE(v.typeId(), typeId);
    QCOMPARE(v, expected);
    // The alias is v but the lookup uses V, so lookup by column name is expected to ignore case.
    QCOMPARE(s.value(QStringLiteral("V")), expected);
    QCOMPARE(s.record().value(QStringLiteral("v")), expected);
    // Only the "null" row expects isNull(0) to be true.
    QCOMPARE(s.isNull(0), !expected.isValid());
}

void TestStatement::quoter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "Customers"
                           << "\"Customers\"";
    QTest::newRow("space") << "Numero Rapportino"
                           << "\"Numero Rapportino\"";
    // An embedded double quote is doubled: a"b becomes "a""b".
    QTest::newRow("quote") << "a\"b"
                           << "\"a\"\"b\"";
    // Each of the two quotes is doubled to make four, and the two enclosing quotes bring the total
    // to six.
    QTest::newRow("quotes only") << "\"\""
                                 << "\"\"\"\"\"\"";
}

void TestStatement::quoter()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(Database::quoted(name), quoted);
    // The engine takes it back as the same name.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TEMP TABLE %1 (%1)").arg(Database::quoted(name))));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO %1 (%1) VALUES (7)").arg(Database::quoted(name))));
    Statement s = m_db->select(QStringLiteral("SELECT * FROM %1").arg(Database::quoted(name)));
    QVERIFY(s.next());
    // columnName() gives the name without quotes, which shows the engine took the quoted form as
    // exactly that name.
    QCOMPARE(s.columnName(0), name);
    QCOMPARE(s.int64(0), qint64(7));
}

void TestStatement::preparedStatementRunsAgain()
{
    // Prepared once with no values; each pass of the loop binds new ones through reset().
    Statement insert(*m_db,
        QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice, ClienteAttivo) "
                       "VALUES (?, ?, ?)"));
    const QStringList codes { QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3") };
    qint64 lastKey = 0;
    for (const QString &code : codes) {
        QVERIFY(insert.reset({ QString(QStringLiteral("Cliente ") + code), code, true }));
        QVERIFY2(insert.run(), qPrintable(insert.error()));
        QCOMPARE(insert.rowsAffected(), qint64(1));
        // Each insert must get a key above the previous one; lastKey starts at 0, below any key
        // the loop checks.
        QVERIFY(insert.lastInsertId() > lastKey);
        lastKey = insert.lastInsertId();
    }
    // The values given one by one start again from the first after a run.
    Statement q = m_db->query();
    QVERIFY(q.prepare(QStringLiteral("SELECT Codice FROM Customers WHERE Indice = ?")));
    q.addBindValue(lastKey);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("C3"));
    // If positions did not restart after exec(), this value would go to a second placeholder the
    // query lacks. lastKey - 2 is expected to be A1's key, since the three inserts take
    // consecutive keys.
    q.addBindValue(lastKey - 2);
    QVERIFY2(q.exec(), qPrintable(q.error()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("A1"));
    // Running past the only row must leave ok() true, so the end of the results is not counted as
    // an error.
    QVERIFY(!q.next());
    QVERIFY(q.ok());
}

void TestStatement::transactionRollsBackUnlessCommitted()
{
    const QString insert = QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice) "
                                          "VALUES ('Rossi', ?)");
    // -1 marks a count query that gave no row, keeping it apart from a real count of 0.
    auto count = [&] {
        Statement s = m_db->select(QStringLiteral("SELECT count(*) FROM Customers"));
        return s.next() ? s.int64(0) : -1;
    };
    {
        // Customers starts empty in the new file; leaving this scope without commit() rolls the
        // insert back, as the 0 that follows shows.
        Transaction t(*m_db);
        QVERIFY(t.isActive());
        QVERIFY(m_db->exec(insert, { QStringLiteral("R1") }));
        QCOMPARE(count(), 1);
    }
    QCOMPARE(count(), 0);
    {
        Transaction t(*m_db);
        QVERIFY(m_db->exec(insert, { QStringLiteral("R1") }));
        t.rollback();
        QVERIFY(!t.isActive());
    }
    QCOMPARE(count(), 0);
    {
        Transaction t(*m_db);
        QVERIFY(m_db->exec(insert, { QStringLiteral("R2") }));
        QVERIFY(t.commit());
        QVERIFY(!t.isActive());
    }
    QCOMPARE(count(), 1);
    // The file says the same to another connection.
    auto other = m_app->open();
    Statement s = other->select(QStringLiteral("SELECT Codice FROM Customers"));
    QVERIFY(s.next());
    QCOMPARE(s.string(0), QStringLiteral("R2"));
}

void TestStatement::writerTakesTheLockAtOnce()
{
    // m_db holds a write transaction for the rest of the test.
    Transaction first(*m_db);
    QVERIFY(first.isActive());
    auto other = m_app->open();
    QElapsedTimer t;
    t.start();
    {
        // The second writer is expected to fail to start rather than wait for the lock, and
        // commit() on a transaction that never started fails too.
        Transaction second(*other);
        QVERIFY(!second.isActive());
        QVERIFY(!second.commit());
    }
    // The elapsed time must stay under 10 seconds, so the failure cannot come from waiting out a
    // long timeout.
    QVERIFY(t.elapsed() < 10000);
    QCOMPARE(other->lastErrorKind(), Database::ErrorKind::Busy);
    // A reader still starts.
    Transaction reader(*other, Transaction::Mode::Read);
    QVERIFY(reader.isActive());
}

void TestStatement::errorKinds_data()
{
    QTest::addColumn<QString>("setup"); // run first on the desk's connection
    QTest::addColumn<bool>("otherWrites"); // another connection holds the write lock
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");

    const QString insert = QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice) "
                                          "VALUES ('Rossi', 'R1')");
    QTest::newRow("busy") << QString() << true << insert << int(Database::ErrorKind::Busy);
    // With query_only on, the connection refuses writes, so the same insert fails as ReadOnly
    // instead of Busy.
    QTest::newRow("read-only") << QStringLiteral("PRAGMA query_only = ON") << false << insert
                               << int(Database::ErrorKind::ReadOnly);
    // The test expects this insert, with an empty RagioneSociale, to fail with the kind Other.
    QTest::newRow("refused value")
        << QString() << false
        << QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice) VALUES ('', 'R1')")
        << int(Database::ErrorKind::Other);
    QTest::newRow("bad text") << QString() << false << QStringLiteral("SELEKT 1")
                              << int(Database::ErrorKind::Other);
    QTest::newRow("fine") << QString() << false << insert << int(Database::ErrorKind::None);
}

void TestStatement::errorKinds()
{
    QFETCH(QString, setup);
    QFETCH(bool, otherWrites);
    QFETCH(QString, sql);
    QFETCH(int, kind);
    std::unique_ptr<Database> other;
    // Declared after other so it is destroyed first, ending the transaction before its connection
    // goes away.
    std::unique_ptr<Transaction> hold;
    if (otherWrites) {
        other = m_app->open();
        hold = std::make_unique<Transaction>(*other);
        QVERIFY(hold->isActive());
    }
    if (!setup.isEmpty())
        QVERIFY(m_db->exec(setup));
    const auto expected = Database::ErrorKind(kind);
    QString error;
    // exec() must return true only when no error is expected, and the error text must be filled
    // exactly when it fails.
    QCOMPARE(m_db->exec(sql, {}, &error), expected == Database::ErrorKind::None);
    QCOMPARE(m_db->lastErrorKind(), expected);
    QCOMPARE(error.isEmpty(), expected == Database::ErrorKind::None);
    if (expected == Database::ErrorKind::None)
        return;
    // The statement itself says the same, and so does select().
    Statement s(*m_db, sql);
    QVERIFY(!s.run());
    QCOMPARE(s.errorKind(), expected);
    QVERIFY(!s.error().isEmpty());
    bool ok = true;
    // Only the ok flag and lastErrorKind() are checked; the returned Statement is dropped.
    m_db->select(sql, {}, &ok);
    QVERIFY(!ok);
    QCOMPARE(m_db->lastErrorKind(), expected);
}

QTEST_MAIN(TestStatement)
#include "tst_statement.moc"
