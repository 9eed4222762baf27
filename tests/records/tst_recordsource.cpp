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

using namespace Qt::StringLiterals;

// Each test gets a fresh database from init, which cleanup drops, and compares what a RecordSource
// shows against keysInTable, which reads the Customers table directly.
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
    // All 9,000 inserts go into one transaction and are stored by a single commit.
    Transaction transaction(*db);
    // 9,000 customers with holes in the keys, so chunks and gaps both matter.
    Statement q = db->query();
    q.prepare(
        u"INSERT INTO Customers (Indice, RagioneSociale, Codice, ClienteAttivo) VALUES (?, ?, "
        "?, ?)"_s);
    for (int i = 1; i <= 9000; ++i) {
        // The key is 3i plus i mod 7. It never repeats, but it does not follow the insert order: i
        // = 6 gives 24 while i = 7 gives 21, and i = 9000 gives 27005. The source must therefore
        // sort the rows rather than return them as inserted.
        q.addBindValue(i * 3 + (i % 7));
        // Odd i become ROSSI and even i become BIANCHI, so exactly 4,500 names start with ROSSI,
        // which the search test counts on.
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

// Returns every key of Customers in ascending order, the order the record source is expected to
// present them in.
QList<qint64> TestRecordSource::keysInTable(const QString &where)
{
    auto db = m_app->open();
    QList<qint64> keys;
    // `where` is pasted into the SQL as is, so it must carry its own keyword and must fit before
    // the ORDER BY.
    Statement q = db->select(u"SELECT Indice FROM Customers "_s + where + u" ORDER BY Indice"_s);
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

void TestRecordSource::walksTheWholeTableInKeyOrder()
{
    const QList<qint64> expected = keysInTable();
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    QList<qint64> seen;
    for (qint64 i = 0; i < expected.size(); ++i) {
        QCOMPARE(s.absolutePosition(), i);
        seen << s.value(u"Indice"_s).toLongLong();
        // The final moveNext steps past the last record, and the test still expects it to return
        // true.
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
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    // A few steps from the start, then the end, then all the way back: the
    // keys read from both ends must join without a gap or a double.
    for (int i = 0; i < 100; ++i)
        s.moveNext();
    // The first 100 records have already been visited, so walking back from the end must cross
    // from the records reached at the end into those reached at the start.
    QVERIFY(s.moveLast());
    QList<qint64> seen;
    for (qint64 i = expected.size() - 1; i >= 0; --i) {
        QCOMPARE(s.absolutePosition(), i);
        // Prepending while walking downwards rebuilds ascending order, so the result compares
        // against the same list as the forward walk.
        seen.prepend(s.value(u"Indice"_s).toLongLong());
        // The result is ignored because the step taken from position 0 has nowhere to go.
        s.movePrevious();
    }
    QCOMPARE(seen, expected);
}

void TestRecordSource::countAndLastDoNotNeedTheWholeSet()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    // Count and last record are asked for straight after refresh, with no walk first; 8999 is the
    // zero-based position of the 9,000th record.
    QCOMPARE(s.recordCount(), 9000);
    QVERIFY(s.moveLast());
    QCOMPARE(s.absolutePosition(), 8999);
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), keysInTable().last());
    QVERIFY(s.movePrevious());
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), keysInTable().at(8998));
}

void TestRecordSource::searchKeepsItsMembersAndOrder()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    SearchCondition c;
    // The lowercase pattern with a trailing star becomes a WHERE fragment plus the values in
    // c.binds. The expected 4,500 are the uppercase ROSSI rows, so the match ignores case.
    c.where
        = TextMatch::condition(u"RagioneSociale"_s, u"rossi*"_s, c.binds, m_app->open()->dialect());
    QVERIFY(s.refresh(c));
    QCOMPARE(s.recordCount(), 4500);
    const QList<qint64> expected = keysInTable(u"WHERE RagioneSociale LIKE 'ROSSI%'"_s);
    QVERIFY(s.moveLast());
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), expected.last());
    // A member changed so it no longer meets the search stays in the set.
    QVERIFY(s.save({ { u"RagioneSociale"_s, u"VERDI"_s } }));
    s.moveFirst();
    QVERIFY(s.moveLast());
    QCOMPARE(s.value(u"RagioneSociale"_s).toString(), u"VERDI"_s);
    QCOMPARE(s.recordCount(), 4500);
    // The source stays bound to the table: a refresh reads it whole again.
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9000);
}

void TestRecordSource::addJoinsTheEndAndDeleteMovesOn()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    QVERIFY(s.addNew());
    // While an add is pending there is no current record, so the position is -1. After the save
    // the new row sits at 9000, one past the old last record.
    QCOMPARE(s.absolutePosition(), -1);
    QVERIFY(s.save({ { u"RagioneSociale"_s, u"NUOVO"_s }, { u"Codice"_s, u"NEW"_s },
        { u"ClienteAttivo"_s, 1 } }));
    QCOMPARE(s.recordCount(), 9001);
    QCOMPARE(s.absolutePosition(), 9000);
    QCOMPARE(s.value(u"Codice"_s).toString(), u"NEW"_s);
    // A refused record leaves the set as it was.
    QVERIFY(s.addNew());
    QString why;
    // Codice "new" differs from the saved "NEW" only in case; the test expects the save to fail
    // and to explain why.
    QVERIFY(!s.save({ { u"RagioneSociale"_s, u"DOPPIO"_s }, { u"Codice"_s, u"new"_s } }, &why));
    QVERIFY(!why.isEmpty());
    s.cancelAdd();
    QCOMPARE(s.recordCount(), 9001);

    // Deleting in the middle: the next record takes the position.
    QVERIFY(s.moveFirst());
    QVERIFY(s.moveNext());
    // This key is read before the delete; afterwards, the table's third key belongs to the record
    // at position 1.
    const qint64 third = keysInTable().at(2);
    QVERIFY(s.deleteCurrent());
    // After a delete there is no current record. moveNext then lands on the record that followed
    // the deleted one, at the same position.
    QVERIFY(!s.hasCurrent());
    QVERIFY(s.moveNext());
    QCOMPARE(s.absolutePosition(), 1);
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), third);
    QCOMPARE(s.recordCount(), 9000);
    // Deleting the last: the new last becomes current.
    QVERIFY(s.moveLast());
    // Removing the last of 9,000 leaves 8,999 records, so position 8998 becomes the last one.
    QVERIFY(s.deleteCurrent());
    QVERIFY(s.moveNext());
    QCOMPARE(s.absolutePosition(), 8998);
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), keysInTable().last());
}

void TestRecordSource::cancelAddReturnsToThePreviousRecord()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    s.moveNext();
    s.moveNext();
    const qint64 key = s.currentKey();
    QVERIFY(s.addNew());
    QVERIFY(!s.hasCurrent());
    s.cancelAdd();
    QCOMPARE(s.currentKey(), key);
    QCOMPARE(s.absolutePosition(), 2);
    // The add was cancelled, so nothing reached the table.
    QCOMPARE(keysInTable().size(), 9000);
}

void TestRecordSource::rowsAddedElsewhereStayOutUntilRequeried()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    m_app->addCustomer(u"OTHER"_s, u"altro programma"_s);
    QVERIFY(s.moveLast());
    // The row added through another connection is not counted or reached until the next refresh
    // reads the table again.
    QCOMPARE(s.recordCount(), 9000);
    QVERIFY(s.value(u"Codice"_s).toString() != "OTHER"_L1);
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9001);
}

void TestRecordSource::emptyTableHasNoRecord()
{
    m_app->exec(u"DELETE FROM Customers"_s);
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    // The spy is attached before refresh; even with no rows to show, exactly one recordChanged is
    // expected.
    QSignalSpy changed(&s, &RecordSource::recordChanged);
    QVERIFY(s.refresh());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(s.recordCount(), 0);
    QCOMPARE(s.absolutePosition(), -1);
    QVERIFY(!s.hasCurrent());
    // Moves on an empty set still return true without producing a current record; only
    // deleteCurrent reports failure.
    QVERIFY(s.moveLast());
    QVERIFY(s.moveNext());
    QVERIFY(!s.hasCurrent());
    QVERIFY(!s.deleteCurrent());
}

void TestRecordSource::captionFollowsThePosition()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    // The caption shows the one-based position: 0 shows 1, 8999 shows 9000, and the -1 of a
    // pending add shows 0.
    QCOMPARE(s.caption(), u"Record: 1"_s);
    s.moveLast();
    QCOMPARE(s.caption(), u"Record: 9000"_s);
    s.addNew();
    QCOMPARE(s.caption(), u"Record: 0"_s);
}

void TestRecordSource::changesAreCheckedAgainstWhatWasRead()
{
    RecordSource s;
    s.setDatabaseName(m_app->ctx().NomeDatabase());
    s.setRecordSource(u"Customers"_s);
    QVERIFY(s.refresh());
    QCOMPARE(s.recordCount(), 9000);
    const QList<qint64> keys = keysInTable();
    const QString first = QString::number(keys.at(0));
    m_app->exec(u"UPDATE Customers SET RagioneSociale = 'ALTRO' WHERE Indice = "_s + first);
    // Another field: both changes stand.
    RecordSource::Clash clash = RecordSource::Clash::None;
    // Clash is None because the Codice field was not touched by the outside update.
    QVERIFY(s.save({ { u"Codice"_s, u"X1"_s } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::None);
    QCOMPARE(s.value(u"Codice"_s).toString(), u"X1"_s);
    // The same field: checked against the value read, so the other change stands.
    QString why;
    // The source still holds the old RagioneSociale, which no longer matches the stored value, so
    // the save fails with Clash::Changed.
    QVERIFY(!s.save({ { u"RagioneSociale"_s, u"MIO"_s } }, &why, &clash));
    QCOMPARE(clash, RecordSource::Clash::Changed);
    QVERIFY(!why.isEmpty());
    {
        auto db = m_app->open();
        Statement q
            = db->select(u"SELECT RagioneSociale, Codice FROM Customers WHERE Indice = "_s + first);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"ALTRO"_s);
        QCOMPARE(q.value(1).toString(), u"X1"_s);
    }
    QSignalSpy changed(&s, &RecordSource::recordChanged);
    // reloadCurrent rereads the row and signals once; after that, the same save is checked against
    // the fresh value and succeeds.
    QVERIFY(s.reloadCurrent());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.value(u"RagioneSociale"_s).toString(), u"ALTRO"_s);
    clash = RecordSource::Clash::None;
    QVERIFY(s.save({ { u"RagioneSociale"_s, u"MIO"_s } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::None);

    // Deleted elsewhere: neither a change nor a deletion claims success.
    m_app->exec(u"DELETE FROM Customers WHERE Indice = "_s + first);
    // With the row gone, both the save and the delete fail with Clash::Deleted, and the set keeps
    // counting it until dropCurrent removes it.
    QVERIFY(!s.save({ { u"RagioneSociale"_s, u"ANCORA"_s } }, nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Deleted);
    clash = RecordSource::Clash::None;
    QVERIFY(!s.deleteCurrent(nullptr, &clash));
    QCOMPARE(clash, RecordSource::Clash::Deleted);
    QCOMPARE(s.recordCount(), 9000);
    s.dropCurrent();
    QCOMPARE(s.recordCount(), 8999);
    QVERIFY(s.moveNext());
    // After the drop, the next record is the one holding the table's second original key.
    QCOMPARE(s.value(u"Indice"_s).toLongLong(), keys.at(1));
}

QTEST_MAIN(TestRecordSource)
#include "tst_recordsource.moc"
