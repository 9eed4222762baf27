// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ArchiveExport.h"

#include "core/InputRoutines.h"
#include "data/ArchiveScan.h"
#include "data/AtomicFile.h"
#include "data/CodeIndex.h"
#include "data/Database.h"
#include "data/LedgerFiles.h"
#include "export/CodeHashTable.h"
#include "export/HugePageBlock.h"
#include "export/TextArena.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

// The archive is read in one forward scan in the table's own order (which
// costs the engine no sort) and kept in memory in a compact form; it is then
// put in customer and date order here, movements of one date in their order
// of entry (Indice). On a million movements this is several times faster than
// asking the engine for the sorted result, which has to fetch every row again
// through the customer index.
//
// The memory held is bounded: the rows are read in batches of a set size
// (Settings::memoryBudget, which an archive of a few million movements fits
// whole). Each batch but the last is put in order and written to a temporary
// file; the lines then come from all the batches merged, every file read
// through a small buffer.

namespace {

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

struct Row {
    const char *description; // in the TextArena
    uint32_t entry; // Indice, in an unsigned order
    uint32_t code; // index into the code table
    uint32_t date; // yyyymmdd
    uint32_t dateText; // index into the date texts
    int32_t minus; // TokenMinus
    int32_t plus; // TokenPlus
};

// Customer codes compare by the ledger's rule for the same code (CodeIndex), so
// "c01" and "C01" are one customer; each line still shows the code as it is
// stored in its row.
class CustomerCodes {
public:
    CustomerCodes(SystemText &text, CodeCase rule) : m_text(text), m_rule(rule) { }

    // The number of the code as stored in a row.
    uint32_t idOf(std::string_view stored)
    {
        const uint32_t id = m_ids.idOf(stored);
        if (id == m_output.size())
            add(stored);
        return id;
    }

    const std::string &output(uint32_t code) const { return m_output[code]; }
    uint32_t group(uint32_t code) const { return m_group[code]; }
    // The position of each code's customer in the order of codes, by code.
    std::vector<uint32_t> codeRanks() const
    {
        const std::vector<uint32_t> rank = groupRanks();
        std::vector<uint32_t> byCode(m_group.size());
        for (size_t c = 0; c < byCode.size(); ++c)
            byCode[c] = rank[m_group[c]];
        return byCode;
    }
    size_t groupCount() const { return m_groupKeys.size(); }

    // The position of each customer in the engine's order of codes (bytes
    // compared after folding, a shorter code before a longer one).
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
    void add(std::string_view stored)
    {
        m_output.push_back(m_text.fromStored(stored));
        const std::string folded = CodeIndex::folded(stored, m_rule);
        auto it = m_groups.find(folded);
        if (it == m_groups.end()) {
            it = m_groups.emplace(folded, uint32_t(m_groupKeys.size())).first;
            m_groupKeys.push_back(folded);
        }
        m_group.push_back(it->second);
    }

    SystemText &m_text;
    CodeCase m_rule; // the ledger's rule for the same code
    CodeHashTable m_ids;
    std::unordered_map<std::string, uint32_t> m_groups;
    std::vector<std::string> m_output; // by id
    std::vector<uint32_t> m_group; // by id
    std::vector<std::string> m_groupKeys;
};

uint32_t dateKey(const QDate &d) { return uint32_t(d.year() * 10000 + d.month() * 100 + d.day()); }

// Stored dates are 'YYYY-MM-DD' (the engine refuses anything else).
bool parseStoredDate(std::string_view s, uint32_t *key)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    uint32_t v = 0;
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + uint32_t(s[i] - '0');
    }
    *key = v;
    return true;
}

// Dates as the file shows them. Each distinct date gets a number while the
// rows are read (movements are mostly entered in date order, so the last date
// usually matches) and is formatted once, when first written.
class DateTexts {
public:
    DateTexts(const QLocale &regional, SystemText &text) : m_regional(regional), m_text(text) { }

    uint32_t idOf(uint32_t key)
    {
        if (key == m_lastKey)
            return m_lastId;
        auto it = m_ids.find(key);
        if (it == m_ids.end()) {
            it = m_ids.emplace(key, uint32_t(m_keys.size())).first;
            m_keys.push_back(key);
            m_texts.emplace_back();
        }
        m_lastKey = key;
        m_lastId = it->second;
        return m_lastId;
    }

    const std::string &text(uint32_t id)
    {
        std::string &t = m_texts[id];
        if (t.empty()) {
            const uint32_t key = m_keys[id];
            const QDate d(int(key / 10000), int(key / 100 % 100), int(key % 100));
            t = m_text.encode(ArchiveExport::formatDate(d, m_regional));
        }
        return t;
    }

private:
    const QLocale &m_regional;
    SystemText &m_text;
    std::unordered_map<uint32_t, uint32_t> m_ids;
    std::vector<uint32_t> m_keys;
    std::vector<std::string> m_texts;
    uint32_t m_lastKey = UINT32_MAX;
    uint32_t m_lastId = 0;
};

// The output file, written through a large buffer; or, when the file is to
// be overwritten in place, the whole text gathered in memory first.
class LineWriter {
public:
    explicit LineWriter(QIODevice *file, QByteArray *memory) : m_file(file), m_memory(memory)
    {
        allocate(kBuffer);
    }

    // Makes room for a line of up to `size` bytes.
    bool room(size_t size)
    {
        if (size_t(m_end - m_pos) >= size)
            return true;
        if (!flush())
            return false;
        if (size_t(m_end - m_pos) < size)
            allocate(size);
        return true;
    }

    void text(std::string_view s)
    {
        std::memcpy(m_pos, s.data(), s.size());
        m_pos += s.size();
    }
    void bar() { *m_pos++ = '|'; }
    // A blank (or the minus sign), the digits, one blank.
    void number(int64_t v)
    {
        if (v >= 0)
            *m_pos++ = ' ';
        m_pos = std::to_chars(m_pos, m_pos + kNumberRoom, v).ptr;
        *m_pos++ = ' ';
    }
    void endLine()
    {
        *m_pos++ = '\r';
        *m_pos++ = '\n';
    }

    // A short write (a full disk) is tried again for the rest, so that the
    // system's reason for the failure is known.
    bool flush()
    {
        const char *from = m_buffer.get();
        if (m_memory) {
            m_memory->append(from, m_pos - from);
            m_pos = m_buffer.get();
            return true;
        }
        while (from < m_pos) {
            const qint64 written = m_file->write(from, m_pos - from);
            if (written <= 0)
                return false;
            from += written;
        }
        m_pos = m_buffer.get();
        return true;
    }

    static constexpr size_t kNumberRoom = 21;
    // Bytes a line of five fields needs beyond its three texts.
    static constexpr size_t kFixedRoom = 4 + 2 * (kNumberRoom + 2) + 2;

private:
    static constexpr size_t kBuffer = size_t(1) << 20;

    void allocate(size_t size)
    {
        m_buffer = std::make_unique_for_overwrite<char[]>(size);
        m_pos = m_buffer.get();
        m_end = m_pos + size;
    }

    QIODevice *m_file;
    QByteArray *m_memory;
    std::unique_ptr<char[]> m_buffer;
    char *m_pos = nullptr;
    char *m_end = nullptr;
};

// The rows in the engine's order of customers, each customer's rows in date
// order; customer g holds rows[start[g]] up to rows[start[g + 1]].
struct CustomerOrder {
    std::vector<uint32_t> rows;
    std::vector<uint32_t> start;
};

CustomerOrder orderByCustomerAndDate(
    const ChunkedArray<Row> &rows, const CustomerCodes &codes, bool inEntryOrder)
{
    // A counting sort by customer keeps the order of the scan within a
    // customer: when that is the order of entry, movements of one date stay
    // as they were entered with no more to do.
    const std::vector<uint32_t> rank = codes.groupRanks();
    CustomerOrder o;
    o.start.assign(codes.groupCount() + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        ++o.start[rank[codes.group(rows.at(i).code)] + 1];
    for (size_t g = 1; g < o.start.size(); ++g)
        o.start[g] += o.start[g - 1];
    o.rows.resize(rows.size());
    std::vector<uint32_t> next(o.start.begin(), o.start.end() - 1);
    for (size_t i = 0; i < rows.size(); ++i)
        o.rows[next[rank[codes.group(rows.at(i).code)]]++] = uint32_t(i);
    // Movements are mostly entered in date order: most customers need no sort.
    auto byDate = [&rows](uint32_t a, uint32_t b) { return rows.at(a).date < rows.at(b).date; };
    auto byDateAndEntry = [&rows](uint32_t a, uint32_t b) {
        const Row &x = rows.at(a), &y = rows.at(b);
        return x.date != y.date ? x.date < y.date : x.entry < y.entry;
    };
    for (size_t g = 0; g + 1 < o.start.size(); ++g) {
        const auto first = o.rows.begin() + o.start[g], last = o.rows.begin() + o.start[g + 1];
        if (inEntryOrder) {
            if (!std::is_sorted(first, last, byDate))
                std::stable_sort(first, last, byDate);
        } else if (!std::is_sorted(first, last, byDateAndEntry)) {
            std::sort(first, last, byDateAndEntry);
        }
    }
    return o;
}

// The first bytes of a database file: an SQLite ledger, or the Jet/Access
// file of an older ledger ("Standard Jet DB" or "Standard ACE DB" at byte 4).
bool beginsAsDatabase(const QByteArray &head)
{
    static constexpr char sqlite[] = "SQLite format 3"; // with its closing NUL
    if (head.startsWith(QByteArrayView(sqlite, sizeof sqlite)))
        return true;
    const QByteArray jet = head.mid(4, 15);
    return jet == "Standard Jet DB" || jet == "Standard ACE DB";
}

// A file that may be overwritten where it is although its folder takes no new
// file beside it (no temporary file can be made there). Opening it for reading
// and writing changes nothing in it.
bool overwritableInPlace(const QString &path)
{
    const QFileInfo target(path);
    if (!target.isFile() || QFileInfo(target.absolutePath()).isWritable())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

// Asks for memory that will be read soon. On x86 as an instruction of its own:
// GCC drops __builtin_prefetch where the address comes from an index the
// loop reads anyway.
inline void prefetch(const void *p)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#elif defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Progress is told every few thousand rows: first the rows read (their number
// foreseen from the first and last Indice, which the engine knows at once),
// then the lines written.
constexpr size_t kStepRows = 8192;

// The movements read since the last batch was put away, as they were read.
struct Batch {
    TextArena descriptions;
    ChunkedArray<Row> rows;
    size_t bytes = 0; // what the rows and their descriptions take
    bool inEntryOrder = true; // the rows came in their order of entry

    // Empty, its memory kept for the next batch.
    void clear()
    {
        descriptions.clear();
        rows.clear();
        bytes = 0;
        inEntryOrder = true;
    }
};

// What the whole run keeps: the texts of the codes and dates met, and the
// batch being read.
struct Archive {
    Archive(CodeCase rule, const QLocale &regional) : codes(text, rule), dates(regional, text) { }

    SystemText text;
    CustomerCodes codes;
    DateTexts dates;
    Batch batch;
    qint64 read = 0; // rows read in all
    qint64 batches = 0; // read so far
    qint64 lastEntry = std::numeric_limits<qint64>::min();
};

// Reads `movement`, the scan's current row, and those after it into the
// batch, until the batch holds `budget` bytes or the archive ends. *more is
// set when a row waits in `movement` for the next batch. Done, or why not
// (*error then holds the reason).
ArchiveExport::Status readBatch(ArchiveScan &scan, ArchiveScan::Movement &movement,
    Archive &archive, size_t budget, const ProgressStep &progress, bool *more, QString *error)
{
    const bool reporting = bool(progress);
    const qint64 expected = reporting ? scan.expectedRows() : 1;
    std::string converted;
    Batch &batch = archive.batch;
    *more = false;
    do {
        Row &row = batch.rows.append();
        row.code = archive.codes.idOf(movement.customer);
        const std::string_view date = movement.date;
        if (!parseStoredDate(date, &row.date)) {
            *error = QStringLiteral("History.Data: ")
                + QString::fromUtf8(date.data(), qsizetype(date.size()));
            return ArchiveExport::Status::DatabaseError;
        }
        row.dateText = archive.dates.idOf(row.date);
        std::string_view description = movement.description;
        if (!archive.text.isUtf8()) {
            converted = archive.text.fromStored(description);
            description = converted;
        }
        char *text = nullptr;
        row.description = batch.descriptions.store(description, &text);
        // The row, its text with the length before it, its place in the order.
        batch.bytes += sizeof(Row) + 5 + description.size() + sizeof(uint32_t);
        // A description written over several lines must stay on its own line.
        for (size_t i = 0; i < description.size(); ++i)
            if (text[i] == '\r' || text[i] == '\n')
                text[i] = ' ';
        // Rows that arrive in their order of entry stay in it by themselves;
        // otherwise Indice (a 32-bit number on a server) tells it.
        if (movement.entry <= archive.lastEntry)
            batch.inEntryOrder = false;
        archive.lastEntry = movement.entry;
        row.entry = uint32_t(movement.entry) ^ 0x80000000u;
        row.minus = movement.minus;
        row.plus = movement.plus;
        const qint64 read = ++archive.read;
        if (reporting && read % kStepRows == 0 && !progress(std::min(read, expected), 2 * expected))
            return ArchiveExport::Status::Cancelled;
        if (batch.bytes >= budget) {
            *more = scan.next(&movement);
            break;
        }
    } while (scan.next(&movement));
    if (!scan.ok()) {
        *error = scan.error();
        return ArchiveExport::Status::DatabaseError;
    }
    return ArchiveExport::Status::Done;
}

// A movement as the lines take it, wherever it was kept.
struct Line {
    uint32_t code;
    uint32_t date; // yyyymmdd
    uint32_t dateText;
    uint32_t entry; // Indice, in an unsigned order
    int32_t minus;
    int32_t plus;
    std::string_view description;
};

Line lineOf(const Row &row)
{
    return { row.code, row.date, row.dateText, row.entry, row.minus, row.plus,
        TextArena::text(row.description) };
}

// Before the row at `i` of `order` is visited: the rows are visited out of
// the order they were read in, so the rows some steps ahead are asked for,
// and their descriptions a little later (once the row itself has arrived),
// which hides most of the memory latency.
inline void prefetchAhead(
    const ChunkedArray<Row> &rows, const std::vector<uint32_t> &order, size_t i)
{
    constexpr size_t kAhead = 8;
    const size_t n = order.size();
    if (i + 2 * kAhead < n)
        prefetch(&rows.at(order[i + 2 * kAhead]));
    if (i + kAhead < n)
        prefetch(rows.at(order[i + kAhead]).description);
}

// Movements in customer and date order (a batch, or batches merged), put
// away in a temporary file until the lines are written, and read back in that
// order. Each movement is its fixed part and then its description's bytes.
class RunFile {
public:
    // In the system's folder for temporary files (none when it is missing).
    RunFile() :
          m_folder(QDir::tempPath()), m_file(m_folder + QStringLiteral("/corvan-export-XXXXXX"))
    { }

    bool open(QString *error)
    {
        if (!m_folder.isEmpty() && m_file.open())
            return true;
        *error = m_folder.isEmpty() ? QStringLiteral("no folder for temporary files")
                                    : m_file.errorString();
        return false;
    }

    // The next movement, after those added before.
    bool add(const Line &line, QString *error)
    {
        const Fixed fixed { line.code, line.date, line.dateText, line.entry, line.minus, line.plus,
            uint32_t(line.description.size()) };
        const size_t at = m_buffer.size();
        m_buffer.resize(at + kFixed + line.description.size());
        std::memcpy(m_buffer.data() + at, &fixed, kFixed);
        std::memcpy(
            m_buffer.data() + at + kFixed, line.description.data(), line.description.size());
        ++m_left;
        return m_buffer.size() < kBuffer || put(error);
    }

    // Every movement added: the file is read from its start from now on.
    bool finish(QString *error)
    {
        if (!put(error) || !m_file.flush() || !m_file.seek(0)) {
            *error = m_file.errorString();
            return false;
        }
        m_buffer.resize(kBuffer);
        return true;
    }

    bool write(const Batch &batch, const CustomerOrder &order, QString *error)
    {
        if (!open(error))
            return false;
        m_buffer.reserve(kBuffer + kFixed + 256);
        for (size_t i = 0; i < order.rows.size(); ++i) {
            prefetchAhead(batch.rows, order.rows, i);
            if (!add(lineOf(batch.rows.at(order.rows[i])), error))
                return false;
        }
        return finish(error);
    }

    // The next movement; its description stays valid until the next call.
    // False at the end of the file or when it cannot be read (failed()).
    bool next(Line *line)
    {
        if (m_left == 0 || !available(kFixed))
            return false;
        Fixed fixed;
        std::memcpy(&fixed, m_buffer.data() + m_pos, kFixed);
        if (!available(kFixed + fixed.length))
            return false;
        *line = { fixed.code, fixed.date, fixed.dateText, fixed.entry, fixed.minus, fixed.plus,
            std::string_view(m_buffer.data() + m_pos + kFixed, fixed.length) };
        m_pos += kFixed + fixed.length;
        --m_left;
        return true;
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_file.errorString(); }

private:
    struct Fixed {
        uint32_t code, date, dateText, entry;
        int32_t minus, plus;
        uint32_t length;
    };
    static constexpr size_t kFixed = sizeof(Fixed);
    // Many files are read side by side: a modest buffer each.
    static constexpr size_t kBuffer = size_t(256) << 10;

    bool put(QString *error)
    {
        if (m_file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size())) {
            *error = m_file.errorString();
            return false;
        }
        m_buffer.clear();
        return true;
    }

    // At least `size` bytes read ahead of the position; a file that ends
    // sooner is a failed one.
    bool available(size_t size)
    {
        if (m_end - m_pos >= size)
            return true;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        if (m_buffer.size() < size)
            m_buffer.resize(size);
        while (m_end < size) {
            const qint64 got
                = m_file.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
            if (got <= 0) {
                m_failed = true;
                return false;
            }
            m_end += size_t(got);
        }
        return true;
    }

    const QString m_folder;
    QTemporaryFile m_file;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    size_t m_left = 0; // movements not read yet
    bool m_failed = false;
};

// The batches put away and the last one, still in memory, merged into one
// customer and date order: a movement's customer's place in the order of
// codes, its date, then its order of entry.
class Merge {
public:
    Merge(std::vector<std::unique_ptr<RunFile>> &runs, const Batch &last,
        const CustomerOrder &lastOrder, std::vector<uint32_t> codeRank) :
          m_runs(runs),
          m_last(last), m_lastOrder(lastOrder), m_rank(std::move(codeRank)),
          m_heads(runs.size() + 1)
    {
        for (size_t s = 0; s < m_heads.size(); ++s)
            if (read(s))
                m_heap.push_back(s);
        std::make_heap(m_heap.begin(), m_heap.end(), after());
    }

    // The first movement not taken yet; null at the end (or on a failure).
    const Line *top() const { return m_heap.empty() ? nullptr : &m_heads[m_heap.front()]; }

    // Takes the first movement: the next of its batch takes its place.
    void take()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), after());
        if (read(m_heap.back()))
            std::push_heap(m_heap.begin(), m_heap.end(), after());
        else
            m_heap.pop_back();
    }

    // A batch's file could not be read back (*error: the system's reason).
    bool failed(QString *error) const
    {
        for (const auto &run : m_runs)
            if (run->failed()) {
                *error = run->error();
                return true;
            }
        return false;
    }

private:
    // The heap's order: the first movement on top.
    struct After {
        const Merge *merge;
        bool operator()(size_t a, size_t b) const
        {
            const Line &x = merge->m_heads[a], &y = merge->m_heads[b];
            const uint32_t rx = merge->m_rank[x.code], ry = merge->m_rank[y.code];
            if (rx != ry)
                return rx > ry;
            return x.date != y.date ? x.date > y.date : x.entry > y.entry;
        }
    };
    After after() const { return After { this }; }

    // The next movement of source `s` (the runs, then the last batch) into
    // its head.
    bool read(size_t s)
    {
        if (s < m_runs.size())
            return m_runs[s]->next(&m_heads[s]);
        if (m_lastNext == m_lastOrder.rows.size())
            return false;
        prefetchAhead(m_last.rows, m_lastOrder.rows, m_lastNext);
        m_heads[s] = lineOf(m_last.rows.at(m_lastOrder.rows[m_lastNext++]));
        return true;
    }

    std::vector<std::unique_ptr<RunFile>> &m_runs;
    const Batch &m_last;
    const CustomerOrder &m_lastOrder;
    size_t m_lastNext = 0;
    const std::vector<uint32_t> m_rank; // by code
    std::vector<Line> m_heads; // by source
    std::vector<size_t> m_heap; // sources with a movement left
};

// At most this many files are kept side by side; then they are merged into
// one, which takes their place.
constexpr size_t kMaxRuns = 32;

// The runs merged into one.
bool mergeRuns(Archive &archive, std::vector<std::unique_ptr<RunFile>> *runs, QString *error)
{
    auto merged = std::make_unique<RunFile>();
    if (!merged->open(error))
        return false;
    const CustomerOrder none;
    Merge merge(*runs, archive.batch, none, archive.codes.codeRanks());
    for (const Line *line = merge.top(); line; line = merge.top()) {
        if (!merged->add(*line, error))
            return false;
        merge.take();
    }
    if (merge.failed(error) || !merged->finish(error))
        return false;
    runs->clear();
    runs->push_back(std::move(merged));
    return true;
}

// Reads the whole archive, from `movement` (the scan's first row) on, a batch
// of `budget` bytes at a time. Every batch but the last is put in customer and
// date order and put away in a file of `runs`; the last stays in memory, in
// the order *lastOrder gives. Done, or why not (*error then holds the reason).
ArchiveExport::Status readArchive(ArchiveScan &scan, ArchiveScan::Movement &movement,
    Archive &archive, size_t budget, const ProgressStep &progress,
    std::vector<std::unique_ptr<RunFile>> *runs, CustomerOrder *lastOrder, QString *error)
{
    for (bool more = true; more;) {
        archive.batch.clear();
        ++archive.batches;
        const ArchiveExport::Status read
            = readBatch(scan, movement, archive, budget, progress, &more, error);
        if (read != ArchiveExport::Status::Done)
            return read;
        *lastOrder
            = orderByCustomerAndDate(archive.batch.rows, archive.codes, archive.batch.inEntryOrder);
        if (!more)
            break;
        if (runs->size() == kMaxRuns && !mergeRuns(archive, runs, error))
            return ArchiveExport::Status::FileError;
        runs->push_back(std::make_unique<RunFile>());
        if (!runs->back()->write(archive.batch, *lastOrder, error))
            return ArchiveExport::Status::FileError;
    }
    return ArchiveExport::Status::Done;
}

// The lines of the file, from the movements in customer and date order.
class ArchiveLines {
public:
    ArchiveLines(Archive &archive, LineWriter &out, const ArchiveExport::Settings &settings) :
          m_archive(archive), m_out(out), m_progress(settings.progress),
          m_carried(archive.text.encode(settings.carriedForward)),
          m_cutoff(settings.cutoff.isValid()), m_cutoffKey(m_cutoff ? dateKey(settings.cutoff) : 0),
          m_total(archive.read)
    { }

    // The first line: the date of the export.
    bool header(const std::string &today)
    {
        if (!m_out.room(today.size() + 2))
            return false;
        m_out.text(today);
        m_out.endLine();
        return true;
    }

    // Every movement of a batch that holds the whole archive.
    bool fromBatch(const Batch &batch, const CustomerOrder &order)
    {
        for (size_t i = 0; i < order.rows.size(); ++i) {
            prefetchAhead(batch.rows, order.rows, i);
            if (!step() || !movement(lineOf(batch.rows.at(order.rows[i]))))
                return false;
        }
        return true;
    }

    // Every movement of the batches merged.
    bool fromMerge(Merge &merge)
    {
        while (const Line *line = merge.top()) {
            if (!step() || !movement(*line))
                return false;
            merge.take();
        }
        return true;
    }

    bool cancelled() const { return m_cancelled; }
    qint64 movementLines = 0;
    qint64 carriedLines = 0;

private:
    // One movement; a customer's come one after the other, in date order.
    // Without a cut-off, each movement is a line. With one, the movements
    // before it are only added up; at the customer's first movement on or
    // after it, their totals become one line with the carried-forward
    // description and that movement's date, when either total is above 0. It
    // is decided once, so that later movements never count as earlier ones.
    // A customer with no movement from the cut-off on has no line at all.
    bool movement(const Line &row)
    {
        const uint32_t group = m_archive.codes.group(row.code);
        if (group != m_group) {
            m_group = group;
            m_plus = m_minus = 0;
            m_carriedDecided = false;
        }
        if (m_cutoff) {
            if (row.date < m_cutoffKey) {
                m_plus += row.plus;
                m_minus += row.minus;
                return true;
            }
            if (!m_carriedDecided) {
                m_carriedDecided = true;
                if (m_plus > 0 || m_minus > 0) {
                    if (!line(row, m_carried, m_minus, m_plus))
                        return false;
                    ++carriedLines;
                }
            }
        }
        if (!line(row, row.description, row.minus, row.plus))
            return false;
        ++movementLines;
        return true;
    }

    // code|date|description|used|added
    bool line(const Line &row, std::string_view description, int64_t minus, int64_t plus)
    {
        const std::string &code = m_archive.codes.output(row.code);
        const std::string &date = m_archive.dates.text(row.dateText);
        if (!m_out.room(code.size() + date.size() + description.size() + LineWriter::kFixedRoom))
            return false;
        m_out.text(code);
        m_out.bar();
        m_out.text(date);
        m_out.bar();
        m_out.text(description);
        m_out.bar();
        m_out.number(minus);
        m_out.bar();
        m_out.number(plus);
        m_out.endLine();
        return true;
    }

    // Before each movement: the progress told every few thousand. False when
    // the progress step asks to stop.
    bool step()
    {
        const qint64 i = m_visited++;
        if (m_progress && i % qint64(kStepRows) == 0 && !m_progress(m_total + i, 2 * m_total)) {
            m_cancelled = true;
            return false;
        }
        return true;
    }

    Archive &m_archive;
    LineWriter &m_out;
    const ProgressStep &m_progress;
    const std::string m_carried;
    const bool m_cutoff;
    const uint32_t m_cutoffKey;
    const qint64 m_total;
    qint64 m_visited = 0;
    uint32_t m_group = UINT32_MAX; // the customer of the movement before
    int64_t m_plus = 0, m_minus = 0; // wide enough for any number of rows
    bool m_carriedDecided = false;
    bool m_cancelled = false;
};

} // namespace

QString ArchiveExport::formatDate(const QDate &date, const QLocale &regional)
{
    // The system's short date format, as the file's readers parse it (a
    // two-digit year where the format has one).
    return systemShortDateText(date, regional);
}

ArchiveExport::Target ArchiveExport::inspectTarget(
    const QString &outputPath, const QString &databasePath, QString *error)
{
    if (outputPath.isEmpty())
        return Target::Free;
    // Never the ledger nor its log files, by any name; never a device, a pipe
    // or a folder (a link is followed to what it names).
    const LedgerFiles::TargetCheck where = LedgerFiles::checkTarget(outputPath, { databasePath });
    switch (where.problem) {
    case LedgerFiles::TargetProblem::Ledger:
        return Target::Database;
    case LedgerFiles::TargetProblem::NotRegularFile:
        return Target::NotRegularFile;
    case LedgerFiles::TargetProblem::None:
        break;
    }
    if (!where.exists)
        return Target::Free;
    const LedgerFiles::FileStart start = LedgerFiles::readStart(where.path, 20);
    if (start.held)
        return Target::Database;
    if (!start.readable) {
        if (error)
            *error = start.error;
        return Target::Unreadable;
    }
    return beginsAsDatabase(start.bytes) ? Target::Database : Target::Free;
}

bool ArchiveExport::cutoffFromText(const QString &text, const QLocale &regional, QDate *cutoff)
{
    *cutoff = QDate();
    if (text.trimmed().isEmpty())
        return true;
    QString rewritten;
    if (!VerificaData(text, regional, &rewritten))
        return false;
    *cutoff = regionalDate(rewritten, regional);
    return cutoff->isValid();
}

// Long because it keeps the steps that guard the target file in their order:
// judged, made beside it, filled, judged again, then put in its place.
ArchiveExport::Result ArchiveExport::run(const Settings &settings)
{
    Result result;
    auto fail = [&result](Status status, const QString &why) {
        result.status = status;
        result.error = why;
        return result;
    };

    // An export must never take the place of a ledger: the target is judged
    // before anything is opened, and again just before the finished file is
    // put in its place.
    auto targetRefused = [&settings, &fail]() -> std::optional<Result> {
        QString why;
        switch (inspectTarget(settings.outputPath, settings.databasePath, &why)) {
        case Target::Database:
            return fail(Status::TargetIsDatabase, {});
        case Target::NotRegularFile:
            return fail(Status::TargetNotRegularFile, {});
        case Target::Unreadable:
            return fail(Status::FileError, why);
        case Target::Free:
            break;
        }
        return std::nullopt;
    };
    if (const std::optional<Result> refused = targetRefused())
        return *refused;

    QString error;
    const std::unique_ptr<Database> db = Database::open(settings.databasePath, &error);
    if (!db)
        return fail(Status::DatabaseUnavailable, error);
    // A read of the whole archive: a server may take its time over it.
    LongWork longWork(*db);
    ArchiveScan scan(*db);
    if (!scan.connected())
        return fail(Status::DatabaseUnavailable, QStringLiteral("no engine handle"));

    ArchiveScan::Movement movement;
    if (!scan.next(&movement))
        return scan.ok() ? fail(Status::EmptyArchive, {})
                         : fail(Status::DatabaseError, scan.error());

    const ProgressStep &progress = settings.progress;
    auto cancelled = [&] { return fail(Status::Cancelled, {}); };

    // The file is made only now that there is something to write; until it
    // is committed it is a temporary file beside the target.
    AtomicFile file(settings.outputPath, { settings.databasePath });
    // Unbuffered: the lines are gathered in a large buffer of our own, and a
    // failed write must show at once rather than be lost in a later flush.
    const WriteResult opened = file.open(AtomicFile::Filler::Stream, QIODevice::Unbuffered);
    // A folder that takes no new files may still hold a file the user may
    // overwrite. That file is then rewritten in place, in one go once the
    // whole text is ready (until then a cancel or a failure leaves it as it
    // was); the result says so.
    QByteArray inPlaceText;
    const bool inPlace = !opened;
    if (inPlace && (settings.outputPath.isEmpty() || !overwritableInPlace(settings.outputPath)))
        return fail(Status::FileError, opened.reason());

    Archive archive(CodeIndex::ruleOf(*db), settings.regional);
    std::vector<std::unique_ptr<RunFile>> runs;
    CustomerOrder sorted; // of the batch in memory
    QString why;
    const Status read = readArchive(
        scan, movement, archive, settings.memoryBudget, progress, &runs, &sorted, &why);
    result.batches = archive.batches;
    if (read != Status::Done)
        return fail(read, why);

    const qint64 total = 2 * archive.read;
    if (progress && !progress(archive.read, total))
        return cancelled();
    LineWriter out(file.device(), inPlace ? &inPlaceText : nullptr);
    ArchiveLines lines(archive, out, settings);
    bool written = lines.header(archive.text.encode(formatDate(settings.today, settings.regional)));
    if (written && runs.empty()) {
        written = lines.fromBatch(archive.batch, sorted);
    } else if (written) {
        Merge merge(runs, archive.batch, sorted, archive.codes.codeRanks());
        written = lines.fromMerge(merge);
        if (merge.failed(&why))
            return fail(Status::FileError, why);
    }
    result.movementLines = lines.movementLines;
    result.carriedLines = lines.carriedLines;
    if (lines.cancelled())
        return cancelled(); // the temporary file goes with `file`
    if (!written || !out.flush())
        return fail(Status::FileError, file.device()->errorString());
    if (progress && !progress(total, total))
        return cancelled();
    if (const std::optional<Result> refused = targetRefused()) {
        file.cancel();
        return *refused;
    }
    if (inPlace) {
        // From here on a failure may have cost the earlier file.
        result.writtenInPlace = true;
        const WriteResult overwritten
            = overwriteInPlace(settings.outputPath, inPlaceText, { settings.databasePath });
        return overwritten ? result : fail(Status::FileError, overwritten.reason());
    }
    if (const WriteResult committed = file.commit(); !committed)
        return fail(Status::FileError, committed.reason());
    return result;
}
