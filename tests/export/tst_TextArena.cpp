// SPDX-License-Identifier: GPL-3.0-or-later
// The export's store of descriptions: every text comes back as it went in,
// whatever its length, and stays where it is while more are stored.
#include "export/TextArena.h"

#include <QTest>

#include <string>
#include <vector>

class TestTextArena : public QObject {
    Q_OBJECT
private slots:
    void textComesBackWhole_data();
    void textComesBackWhole();
    void copyIsWhereTheBytesAre();
    void textsStayWhileMoreAreStored();
    void textLargerThanABlock();
    void clearedArenaUsesItsBlocksAgain();
};

namespace {

std::string sample(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i * 31));
    return s;
}

} // namespace

void TestTextArena::textComesBackWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("254: one length byte") << 254;
    QTest::newRow("255: five length bytes") << 255;
    QTest::newRow("256") << 256;
    QTest::newRow("65536") << 65536;
    QTest::newRow("a megabyte") << (1 << 20);
}

void TestTextArena::textComesBackWhole()
{
    QFETCH(int, size);
    TextArena arena;
    char *copy = nullptr;
    // Texts before and after, so that a wrong length shows in its neighbours.
    const char *before = arena.store("before", &copy);
    const std::string text = sample(std::size_t(size), 'x');
    const char *stored = arena.store(text, &copy);
    const char *after = arena.store(std::string_view("\0\xff after", 8), &copy);
    QCOMPARE(TextArena::text(before), std::string_view("before"));
    QCOMPARE(TextArena::text(stored).size(), text.size());
    QVERIFY(TextArena::text(stored) == text);
    QVERIFY(TextArena::text(after) == std::string_view("\0\xff after", 8));
}

// The caller changes the bytes it was given (CR and LF become blanks) and
// reads the changed text back.
void TestTextArena::copyIsWhereTheBytesAre()
{
    TextArena arena;
    for (const std::size_t size : { std::size_t(3), std::size_t(300) }) {
        std::string text = sample(size, 'a');
        text[1] = '\n';
        char *copy = nullptr;
        const char *stored = arena.store(text, &copy);
        QVERIFY(copy);
        QVERIFY(std::string_view(copy, size) == text);
        copy[1] = ' ';
        text[1] = ' ';
        QVERIFY(TextArena::text(stored) == text);
    }
}

// Some forty megabytes of texts of every length up to 600 bytes: they fill
// many blocks, and each still reads back as it was stored.
void TestTextArena::textsStayWhileMoreAreStored()
{
    TextArena arena;
    std::vector<const char *> stored;
    std::size_t bytes = 0;
    for (std::size_t i = 0; bytes < 10 * TextArena::kBlock; ++i) {
        char *copy = nullptr;
        const std::string text = sample(i % 601, char(i));
        stored.push_back(arena.store(text, &copy));
        bytes += text.size() + 1;
    }
    QVERIFY(arena.blockCount() >= 10);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (TextArena::text(stored[i]) != sample(i % 601, char(i)))
            QFAIL(qPrintable(QStringLiteral("text %1 changed").arg(i)));
    }
}

// A text larger than a block gets a block of its own; the texts around it
// are kept.
void TestTextArena::textLargerThanABlock()
{
    TextArena arena;
    char *copy = nullptr;
    const char *small = arena.store("small", &copy);
    // Each several blocks long, so that one written past its room would run
    // into the other or out of the memory taken.
    const std::string large = sample(3 * TextArena::kBlock + 12345, 'L');
    const char *big = arena.store(large, &copy);
    const std::string larger = sample(4 * TextArena::kBlock + 1, 'M');
    const char *bigger = arena.store(larger, &copy);
    const char *next = arena.store("next", &copy);
    QVERIFY(TextArena::text(big) == large);
    QVERIFY(TextArena::text(bigger) == larger);
    QCOMPARE(TextArena::text(small), std::string_view("small"));
    QCOMPARE(TextArena::text(next), std::string_view("next"));
    QCOMPARE(arena.blockCount(), std::size_t(4));
}

// After clear() the next texts go into the blocks already taken, a text
// larger than any of them into a new block of its own; each reads back as
// stored.
void TestTextArena::clearedArenaUsesItsBlocksAgain()
{
    TextArena arena;
    char *copy = nullptr;
    auto fill = [&](char seed) {
        std::vector<const char *> stored;
        for (std::size_t bytes = 0; bytes < 2 * TextArena::kBlock + 100; bytes += 501)
            stored.push_back(arena.store(sample(500, seed), &copy));
        return stored;
    };
    fill('a');
    QCOMPARE(arena.blockCount(), std::size_t(3));
    for (int round = 0; round < 3; ++round) {
        arena.clear();
        const char seed = char('b' + round);
        const std::vector<const char *> stored = fill(seed);
        QCOMPARE(arena.blockCount(), std::size_t(3));
        for (const char *text : stored)
            QVERIFY(TextArena::text(text) == sample(500, seed));
    }
    arena.clear();
    const char *first = arena.store("first", &copy);
    const std::string large = sample(TextArena::kBlock + 1, 'L');
    const char *big = arena.store(large, &copy);
    const char *after = arena.store("after", &copy);
    QCOMPARE(arena.blockCount(), std::size_t(4));
    QCOMPARE(TextArena::text(first), std::string_view("first"));
    QVERIFY(TextArena::text(big) == large);
    QCOMPARE(TextArena::text(after), std::string_view("after"));
}

QTEST_APPLESS_MAIN(TestTextArena)
#include "tst_TextArena.moc"
