// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbers for byte strings, in the order they are first seen: the first key
// gets 0, the next new one 1, and so on. Made for a great many lookups of few
// distinct short keys (the customer codes of the export): every key of one to
// seven bytes is looked up as one packed integer in an open-addressing table;
// the empty key and longer ones by their text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CodeHashTable {
public:
    CodeHashTable();

    uint32_t idOf(std::string_view key)
    {
        if (key.empty() || key.size() > 7)
            return idOfLong(key);
        // The key's bytes, then its length in the last byte: never 0, which
        // marks a free slot.
        char bytes[8] = {};
        std::memcpy(bytes, key.data(), key.size());
        bytes[7] = static_cast<char>(key.size());
        uint64_t packed = 0;
        std::memcpy(&packed, bytes, sizeof packed);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(packed) & mask;; i = (i + 1) & mask) {
            if (m_slots[i].key == packed)
                return m_slots[i].id;
            if (m_slots[i].key == 0) {
                const uint32_t id = m_count++;
                m_slots[i] = { packed, id };
                if (++m_packed * 2 > m_slots.size())
                    grow();
                return id;
            }
        }
    }

    // How many keys have a number.
    std::size_t size() const { return m_count; }

private:
    struct Slot {
        uint64_t key;
        uint32_t id;
    };

    static std::size_t hash(uint64_t key)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20);
    }

    void grow();
    uint32_t idOfLong(std::string_view key);

    std::vector<Slot> m_slots;
    std::size_t m_packed = 0;
    std::unordered_map<std::string, uint32_t> m_long;
    uint32_t m_count = 0;
};
