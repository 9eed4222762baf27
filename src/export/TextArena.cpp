// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TextArena.h"

#include <algorithm>

// The next block kept from before clear() when the text fits it; else a new
// one. A text longer than a block gets a block of its own size.
void TextArena::newBlock(std::size_t size)
{
    const std::size_t next = m_blocks.empty() ? 0 : m_current + 1;
    if (next < m_blocks.size() && m_sizes[next] >= size) {
        m_current = next;
        m_capacity = m_sizes[next];
        m_used = 0;
        return;
    }
    m_capacity = std::max(kBlock, size);
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(next), hugePageBlock<char>(m_capacity));
    m_sizes.insert(m_sizes.begin() + std::ptrdiff_t(next), m_capacity);
    m_current = next;
    m_used = 0;
}

void TextArena::clear()
{
    m_current = 0;
    m_used = 0;
    m_capacity = m_blocks.empty() ? 0 : m_sizes[0];
}
