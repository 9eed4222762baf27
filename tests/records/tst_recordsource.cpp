// SPDX-License-Identifier: GPL-3.0-or-later
// The bound record source: positions, moves from either end, counts, adding,
// deleting and searching, checked against the table read directly.
#include "TestFixture.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "data/TextMatch.h"

#include <QSignalSpy>
#include <QTest>

class TestRecordSource : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void walksTheWholeTableInKeyOrder();
    void lastThenBackwardsMeetsTheFirstKeys();
    void countAndLastDoNotNeedTheWholeSet();
    void searchKeepsItsMembersAndOrder();
    void addJoinsTheEndAndDeleteMovesOn();
    void cancelAddReturnsToThePreviousRecord();
    void rowsAddedElsewhereStayOutUntilRequeried();
    void emptyTableHasNoRecord();
    void captionFollowsThePosition();
    void changesAreCheckedAgainstWhatWasRead();

private:
    QList<qint64> keysInTable(const QString &where = {});
    std::unique_ptr<TestApp> m_app;
};

void TestRecordSource::init()
{
    m_app = std::make_unique<TestApp>();
    m_app->createDatabase();
    auto db = m_app->open();
    Transaction transaction(*db);
    // 9,000 customers with holes in the keys, so chunks and gaps both matter.
    Statement q = db->query();
    q.prepare("INSERT INTO Customers (Indice, RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, "
              "?, ?)");
    for (int i = 1; i <= 9000; ++i) {
        q.addBindValue(i * 3 + (i % 7));
        q.addBindValue(
            i % 2 ? QStringLiteral("ROSSI %1").arg(i) : QStringLiteral("BIANCHI %1").arg(i));
        q.addBindValue(QStringLiteral("C%1").arg(i));
        q.addBindValue(true);
        QVERIFY2(q.exec(), qPrintable(q.error()));
    }
    QVERIFY(transaction.commit());
    // As after any load of rows with their own keys: new rows come after them.
    QVERIFY(Schema::followWrittenKeys(*db));
}

void TestRecordSource::cleanup() { m_app.reset(); }

QList<qint64> TestRecordSource::keysInTable(const QString &where)
{
    auto db = m_app->open();
    QList<qint64> keys;
    Statement q = db->select("SELECT Indice FROM Customers " + where + " ORDER BY Indice");
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

void TestRecordSource::walksTheWholeTableInKeyOrder()
{
    const QList<qint64> expected = keysInTable();
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    QList<qint64> seen;
    for (qint64 i = 0; i < expected.size(); ++i) {
        QCOMPARE(s.absolutePosition(), i);
        seen << s.value("Indice").toLongLong();
        QVERIFY(s.moveNext());
    }
    QCOMPARE(seen, expected);
    // A move past the end stays on the last record.
    QCOMPARE(s.absolutePosition(), qint64(expected.size() - 1));
    QCOMPARE(s.recordCount(), qint64(expected.size()));
}

void TestRecordSource::lastThenBackwardsMeetsTheFirstKeys()
{
    const QList<qint64> expected = keysInTable();
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    // A few steps from the start, then the end, then all the way back: the
    // keys read from both ends must join without a gap or a double.
    for (int i = 0; i < 100; ++i)
        s.moveNext();
    QVERIFY(s.moveLast());
    QList<qint64> seen;
    for (qint64 i = expected.size() - 1; i >= 0; --i) {
        QCOMPARE(s.absolutePosition(), i);
        seen.prepend(s.value("Indice").toLongLong());
        s.movePrevious();
    }
    QCOMPARE(seen, expected);
}

void TestRecordSource::countAndLastDoNotNeedTheWholeSet()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9000);
    QVERIFY(s.moveLast());
    QCOMPARE(s.absolutePosition(), 8999);
    QCOMPARE(s.value("Indice").toLongLong(), keysInTable().last());
    QVERIFY(s.movePrevious());
    QCOMPARE(s.value("Indice").toLongLong(), keysInTable().at(8998));
}

void TestRecordSource::searchKeepsItsMembersAndOrder()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    SearchCondition c;
    c.where = TextMatch::condition("RagioneSociale", "rossi*", c.binds, m_app->open()->dialect());
    QVERIFY(s.refresh(c));
    QCOMPARE(s.recordCount(), 4500);
    const QList<qint64> expected = keysInTable("WHERE RagioneSociale LIKE 'ROSSI%'");
    QVERIFY(s.moveLast());
    QCOMPARE(s.value("Indice").toLongLong(), expected.last());
    // A member changed so it no longer meets the search stays in the set.
    QVERIFY(s.save({ { "RagioneSociale", "VERDI" } }));
    s.moveFirst();
    QVERIFY(s.moveLast());
    QCOMPARE(s.value("RagioneSociale").toString(), QString("VERDI"));
    QCOMPARE(s.recordCount(), 4500);
    // The source stays bound to the table: a refresh reads it whole again.
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9000);
}

void TestRecordSource::addJoinsTheEndAndDeleteMovesOn()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    QVERIFY(s.addNew());
    QCOMPARE(s.absolutePosition(), -1);
    QVERIFY(s.save({ { "RagioneSociale", "NUOVO" }, { "Codice", "NEW" }, { "ClienteAttivo", 1 } }));
    QCOMPARE(s.recordCount(), 9001);
    QCOMPARE(s.absolutePosition(), 9000);
    QCOMPARE(s.value("Codice").toString(), QString("NEW"));
    // A refused record leaves the set as it was.
    QVERIFY(s.addNew());
    QString why;
    QVERIFY(!s.save({ { "RagioneSociale", "DOPPIO" }, { "Codice", "new" } }, &why));
    QVERIFY(!why.isEmpty());
    s.cancelAdd();
    QCOMPARE(s.recordCount(), 9001);

    // Deleting in the middle: the next record takes the position.
    QVERIFY(s.moveFirst());
    QVERIFY(s.moveNext());
    const qint64 third = keysInTable().at(2);
    QVERIFY(s.deleteCurrent());
    QVERIFY(!s.hasCurrent());
    QVERIFY(s.moveNext());
    QCOMPARE(s.absolutePosition(), 1);
    QCOMPARE(s.value("Indice").toLongLong(), third);
    QCOMPARE(s.recordCount(), 9000);
    // Deleting the last: the new last becomes current.
    QVERIFY(s.moveLast());
    QVERIFY(s.deleteCurrent());
    QVERIFY(s.moveNext());
    QCOMPARE(s.absolutePosition(), 8998);
    QCOMPARE(s.value("Indice").toLongLong(), keysInTable().last());
}

void TestRecordSource::cancelAddReturnsToThePreviousRecord()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    s.moveNext();
    s.moveNext();
    const qint64 key = s.currentKey();
    QVERIFY(s.addNew());
    QVERIFY(!s.hasCurrent());
    s.cancelAdd();
    QCOMPARE(s.currentKey(), key);
    QCOMPARE(s.absolutePosition(), 2);
    QCOMPARE(keysInTable().size(), 9000);
}

void TestRecordSource::rowsAddedElsewhereStayOutUntilRequeried()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    m_app->addCustomer("OTHER", "altro programma");
    QVERIFY(s.moveLast());
    QCOMPARE(s.recordCount(), 9000);
    QVERIFY(s.value("Codice").toString() != "OTHER");
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9001);
}

void TestRecordSource::emptyTableHasNoRecord()
{
    m_app->exec("DELETE FROM Customers");
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QSignalSpy changed(&s, &RecordSource::recordChanged);
    QVERIFY(s.refresh());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(s.recordCount(), 0);
    QCOMPARE(s.absolutePosition(), -1);
    QVERIFY(!s.hasCurrent());
    QVERIFY(s.moveLast());
    QVERIFY(s.moveNext());
    QVERIFY(!s.hasCurrent());
    QVERIFY(!s.deleteCurrent());
}

void TestRecordSource::captionFollowsThePosition()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    QCOMPARE(s.caption(), QString("Record: 1"));
    s.moveLast();
    QCOMPARE(s.caption(), QString("Record: 9000"));
    s.addNew();
    QCOMPARE(s.caption(), QString("Record: 0"));
}

void TestRecordSource::changesAreCheckedAgainstWhatWasRead()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource("Customers");
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9000);
    const QList<qint64> keys = keysInTable();
    const QString first = QString::number(keys.at(0));
    m_app->exec("UPDATE Customers SET RagioneSociale = 'ALTRO' WHERE Indice = " + first);
    // Another field: both changes stand.
    RecordSource::Clash clash = RecordSource::Clash::None;
    QVERIFY(s.save({ { "Codice", "X1" } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::None);
    QCOMPARE(s.value("Codice").toString(), QString("X1"));
    // The same field: checked against the value read, so the other change stands.
    QString why;
    QVERIFY(!s.save({ { "RagioneSociale", "MIO" } }, &why, &clash));
    QCOMPARE(clash, RecordSource::Clash::Changed);
    QVERIFY(!why.isEmpty());
    {
        auto db = m_app->open();
        Statement q
            = db->select("SELECT RagioneSociale, Codice FROM Customers WHERE Indice = " + first);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("ALTRO"));
        QCOMPARE(q.value(1).toString(), QString("X1"));
    }
    QSignalSpy changed(&s, &RecordSource::recordChanged);
    QVERIFY(s.reloadCurrent());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.value("RagioneSociale").toString(), QString("ALTRO"));
    clash = RecordSource::Clash::None;
    QVERIFY(s.save({ { "RagioneSociale", "MIO" } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::None);

    // Deleted elsewhere: neither a change nor a deletion claims success.
    m_app->exec("DELETE FROM Customers WHERE Indice = " + first);
    QVERIFY(!s.save({ { "RagioneSociale", "ANCORA" } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Deleted);
    clash = RecordSource::Clash::None;
    QVERIFY(!s.deleteCurrent(nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Deleted);
    QCOMPARE(s.recordCount(), 9000);
    s.dropCurrent();
    QCOMPARE(s.recordCount(), 8999);
    QVERIFY(s.moveNext());
    QCOMPARE(s.value("Indice").toLongLong(), keys.at(1));
}

QTEST_MAIN(TestRecordSource)
#include "tst_recordsource.moc"
