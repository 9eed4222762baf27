// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ArchiveExport.h"

#include "core/InputRoutines.h"
#include "data/ArchiveScan.h"
#include "data/AtomicFile.h"
#include "data/CodeIndex.h"
#include "data/Database.h"
#include "data/LedgerFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The archive is read in one forward scan in the table's own order (which
// costs the engine no sort) and kept in memory in a compact form; it is then
// put in customer and date order here, movements of one date in their order
// of entry (Indice). On a million movements this is several times faster than
// asking the engine for the sorted result, which has to fetch every row again
// through the customer index.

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

// Memory for the rows and texts of the whole archive, in large blocks. Where
// the system offers it, a block is taken in huge pages: a million movements
// then cost a few hundred page faults instead of some twenty thousand.
struct FreeBlock {
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Block = std::unique_ptr<T[], FreeBlock>;

template<typename T> Block<T> largeBlock(size_t count)
{
    static_assert(
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = (count * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, bytes);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return Block<T>(static_cast<T *>(p));
}

// Descriptions live in large blocks that never move, so rows can point at
// them. Each is stored after its length: one byte below 255, else 255 and
// four bytes.
class TextArena {
public:
    // The stored record of `text`, to be read back by text(); *copy is where
    // its bytes are.
    const char *store(std::string_view text, char **copy)
    {
        const size_t head = text.size() < 255 ? 1 : 5;
        const size_t size = head + text.size();
        if (m_blocks.empty() || m_used + size > m_capacity) {
            m_capacity = std::max(kBlock, size);
            m_blocks.push_back(largeBlock<char>(m_capacity));
            m_used = 0;
        }
        char *at = m_blocks.back().get() + m_used;
        if (head == 1) {
            at[0] = char(uint8_t(text.size()));
        } else {
            at[0] = char(255);
            const uint32_t n = uint32_t(text.size());
            std::memcpy(at + 1, &n, sizeof n);
        }
        std::memcpy(at + head, text.data(), text.size());
        *copy = at + head;
        m_used += size;
        return at;
    }

    static std::string_view text(const char *stored)
    {
        const uint8_t first = uint8_t(stored[0]);
        if (first < 255)
            return { stored + 1, first };
        uint32_t n = 0;
        std::memcpy(&n, stored + 1, sizeof n);
        return { stored + 5, n };
    }

private:
    static constexpr size_t kBlock = size_t(4) << 20;
    std::vector<Block<char>> m_blocks;
    size_t m_used = 0;
    size_t m_capacity = 0;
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

// Rows in chunks, so a million rows never need one huge block nor a copy of
// it while a vector grows.
class RowStore {
public:
    Row &append()
    {
        if (m_size % kChunk == 0)
            m_chunks.push_back(largeBlock<Row>(kChunk));
        ++m_size;
        return at(m_size - 1);
    }
    Row &at(size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    const Row &at(size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kChunk = 65536;
    std::vector<Block<Row>> m_chunks;
    size_t m_size = 0;
};

// Customer codes compare without regard to the case of the letters A-Z (as the
// engine orders and relates them), so "c01" and "C01" are one customer; each
// line still shows the code as it is stored in its row.
class CodeTable {
public:
    CodeTable(SystemText &text, CodeCase rule) : m_text(text), m_rule(rule)
    {
        m_slots.resize(1024);
    }

    uint32_t idOf(std::string_view stored)
    {
        // Every code of up to seven bytes (all plain-letter codes) is looked up
        // as one packed integer; longer ones by their text.
        if (stored.empty() || stored.size() > 7)
            return idOfLong(stored);
        uint64_t key = uint64_t(stored.size()) << 56;
        std::memcpy(&key, stored.data(), stored.size());
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (m_slots[i].key == key)
                return m_slots[i].id;
            if (m_slots[i].key == 0) {
                const uint32_t id = add(stored);
                m_slots[i] = { key, id };
                if (++m_packed * 2 > m_slots.size())
                    grow();
                return id;
            }
        }
    }

    const std::string &output(uint32_t code) const { return m_output[code]; }
    uint32_t group(uint32_t code) const { return m_group[code]; }
    size_t groupCount() const { return m_groupKeys.size(); }

    // The position of each customer in the engine's order of codes (bytes
    // compared after folding A-Z, a shorter code before a longer one).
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
    struct Slot {
        uint64_t key;
        uint32_t id;
    };

    static size_t hash(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20); }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &s : old) {
            if (s.key == 0)
                continue;
            size_t i = hash(s.key) & mask;
            while (m_slots[i].key != 0)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    uint32_t idOfLong(std::string_view stored)
    {
        const auto it = m_long.find(std::string(stored));
        if (it != m_long.end())
            return it->second;
        const uint32_t id = add(stored);
        m_long.emplace(std::string(stored), id);
        return id;
    }

    uint32_t add(std::string_view stored)
    {
        const uint32_t id = uint32_t(m_output.size());
        m_output.push_back(m_text.fromStored(stored));
        const std::string folded = CodeIndex::folded(stored, m_rule);
        auto it = m_groups.find(folded);
        if (it == m_groups.end()) {
            it = m_groups.emplace(folded, uint32_t(m_groupKeys.size())).first;
            m_groupKeys.push_back(folded);
        }
        m_group.push_back(it->second);
        return id;
    }

    SystemText &m_text;
    CodeCase m_rule; // the ledger's rule for the same code
    std::vector<Slot> m_slots;
    size_t m_packed = 0;
    std::unordered_map<std::string, uint32_t> m_long;
    std::unordered_map<std::string, uint32_t> m_groups;
    std::vector<std::string> m_output;
    std::vector<uint32_t> m_group;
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
    const RowStore &rows, const CodeTable &codes, bool inEntryOrder)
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

// The rows are visited out of the order they were read in; asking for the rows
// some steps ahead, and for their descriptions a little later (once the row
// itself has arrived), hides most of the memory latency.
inline void prefetch(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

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
    auto engineError = [&] { return fail(Status::DatabaseError, scan.error()); };

    ArchiveScan::Movement movement;
    bool more = scan.next(&movement);
    if (!more)
        return scan.ok() ? fail(Status::EmptyArchive, {}) : engineError();

    // Progress is told every few thousand rows: first the rows read (their
    // number foreseen from the first and last Indice, which the engine knows
    // at once), then the lines written.
    const ProgressStep &progress = settings.progress;
    const bool reporting = bool(progress);
    qint64 expected = 1;
    if (reporting)
        expected = scan.expectedRows();
    constexpr size_t kStepRows = 8192;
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

    SystemText systemText;
    CodeTable codes(systemText, CodeIndex::ruleOf(*db));
    DateTexts dates(settings.regional, systemText);
    TextArena descriptions;
    RowStore rows;
    std::string converted;
    bool inEntryOrder = true;
    qint64 lastEntry = std::numeric_limits<qint64>::min();
    for (; more; more = scan.next(&movement)) {
        Row &row = rows.append();
        row.code = codes.idOf(movement.customer);
        const std::string_view date = movement.date;
        if (!parseStoredDate(date, &row.date))
            return fail(Status::DatabaseError,
                QStringLiteral("History.Data: ")
                    + QString::fromUtf8(date.data(), qsizetype(date.size())));
        row.dateText = dates.idOf(row.date);
        std::string_view description = movement.description;
        if (!systemText.isUtf8()) {
            converted = systemText.fromStored(description);
            description = converted;
        }
        char *text = nullptr;
        const char *stored = descriptions.store(description, &text);
        // A description written over several lines must stay on its own line.
        for (size_t i = 0; i < description.size(); ++i)
            if (text[i] == '\r' || text[i] == '\n')
                text[i] = ' ';
        row.description = stored;
        // Rows that arrive in their order of entry stay in it by themselves;
        // otherwise Indice (a 32-bit number on a server) tells it.
        if (movement.entry <= lastEntry)
            inEntryOrder = false;
        lastEntry = movement.entry;
        row.entry = uint32_t(movement.entry) ^ 0x80000000u;
        row.minus = movement.minus;
        row.plus = movement.plus;
        if (reporting && rows.size() % kStepRows == 0
            && !progress(std::min(qint64(rows.size()), expected), 2 * expected))
            return cancelled();
    }
    if (!scan.ok())
        return engineError();

    const CustomerOrder sorted = orderByCustomerAndDate(rows, codes, inEntryOrder);
    const std::vector<uint32_t> &order = sorted.rows;
    const std::vector<uint32_t> &start = sorted.start;

    const std::string carried = systemText.encode(settings.carriedForward);
    const qint64 total = 2 * qint64(rows.size());
    if (progress && !progress(qint64(rows.size()), total))
        return cancelled();
    LineWriter out(file.device(), inPlace ? &inPlaceText : nullptr);
    auto line = [&](const Row &row, std::string_view description, int64_t minus, int64_t plus) {
        const std::string &code = codes.output(row.code);
        const std::string &date = dates.text(row.dateText);
        if (!out.room(code.size() + date.size() + description.size() + LineWriter::kFixedRoom))
            return false;
        out.text(code);
        out.bar();
        out.text(date);
        out.bar();
        out.text(description);
        out.bar();
        out.number(minus);
        out.bar();
        out.number(plus);
        out.endLine();
        return true;
    };

    const std::string today = systemText.encode(formatDate(settings.today, settings.regional));
    bool written = out.room(today.size() + 2);
    if (written) {
        out.text(today);
        out.endLine();
    }
    const bool cutoff = settings.cutoff.isValid();
    const uint32_t cutoffKey = cutoff ? dateKey(settings.cutoff) : 0;
    constexpr size_t kAhead = 8;
    bool stopped = false;
    for (size_t g = 0; written && g + 1 < start.size(); ++g) {
        // Totals of the customer's movements before the cut-off, wide enough
        // for any number of rows.
        int64_t plus = 0, minus = 0;
        bool carriedDecided = false;
        for (uint32_t i = start[g]; i < start[g + 1]; ++i) {
            if (i + 2 * kAhead < rows.size())
                prefetch(&rows.at(order[i + 2 * kAhead]));
            if (i + kAhead < rows.size())
                prefetch(rows.at(order[i + kAhead]).description);
            if (reporting && i % kStepRows == 0 && !progress(qint64(rows.size()) + i, total)) {
                stopped = true;
                written = false;
                break;
            }
            const Row &row = rows.at(order[i]);
            if (cutoff) {
                if (row.date < cutoffKey) {
                    plus += row.plus;
                    minus += row.minus;
                    continue;
                }
                // Decided once, at the first movement on or after the cut-off,
                // so that later movements never count as earlier ones.
                if (!carriedDecided) {
                    carriedDecided = true;
                    if (plus > 0 || minus > 0) {
                        if (!(written = line(row, carried, minus, plus)))
                            break;
                        ++result.carriedLines;
                    }
                }
            }
            if (!(written = line(row, TextArena::text(row.description), row.minus, row.plus)))
                break;
            ++result.movementLines;
        }
    }
    if (stopped)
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
