// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory in large blocks, for data built once and then read many times (the
// export holds the whole movement archive in them). Where the system offers
// it, a block is taken in huge pages: a million movements then cost a few
// hundred page faults instead of some twenty thousand.
//
// A block holds trivial types only: its memory is neither zeroed nor
// constructed. It is given back when its HugePageBlock goes.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace HugePages {

inline constexpr std::size_t kPageSize = std::size_t(2) << 20;

// `bytes` rounded up to whole huge pages, at least one.
std::size_t roundedSize(std::size_t bytes);
// A block of roundedSize(bytes), aligned to a huge page. Throws std::bad_alloc.
void *allocate(std::size_t bytes);
void release(void *block);

} // namespace HugePages

struct HugePageRelease {
    void operator()(void *block) const { HugePages::release(block); }
};

template<typename T> using HugePageBlock = std::unique_ptr<T[], HugePageRelease>;

// A block with room for at least `count` values of T.
template<typename T> HugePageBlock<T> hugePageBlock(std::size_t count)
{
    static_assert(
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > (static_cast<std::size_t>(-1) - HugePages::kPageSize) / sizeof(T))
        throw std::bad_alloc();
    return HugePageBlock<T>(static_cast<T *>(HugePages::allocate(count * sizeof(T))));
}

// Values appended one at a time, kept in blocks of kChunk: a million of them
// never need one huge block nor a copy while a vector grows, and a value once
// appended never moves (until clear()).
template<typename T, std::size_t kChunk = 65536> class ChunkedArray {
public:
    T &append()
    {
        if (m_size == m_chunks.size() * kChunk)
            m_chunks.push_back(hugePageBlock<T>(kChunk));
        ++m_size;
        return at(m_size - 1);
    }
    T &at(std::size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    const T &at(std::size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    std::size_t size() const { return m_size; }
    // No values, the blocks kept for the next ones.
    void clear() { m_size = 0; }
    // The bytes the blocks hold.
    std::size_t capacityBytes() const { return m_chunks.size() * kChunk * sizeof(T); }

private:
    std::vector<HugePageBlock<T>> m_chunks;
    std::size_t m_size = 0;
};
