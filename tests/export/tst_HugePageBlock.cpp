// SPDX-License-Identifier: GPL-3.0-or-later
// The export's large blocks of memory and the chunked array built on them.
#include "export/HugePageBlock.h"

#include <QTest>

#include <cstdint>

// Checks the export's huge-page memory blocks and the chunked array built on them, using only what
// their public interface shows. HugePages::roundedSize is checked as a round-up to whole pages,
// and hugePageBlock as returning a page-aligned, writable block or throwing std::bad_alloc. A
// block acts as a movable sole owner that tests false once moved from or reset. ChunkedArray<T, N>
// hands out references through append() whose addresses stay fixed as it grows, and clear()
// empties it but keeps its memory for the next appends.
class TestHugePageBlock : public QObject {
    Q_OBJECT
private slots:
    void roundedToWholePages_data();
    void roundedToWholePages();
    void blockIsAlignedAndWritable_data();
    void blockIsAlignedAndWritable();
    void movedBlockKeepsItsMemory();
    void impossibleSizeIsRefused();
    void chunkedArrayKeepsEveryValue_data();
    void chunkedArrayKeepsEveryValue();
    void appendedValuesNeverMove();
    void clearedArrayUsesItsBlocksAgain();
};

void TestHugePageBlock::roundedToWholePages_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<quint64>("rounded");
    // Sizes round up to the next whole page, and even zero bytes gives one page; for example, 3 *
    // page - 1 gives 3 * page.
    const quint64 page = HugePages::kPageSize;
    QTest::newRow("nothing") << quint64(0) << page;
    QTest::newRow("one byte") << quint64(1) << page;
    QTest::newRow("one page") << page << page;
    QTest::newRow("a byte over") << page + 1 << 2 * page;
    QTest::newRow("three pages less one") << 3 * page - 1 << 3 * page;
}

void TestHugePageBlock::roundedToWholePages()
{
    QFETCH(quint64, bytes);
    QFETCH(quint64, rounded);
    QCOMPARE(quint64(HugePages::roundedSize(bytes)), rounded);
}

void TestHugePageBlock::blockIsAlignedAndWritable_data()
{
    QTest::addColumn<quint64>("count");
    QTest::newRow("one value") << quint64(1);
    // Exactly one page of quint32 values, then seven more so the block needs a second page.
    QTest::newRow("a page of them") << quint64(HugePages::kPageSize / sizeof(quint32));
    QTest::newRow("more than a page") << quint64(HugePages::kPageSize / sizeof(quint32) + 7);
}

// Every value asked for can be written and read back, the block starts on a
// huge page, and its memory is given back when it goes (a leak or a double
// release shows under the sanitizers).
void TestHugePageBlock::blockIsAlignedAndWritable()
{
    QFETCH(quint64, count);
    for (int round = 0; round < 3; ++round) {
        HugePageBlock<quint32> block = hugePageBlock<quint32>(count);
        QVERIFY(block);
        QCOMPARE(reinterpret_cast<std::uintptr_t>(block.get()) % HugePages::kPageSize, 0u);
        for (quint64 i = 0; i < count; ++i)
            block[i] = quint32(i * 2654435761u);
        // Mismatches are counted and compared once, so a large block gives one failure line rather
        // than one per wrong value.
        quint64 wrong = 0;
        for (quint64 i = 0; i < count; ++i)
            wrong += block[i] != quint32(i * 2654435761u);
        QCOMPARE(wrong, quint64(0));
    }
}

void TestHugePageBlock::movedBlockKeepsItsMemory()
{
    HugePageBlock<char> first = hugePageBlock<char>(10);
    first[9] = 'x';
    char *const where = first.get();
    HugePageBlock<char> second = std::move(first);
    // The move hands the memory to second and leaves first empty, so only one owner ever releases
    // it.
    QVERIFY(!first);
    QCOMPARE(second.get(), where);
    QCOMPARE(second[9], 'x');
    second.reset();
    QVERIFY(!second);
}

void TestHugePageBlock::impossibleSizeIsRefused()
{
    // Neither count can be met: the first times eight bytes exceeds size_t, and the second cannot
    // be rounded up to a whole page without overflowing. Each must throw rather than wrap to a
    // small block.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, hugePageBlock<quint64>(std::size_t(-1) / 4));
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, hugePageBlock<char>(std::size_t(-1) - 5));
}

void TestHugePageBlock::chunkedArrayKeepsEveryValue_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    // 15, 16 and 17 sit around the chunk size of 16, where a new chunk is first needed; 16 * 20 +
    // 3 = 323 values span 21 chunks.
    QTest::newRow("one chunk less one") << 15;
    QTest::newRow("one chunk") << 16;
    QTest::newRow("one chunk and one") << 17;
    QTest::newRow("many chunks") << 16 * 20 + 3;
}

void TestHugePageBlock::chunkedArrayKeepsEveryValue()
{
    QFETCH(int, count);
    struct Value {
        int number;
        char mark;
    };
    ChunkedArray<Value, 16> values;
    for (int i = 0; i < count; ++i) {
        Value &v = values.append();
        v.number = i * 7;
        v.mark = char('a' + i % 26);
        QCOMPARE(values.size(), std::size_t(i + 1));
    }
    QCOMPARE(values.size(), std::size_t(count));
    // Reading back through a const reference checks the const overload of at().
    const ChunkedArray<Value, 16> &read = values;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(read.at(std::size_t(i)).number, i * 7);
        QCOMPARE(read.at(std::size_t(i)).mark, char('a' + i % 26));
    }
}

// Rows point at each other by address while more are appended.
void TestHugePageBlock::appendedValuesNeverMove()
{
    ChunkedArray<int, 8> values;
    std::vector<int *> where;
    for (int i = 0; i < 200; ++i) {
        int &v = values.append();
        v = i;
        where.push_back(&v);
    }
    for (int i = 0; i < 200; ++i) {
        // 200 values in chunks of 8 take 25 chunks, and every earlier value must still be at the
        // address append() gave it.
        QCOMPARE(&values.at(std::size_t(i)), where[std::size_t(i)]);
        QCOMPARE(*where[std::size_t(i)], i);
    }
}

// After clear() the array is empty and the next values go where the first
// ones were, in the blocks already taken.
void TestHugePageBlock::clearedArrayUsesItsBlocksAgain()
{
    ChunkedArray<int, 8> values;
    for (int i = 0; i < 20; ++i)
        values.append() = i;
    const std::size_t capacity = values.capacityBytes();
    const int *first = &values.at(0);
    values.clear();
    QCOMPARE(values.size(), std::size_t(0));
    for (int i = 0; i < 20; ++i)
        values.append() = 100 + i;
    // Refilling with the same 20 values needs no new memory, and value 0 lands where the first
    // value 0 was.
    QCOMPARE(values.capacityBytes(), capacity);
    QCOMPARE(&values.at(0), first);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(values.at(std::size_t(i)), 100 + i);
    values.clear();
    for (int i = 0; i < 30; ++i)
        values.append() = i;
    // 20 values fill 3 chunks of 8, but 30 need a fourth, so the test expects capacityBytes to
    // grow past the earlier figure.
    QVERIFY(values.capacityBytes() > capacity);
    QCOMPARE(values.at(29), 29);
}

QTEST_APPLESS_MAIN(TestHugePageBlock)
#include "tst_HugePageBlock.moc"
