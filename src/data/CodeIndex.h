// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbers customer codes in the order they are first met, comparing them by
// the ledger's rule for "the same code", which is its engine's collation of
// the code fields: on a file NOCASE (ASCII letters without regard to case,
// every other byte as it is), on a server the case-insensitive ICU collation
// (the case of every letter ignored, accents not: "ÈA1" is "èa1", not "ea1"). Built for scans of a
// million movements: a code of up to eight bytes (every code typed in ASCII) is one machine word in
// an open-addressing table; longer UTF-8 codes go to an ordinary map.

// This is the one place of that rule: the fold below (for the scans that
// group codes themselves), the collation the code fields are declared with
// (for every comparison the engine makes: the balance, the relation, the
// unique index, a whole-code search) and the order that keeps equal codes
// side by side.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Database;

#include "data/Engine.h"

#include <QString>

// How a ledger's engine tells two codes apart.
enum class CodeCase {
    Ascii, // a file: only A-Z folded
    Full, // a server: the case of every letter folded
};

class CodeIndex {
public:
    explicit CodeIndex(CodeCase rule = CodeCase::Ascii);

    // The rule of the ledger `db` is.
    static CodeCase ruleOf(const Database &db);

    // The number of `code`; a new code gets the next one and sets *added.
    size_t add(std::string_view code, bool *added = nullptr);
    // The number of `code`, or npos.
    size_t find(std::string_view code) const;
    size_t size() const { return m_count; }

    static constexpr size_t npos = size_t(-1);

    // The code folded as the rule compares it: two codes are the same
    // customer's exactly when their folded forms are equal.
    static std::string folded(std::string_view code, CodeCase rule = CodeCase::Ascii);
    static QString folded(const QString &code, CodeCase rule);
    // True when `a` and `b` name the same customer under `rule`.
    static bool same(std::string_view a, std::string_view b, CodeCase rule);
    static bool same(const QString &a, const QString &b, CodeCase rule);

    // SQL: the collation the code fields of a ledger of `dialect` are
    // declared with, which compares codes by the rule.
    static QString collation(SqlDialect dialect);
    // SQL: what makes that collation on a server (run before the tables).
    static QString serverCollationSql();
    // SQL: the order of the code `column`, equal codes side by side.
    static QString orderSql(SqlDialect dialect, const QString &column);

private:
    size_t addFolded(std::string_view code, bool *added);
    size_t findFolded(std::string_view code) const;
    static bool pack(std::string_view code, uint64_t *word);
    size_t slot(uint64_t word) const;
    void grow();

    struct Slot {
        uint64_t word = 0; // 0: empty (no code packs to 0)
        size_t number = 0;
    };
    std::vector<Slot> m_slots;
    CodeCase m_rule;
    int m_shift;
    size_t m_shortCount = 0;
    std::unordered_map<std::string, size_t> m_long;
    size_t m_count = 0;
};
