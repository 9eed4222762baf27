#pragma once
// Numbers customer codes in the order they are first met, comparing them as
// the engine's NOCASE collation does (ASCII letters without regard to case,
// every other byte as it is). Built for scans of a million movements: a code
// of up to eight bytes (every code typed in ASCII) is one machine word in an
// open-addressing table; longer UTF-8 codes go to an ordinary map.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CodeIndex {
public:
    CodeIndex();

    // The number of `code`; a new code gets the next one and sets *added.
    size_t add(std::string_view code, bool *added = nullptr);
    // The number of `code`, or npos.
    size_t find(std::string_view code) const;
    size_t size() const { return m_count; }

    static constexpr size_t npos = size_t(-1);

    // The code folded to lower case ASCII, as the engine compares it.
    static std::string folded(std::string_view code);

private:
    static bool pack(std::string_view code, uint64_t *word);
    size_t slot(uint64_t word) const;
    void grow();

    struct Slot {
        uint64_t word = 0; // 0: empty (no code packs to 0)
        size_t number = 0;
    };
    std::vector<Slot> m_slots;
    int m_shift;
    size_t m_shortCount = 0;
    std::unordered_map<std::string, size_t> m_long;
    size_t m_count = 0;
};
