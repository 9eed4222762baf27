// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Many texts kept in large blocks that never move, so that other records can
// point at them: the export's descriptions. Each text is stored after its
// length: one byte below 255, else the byte 255 and four bytes.

#include "export/HugePageBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class TextArena {
public:
    // A copy of `text`, to be read back by text(); *copy is where its bytes
    // are (they may be changed in place, not lengthened).
    const char *store(std::string_view text, char **copy)
    {
        const std::size_t head = text.size() < 255 ? 1 : 5;
        const std::size_t size = head + text.size();
        if (m_blocks.empty() || m_used + size > m_capacity)
            newBlock(size);
        char *at = m_blocks[m_current].get() + m_used;
        if (head == 1) {
            at[0] = static_cast<char>(static_cast<uint8_t>(text.size()));
        } else {
            at[0] = static_cast<char>(255);
            const uint32_t n = static_cast<uint32_t>(text.size());
            std::memcpy(at + 1, &n, sizeof n);
        }
        std::memcpy(at + head, text.data(), text.size());
        *copy = at + head;
        m_used += size;
        return at;
    }

    // The text stored at `stored`.
    static std::string_view text(const char *stored)
    {
        const uint8_t first = static_cast<uint8_t>(stored[0]);
        if (first < 255)
            return { stored + 1, first };
        uint32_t n = 0;
        std::memcpy(&n, stored + 1, sizeof n);
        return { stored + 5, n };
    }

    std::size_t blockCount() const { return m_blocks.size(); }

    // No texts, the blocks kept for the next ones (every text stored so far
    // is gone).
    void clear();

    static constexpr std::size_t kBlock = std::size_t(4) << 20;

private:
    void newBlock(std::size_t size);

    std::vector<HugePageBlock<char>> m_blocks;
    std::vector<std::size_t> m_sizes; // of each block
    std::size_t m_current = 0; // the block being filled, when any
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};
