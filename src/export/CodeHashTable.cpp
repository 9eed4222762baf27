// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/CodeHashTable.h"

// A power of two, as every mask needs; grow only doubles it.
CodeHashTable::CodeHashTable() : m_slots(1024) { }

// Twice the slots, every packed key placed again.
void CodeHashTable::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.key == 0)
            continue;
        std::size_t i = hash(s.key) & mask;
        // Old keys are distinct, so each takes the first free slot, its id kept.
        while (m_slots[i].key != 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

uint32_t CodeHashTable::idOfLong(std::string_view key)
{
    // Shares m_count with the packed keys, so numbering follows first sight across both tables.
    const auto [it, added] = m_long.try_emplace(std::string(key), m_count);
    if (added)
        ++m_count;
    return it->second;
}
