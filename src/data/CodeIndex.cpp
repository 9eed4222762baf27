// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CodeIndex.h"

#include "data/Database.h"

#include <QString>

namespace {

constexpr int kInitialBits = 10;
constexpr size_t kInitialSlots = size_t(1) << kInitialBits;

inline char foldByte(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool isAscii(std::string_view code)
{
    for (char c : code)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

CodeIndex::CodeIndex(CodeCase rule) :
      m_slots(kInitialSlots), m_rule(rule), m_shift(64 - kInitialBits)
{ }

CodeCase CodeIndex::ruleOf(const Database &db)
{
    return db.isServer() ? CodeCase::Full : CodeCase::Ascii;
}

std::string CodeIndex::folded(std::string_view code, CodeCase rule)
{
    if (rule == CodeCase::Full && !isAscii(code)) {
        const QByteArray f
            = QString::fromUtf8(code.data(), qsizetype(code.size())).toCaseFolded().toUtf8();
        return std::string(f.constData(), size_t(f.size()));
    }
    std::string out(code);
    for (char &c : out)
        c = foldByte(c);
    return out;
}

QString CodeIndex::folded(const QString &code, CodeCase rule)
{
    const QByteArray utf8 = code.toUtf8();
    const std::string f = folded(std::string_view(utf8.constData(), size_t(utf8.size())), rule);
    return QString::fromUtf8(f.data(), qsizetype(f.size()));
}

bool CodeIndex::same(std::string_view a, std::string_view b, CodeCase rule)
{
    return folded(a, rule) == folded(b, rule);
}

bool CodeIndex::same(const QString &a, const QString &b, CodeCase rule)
{
    return folded(a, rule) == folded(b, rule);
}

QString CodeIndex::collation(SqlDialect dialect)
{
    return dialect == SqlDialect::Postgres ? QStringLiteral("corvan_nocase")
                                           : QStringLiteral("NOCASE");
}

QString CodeIndex::serverCollationSql()
{
    // ICU at the second strength: letters compared without their case,
    // accents kept. Not deterministic, so equal codes may differ in bytes.
    return QStringLiteral("CREATE COLLATION IF NOT EXISTS corvan_nocase (provider = icu, "
                          "locale = 'und-u-ks-level2', deterministic = false)");
}

QString CodeIndex::orderSql(SqlDialect dialect, const QString &column)
{
    // A file's code fields are declared NOCASE: its own index serves them.
    // A server's fold every letter's case: lowered in ICU, then by bytes,
    // which keeps codes the server holds equal side by side and sorts plain
    // codes as the file does.
    if (dialect == SqlDialect::Postgres)
        return QStringLiteral("(lower(CAST(%1 AS TEXT) COLLATE \"und-x-icu\") COLLATE \"C\")")
            .arg(column);
    return column;
}

bool CodeIndex::pack(std::string_view code, uint64_t *word)
{
    // A code never holds a NUL byte, so zero padding keeps lengths apart.
    if (code.empty() || code.size() > 8)
        return false;
    uint64_t w = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const auto b = static_cast<unsigned char>(foldByte(code[i]));
        if (b == 0)
            return false;
        w |= uint64_t(b) << (8 * i);
    }
    *word = w;
    return true;
}

size_t CodeIndex::slot(uint64_t word) const
{
    // The top bits of the product depend on every byte of the code.
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t((word * 0x9E3779B97F4A7C15ull) >> m_shift) & mask;
    while (m_slots[i].word != 0 && m_slots[i].word != word)
        i = (i + 1) & mask;
    return i;
}

void CodeIndex::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    --m_shift;
    for (const Slot &o : old)
        if (o.word != 0)
            m_slots[slot(o.word)] = o;
}

size_t CodeIndex::add(std::string_view code, bool *added)
{
    if (m_rule == CodeCase::Full && !isAscii(code)) {
        const std::string key = folded(code, CodeCase::Full);
        return addFolded(key, added);
    }
    return addFolded(code, added);
}

size_t CodeIndex::addFolded(std::string_view code, bool *added)
{
    if (added)
        *added = false;
    uint64_t w = 0;
    if (pack(code, &w)) {
        size_t s = slot(w);
        if (m_slots[s].word == w)
            return m_slots[s].number;
        // Linear probing stays short below two thirds full.
        if ((m_shortCount + 1) * 3 > m_slots.size() * 2) {
            grow();
            s = slot(w);
        }
        m_slots[s] = { w, m_count };
        ++m_shortCount;
    } else {
        const auto [it, inserted] = m_long.emplace(folded(code), m_count);
        if (!inserted)
            return it->second;
    }
    if (added)
        *added = true;
    return m_count++;
}

size_t CodeIndex::find(std::string_view code) const
{
    if (m_rule == CodeCase::Full && !isAscii(code)) {
        const std::string key = folded(code, CodeCase::Full);
        return findFolded(key);
    }
    return findFolded(code);
}

size_t CodeIndex::findFolded(std::string_view code) const
{
    uint64_t w = 0;
    if (pack(code, &w)) {
        const size_t s = slot(w);
        return m_slots[s].word == w ? m_slots[s].number : npos;
    }
    const auto it = m_long.find(folded(code));
    return it == m_long.end() ? npos : it->second;
}
