#include "export/ArchiveExport.h"

#include "app/InputRoutines.h"
#include "data/Database.h"

#include <QSaveFile>
#include <QSqlDriver>
#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The archive is read in one forward scan in the order of entry (the table's
// own order, which costs no sort in the engine) and kept in memory in a compact
// form; it is then put in customer and date order here. On a million movements
// this is several times faster than asking the engine for the sorted result,
// which has to look every row up again through the customer index.

namespace {

sqlite3 *rawHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

struct StatementDeleter {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Text for the file, in the system's code page. Stored text is UTF-8; where
// the code page is UTF-8 too (every system but older Windows set-ups) it is
// copied byte for byte.
class SystemText {
public:
    SystemText() : m_encoder(QStringConverter::System, QStringConverter::Flag::Stateless)
    {
        const QByteArray probe = m_encoder.encode(QStringLiteral("\u00e8\u20ac"));
        m_utf8 = probe == QByteArray("\xc3\xa8\xe2\x82\xac");
    }

    std::string encode(const QString &text)
    {
        const QByteArray bytes = m_encoder.encode(text);
        return std::string(bytes.constData(), size_t(bytes.size()));
    }

    std::string fromStored(std::string_view utf8)
    {
        if (m_utf8)
            return std::string(utf8);
        return encode(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }

    bool isUtf8() const { return m_utf8; }

private:
    QStringEncoder m_encoder;
    bool m_utf8 = true;
};

// Descriptions live in large blocks that never move, so rows can point at them.
class TextArena {
public:
    char *store(const char *text, size_t size)
    {
        if (m_blocks.empty() || m_used + size > m_capacity) {
            m_capacity = std::max(kBlock, size);
            m_blocks.push_back(std::make_unique<char[]>(m_capacity));
            m_used = 0;
        }
        char *at = m_blocks.back().get() + m_used;
        std::memcpy(at, text, size);
        m_used += size;
        return at;
    }

private:
    static constexpr size_t kBlock = size_t(4) << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

struct Row {
    const char *description;
    uint32_t descriptionSize;
    uint32_t code;  // index into the code table
    uint32_t date;  // yyyymmdd
    int32_t minus;  // TokenMinus
    int32_t plus;   // TokenPlus
};

// Rows in chunks, so a million rows never need one huge block nor its copy
// while a vector grows.
class RowStore {
public:
    Row &append()
    {
        if (m_size % kChunk == 0)
            m_chunks.push_back(std::make_unique<Row[]>(kChunk));
        ++m_size;
        return at(m_size - 1);
    }
    Row &at(size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    const Row &at(size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kChunk = 65536;
    std::vector<std::unique_ptr<Row[]>> m_chunks;
    size_t m_size = 0;
};

struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept
    {
        return std::hash<std::string_view>{}(s);
    }
};
using BytesMap = std::unordered_map<std::string, uint32_t, BytesHash, std::equal_to<>>;

// Customer codes compare without regard to the case of the letters A-Z (as the
// engine orders and relates them), so "c01" and "C01" are one customer; each
// line still shows the code as it is stored in its row.
class CodeTable {
public:
    explicit CodeTable(SystemText &text) : m_text(text) { }

    uint32_t idOf(std::string_view stored)
    {
        if (m_last != UINT32_MAX && stored == std::string_view(m_storedKeys[m_last]))
            return m_last;
        auto it = m_ids.find(stored);
        if (it == m_ids.end()) {
            const uint32_t id = uint32_t(m_storedKeys.size());
            it = m_ids.emplace(std::string(stored), id).first;
            m_storedKeys.emplace_back(stored);
            m_output.push_back(m_text.fromStored(stored));
            m_group.push_back(groupOf(stored));
        }
        m_last = it->second;
        return m_last;
    }

    const std::string &output(uint32_t code) const { return m_output[code]; }
    uint32_t group(uint32_t code) const { return m_group[code]; }
    size_t groupCount() const { return m_groupKeys.size(); }

    // The position of each customer in the engine's order of codes.
    std::vector<uint32_t> groupRanks() const
    {
        std::vector<uint32_t> byKey(m_groupKeys.size());
        for (uint32_t i = 0; i < byKey.size(); ++i)
            byKey[i] = i;
        std::sort(byKey.begin(), byKey.end(),
                  [this](uint32_t a, uint32_t b) { return m_groupKeys[a] < m_groupKeys[b]; });
        std::vector<uint32_t> rank(byKey.size());
        for (uint32_t r = 0; r < byKey.size(); ++r)
            rank[byKey[r]] = r;
        return rank;
    }

private:
    uint32_t groupOf(std::string_view stored)
    {
        std::string folded(stored);
        for (char &c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        auto it = m_groups.find(folded);
        if (it == m_groups.end()) {
            it = m_groups.emplace(folded, uint32_t(m_groupKeys.size())).first;
            m_groupKeys.push_back(folded);
        }
        return it->second;
    }

    SystemText &m_text;
    BytesMap m_ids;
    BytesMap m_groups;
    std::vector<std::string> m_storedKeys;
    std::vector<std::string> m_output;
    std::vector<uint32_t> m_group;
    std::vector<std::string> m_groupKeys;
    uint32_t m_last = UINT32_MAX;
};

uint32_t dateKey(const QDate &d)
{
    return uint32_t(d.year() * 10000 + d.month() * 100 + d.day());
}

// Stored dates are 'YYYY-MM-DD' (the engine refuses anything else).
bool parseStoredDate(const char *s, int n, uint32_t *key)
{
    if (!s || n != 10 || s[4] != '-' || s[7] != '-')
        return false;
    uint32_t v = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + uint32_t(s[i] - '0');
    }
    *key = v;
    return true;
}

// Dates as the file shows them, each formatted once.
class DateTexts {
public:
    DateTexts(const QLocale &regional, SystemText &text) : m_regional(regional), m_text(text) { }

    const std::string &text(uint32_t key)
    {
        if (key == m_lastKey)
            return *m_last;
        auto it = m_cache.find(key);
        if (it == m_cache.end()) {
            const QDate d(int(key / 10000), int(key / 100 % 100), int(key % 100));
            it = m_cache.emplace(key, m_text.encode(ArchiveExport::formatDate(d, m_regional)))
                     .first;
        }
        m_lastKey = key;
        m_last = &it->second;
        return *m_last;
    }

private:
    const QLocale &m_regional;
    SystemText &m_text;
    std::unordered_map<uint32_t, std::string> m_cache;
    uint32_t m_lastKey = UINT32_MAX;
    const std::string *m_last = nullptr;
};

// The output file, written through a large buffer.
class LineWriter {
public:
    explicit LineWriter(QSaveFile &file) : m_file(file) { m_buffer.reserve(kFlushAt + 4096); }

    void text(std::string_view s) { m_buffer.append(s); }
    void bar() { m_buffer.push_back('|'); }

    // A blank (or the minus sign), the digits, one blank.
    void number(int64_t v)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        if (v >= 0)
            m_buffer.push_back(' ');
        m_buffer.append(digits, size_t(end - digits));
        m_buffer.push_back(' ');
    }

    bool endLine()
    {
        m_buffer.append("\r\n", 2);
        return m_buffer.size() < kFlushAt || flush();
    }

    bool flush()
    {
        if (!m_buffer.empty()
            && m_file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
            return false;
        m_buffer.clear();
        return true;
    }

private:
    static constexpr size_t kFlushAt = size_t(1) << 20;
    QSaveFile &m_file;
    std::string m_buffer;
};

} // namespace

QString ArchiveExport::formatDate(const QDate &date, const QLocale &regional)
{
    return regional.toString(date, QLocale::ShortFormat);
}

bool ArchiveExport::cutoffFromText(const QString &text, const QLocale &regional, QDate *cutoff)
{
    *cutoff = QDate();
    if (text.trimmed().isEmpty())
        return true;
    QString rewritten;
    if (!VerificaData(text, regional, &rewritten))
        return false;
    *cutoff = DataRegionale(rewritten, regional);
    return cutoff->isValid();
}

ArchiveExport::Result ArchiveExport::run(const Settings &settings)
{
    Result result;
    auto fail = [&result](Status status, const QString &why) {
        result.status = status;
        result.error = why;
        return result;
    };

    QString error;
    const std::unique_ptr<Database> db = Database::open(settings.databasePath, &error);
    if (!db)
        return fail(Status::DatabaseUnavailable, error);
    sqlite3 *raw = rawHandle(db->handle());
    if (!raw)
        return fail(Status::DatabaseUnavailable, QStringLiteral("no engine handle"));
    auto engineError = [&] {
        return fail(Status::DatabaseError, QString::fromUtf8(sqlite3_errmsg(raw)));
    };

    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(raw,
                           "SELECT RifCliente, Data, Descrizione, TokenMinus, TokenPlus"
                           " FROM History ORDER BY Indice",
                           -1, &prepared, nullptr)
        != SQLITE_OK)
        return engineError();
    const Statement statement(prepared);

    int step = sqlite3_step(prepared);
    if (step == SQLITE_DONE)
        return fail(Status::EmptyArchive, {});
    if (step != SQLITE_ROW)
        return engineError();

    QSaveFile file(settings.outputPath);
    if (settings.outputPath.isEmpty() || !file.open(QIODevice::WriteOnly))
        return fail(Status::FileError, file.errorString());

    SystemText systemText;
    CodeTable codes(systemText);
    TextArena descriptions;
    RowStore rows;
    std::string converted;
    for (; step == SQLITE_ROW; step = sqlite3_step(prepared)) {
        Row &row = rows.append();
        const auto *code = reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0));
        row.code = codes.idOf(std::string_view(code ? code : "", size_t(sqlite3_column_bytes(prepared, 0))));
        const auto *date = reinterpret_cast<const char *>(sqlite3_column_text(prepared, 1));
        if (!parseStoredDate(date, sqlite3_column_bytes(prepared, 1), &row.date))
            return fail(Status::DatabaseError,
                        QStringLiteral("History.Data is not a date: ") + QString::fromUtf8(date));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(prepared, 2));
        std::string_view description(text ? text : "", size_t(sqlite3_column_bytes(prepared, 2)));
        if (!systemText.isUtf8()) {
            converted = systemText.fromStored(description);
            description = converted;
        }
        char *stored = descriptions.store(description.data(), description.size());
        // A description written over several lines must stay on its own line.
        for (size_t i = 0; i < description.size(); ++i)
            if (stored[i] == '\r' || stored[i] == '\n')
                stored[i] = ' ';
        row.description = stored;
        row.descriptionSize = uint32_t(description.size());
        row.minus = sqlite3_column_int(prepared, 3);
        row.plus = sqlite3_column_int(prepared, 4);
    }
    if (step != SQLITE_DONE)
        return engineError();

    // Customer order (a stable counting sort keeps the order of entry within a
    // customer), then date order within each customer.
    const std::vector<uint32_t> rank = codes.groupRanks();
    std::vector<uint32_t> start(codes.groupCount() + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        ++start[rank[codes.group(rows.at(i).code)] + 1];
    for (size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    std::vector<uint32_t> order(rows.size());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < rows.size(); ++i)
            order[next[rank[codes.group(rows.at(i).code)]]++] = uint32_t(i);
    }
    auto byDate = [&rows](uint32_t a, uint32_t b) { return rows.at(a).date < rows.at(b).date; };
    for (size_t g = 0; g + 1 < start.size(); ++g) {
        const auto first = order.begin() + start[g], last = order.begin() + start[g + 1];
        if (!std::is_sorted(first, last, byDate))
            std::stable_sort(first, last, byDate);
    }

    DateTexts dates(settings.regional, systemText);
    const std::string carried = systemText.encode(settings.carriedForward);
    LineWriter out(file);
    bool written = true;
    out.text(systemText.encode(formatDate(settings.today, settings.regional)));
    written = out.endLine();

    auto movementLine = [&](const Row &row) {
        out.text(codes.output(row.code));
        out.bar();
        out.text(dates.text(row.date));
        out.bar();
        out.text(std::string_view(row.description, row.descriptionSize));
        out.bar();
        out.number(row.minus);
        out.bar();
        out.number(row.plus);
        ++result.movementLines;
        return out.endLine();
    };

    const bool cutoff = settings.cutoff.isValid();
    const uint32_t cutoffKey = cutoff ? dateKey(settings.cutoff) : 0;
    for (size_t g = 0; written && g + 1 < start.size(); ++g) {
        // Totals of the movements before the cut-off, wide enough for any
        // number of rows.
        int64_t plus = 0, minus = 0;
        bool carriedDone = false;
        for (uint32_t i = start[g]; written && i < start[g + 1]; ++i) {
            const Row &row = rows.at(order[i]);
            if (cutoff) {
                if (row.date < cutoffKey) {
                    plus += row.plus;
                    minus += row.minus;
                    continue;
                }
                // Decided once, at the first movement on or after the cut-off,
                // so later movements never count as earlier ones.
                if (!carriedDone) {
                    carriedDone = true;
                    if (plus > 0 || minus > 0) {
                        out.text(codes.output(row.code));
                        out.bar();
                        out.text(dates.text(row.date));
                        out.bar();
                        out.text(carried);
                        out.bar();
                        out.number(minus);
                        out.bar();
                        out.number(plus);
                        ++result.carriedLines;
                        if (!out.endLine()) {
                            written = false;
                            break;
                        }
                    }
                }
            }
            written = movementLine(row);
        }
    }
    if (!written || !out.flush() || !file.commit())
        return fail(Status::FileError, file.errorString());
    return result;
}
