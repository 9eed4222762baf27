// SPDX-License-Identifier: GPL-3.0-or-later
// The export's table of customer codes: each distinct key gets the next
// number on its first lookup and the same number ever after.
#include "export/CodeHashTable.h"

#include <QTest>

#include <map>
#include <string>
#include <vector>

class TestCodeHashTable : public QObject {
    Q_OBJECT
private slots:
    void numbersInOrderOfFirstSight();
    void keysThatLookAlike_data();
    void keysThatLookAlike();
    void manyKeys_data();
    void manyKeys();
};

void TestCodeHashTable::numbersInOrderOfFirstSight()
{
    CodeHashTable table;
    QCOMPARE(table.size(), std::size_t(0));
    QCOMPARE(table.idOf("C01"), 0u);
    QCOMPARE(table.idOf("A01"), 1u);
    QCOMPARE(table.idOf("C01"), 0u);
    QCOMPARE(table.idOf("a customer code of some length"), 2u);
    QCOMPARE(table.idOf(""), 3u);
    QCOMPARE(table.idOf("A01"), 1u);
    QCOMPARE(table.idOf(""), 3u);
    QCOMPARE(table.idOf("a customer code of some length"), 2u);
    QCOMPARE(table.size(), std::size_t(4));
}

// Keys that differ only in their length, a trailing NUL, the case of a
// letter, one byte, or that lie either side of the seven bytes packed into
// one number, are all different keys.
void TestCodeHashTable::keysThatLookAlike_data()
{
    QTest::addColumn<QByteArrayList>("keys");
    QTest::newRow("empty and NUL") << QByteArrayList { QByteArray(), QByteArray(1, '\0'),
        QByteArray(2, '\0'), QByteArray(7, '\0'), QByteArray(8, '\0') };
    QTest::newRow("trailing NUL") << QByteArrayList { "A", QByteArray("A\0", 2),
        QByteArray("A\0\0", 3), QByteArray("A\0\0\0\0\0\0", 7), QByteArray("A\0\0\0\0\0\0\0", 8) };
    QTest::newRow("letter case") << QByteArrayList { "c01", "C01", "c01 ", "C01 " };
    QTest::newRow("7 and 8 bytes")
        << QByteArrayList { "ABCDEFG", "ABCDEFGH", "ABCDEF", "ABCDEFGHI", "BCDEFGH" };
    QTest::newRow("byte 255") << QByteArrayList { "\xff", "\xff\xff",
        "\xff\xff\xff\xff\xff\xff\xff", "\xff\xff\xff\xff\xff\xff\xff\xff" };
}

void TestCodeHashTable::keysThatLookAlike()
{
    QFETCH(QByteArrayList, keys);
    CodeHashTable table;
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QByteArray &k = keys.at(i);
            QCOMPARE(
                table.idOf(std::string_view(k.constData(), std::size_t(k.size()))), uint32_t(i));
        }
    }
    QCOMPARE(table.size(), std::size_t(keys.size()));
}

// Enough keys that many share a slot and the table grows many times: every
// key keeps its number, asked for in another order.
void TestCodeHashTable::manyKeys_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::newRow("511 short: no growth") << 511 << 3;
    QTest::newRow("513 short: one growth") << 513 << 3;
    QTest::newRow("100000 short") << 100000 << 6;
    QTest::newRow("100000 of 7 bytes") << 100000 << 7;
    QTest::newRow("20000 long") << 20000 << 12;
}

void TestCodeHashTable::manyKeys()
{
    QFETCH(int, count);
    QFETCH(int, width);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        // Codes as a ledger has them: letters and digits, alike but for a few
        // places.
        std::string key = QByteArray::number(i, 36).rightJustified(width, '0').toStdString();
        keys.push_back(key);
    }
    CodeHashTable table;
    for (std::size_t i = 0; i < keys.size(); ++i)
        QCOMPARE(table.idOf(keys[i]), uint32_t(i));
    QCOMPARE(table.size(), keys.size());
    for (std::size_t i = keys.size(); i-- > 0;) {
        if (table.idOf(keys[i]) != uint32_t(i))
            QFAIL(qPrintable(QStringLiteral("key %1 lost its number").arg(i)));
    }
    QCOMPARE(table.size(), keys.size());
}

QTEST_APPLESS_MAIN(TestCodeHashTable)
#include "tst_CodeHashTable.moc"
