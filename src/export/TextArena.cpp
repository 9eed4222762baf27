// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TextArena.h"

#include <algorithm>

// A text longer than a block gets a block of its own size.
void TextArena::newBlock(std::size_t size)
{
    m_capacity = std::max(kBlock, size);
    m_blocks.push_back(hugePageBlock<char>(m_capacity));
    m_used = 0;
}
