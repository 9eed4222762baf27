// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/JetReader.h"

#include "data/LedgerFiles.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <mdbtools.h>

namespace {

// Page 0 of a Jet file: "Standard Jet DB" at 4, the version at 0x14, and from
// 0x18 on a stretch kept under a fixed RC4 key that holds the encoding key
// (0x3e), the database password (0x42) and, in Jet 4, the creation date the
// password is masked with (0x72).
constexpr int VersionOffset = 0x14;
constexpr int HiddenStart = 0x18;
constexpr int Jet3HiddenLength = 126;
constexpr int Jet4HiddenLength = 128;
constexpr int EncodingKeyOffset = 0x3e;
constexpr int PasswordOffset = 0x42;
constexpr int Jet3PasswordLength = 20;
constexpr int Jet4PasswordLength = 40;
constexpr int CreationDateOffset = 0x72;
constexpr int Jet3PageSize = 2048;
constexpr int Jet4PageSize = 4096;
// Page 0, the global usage map and the definition of the table catalogue.
constexpr int MinimumPages = 3;

// A row's place on a data page; the bits above it flag deleted and moved rows.
constexpr int RowOffsetMask = 0x1fff;

// libmdb's own size for a value: a text of 255 characters takes at most 765
// bytes of UTF-8. libmdb also allocates this much for every text it converts,
// so a larger size (past malloc's mmap threshold) makes each row slow. A value
// that fills it may have been cut and is refused.
constexpr size_t BindSize = MDB_BIND_SIZE;

void rc4(const std::array<unsigned char, 4> &key, unsigned char *data, int length)
{
    std::array<unsigned char, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

struct HeaderCheck {
    JetReader::Error error = JetReader::Error::None;
    JetReader::Format format = JetReader::Format::Unknown;
    QString reason;
};

// What page 0 and the file's length tell before the engine reads anything.
// Long: the checks of page 0, one after another, each with its own reason.
HeaderCheck checkHeader(const QString &path)
{
    HeaderCheck c;
    // Read without a handle of our own on a ledger the program holds.
    const LedgerFiles::FileStart start = LedgerFiles::readStart(path, Jet4PageSize);
    if (start.held) {
        c.error = JetReader::Error::NotJet;
        c.reason = QStringLiteral("the file is a ledger in use");
        return c;
    }
    if (!start.readable) {
        c.error = JetReader::Error::FileUnavailable;
        c.reason = start.error;
        return c;
    }
    const qint64 size = QFileInfo(path).size();
    const QByteArray &page = start.bytes;
    const auto *p = reinterpret_cast<const unsigned char *>(page.constData());
    if (page.size() < HiddenStart + Jet4HiddenLength || p[0] != 0
        || std::memcmp(p + 4, "Standard ", 9) != 0) {
        c.error = JetReader::Error::NotJet;
        c.reason = QStringLiteral("the file does not begin as a Jet database does");
        return c;
    }
    if (std::memcmp(p + 4, "Standard ACE DB", 16) == 0) {
        c.error = JetReader::Error::Unsupported;
        c.reason = QStringLiteral("an Access 2007 or later (ACE) database");
        return c;
    }
    if (std::memcmp(p + 4, "Standard Jet DB", 16) != 0) {
        c.error = JetReader::Error::NotJet;
        c.reason = QStringLiteral("the file does not begin as a Jet database does");
        return c;
    }
    const quint32 version = le32(p + VersionOffset);
    if (version > MDB_VER_JET4) {
        c.error = JetReader::Error::Unsupported;
        c.reason = QStringLiteral("a Jet database of a version later than Jet 4 (%1)").arg(version);
        return c;
    }
    const bool jet3 = version == MDB_VER_JET3;
    c.format = jet3 ? JetReader::Format::Jet3 : JetReader::Format::Jet4;
    const int pageSize = jet3 ? Jet3PageSize : Jet4PageSize;
    if (size < qint64(MinimumPages) * pageSize || size % pageSize != 0) {
        c.error = JetReader::Error::Damaged;
        c.reason = QStringLiteral("the file is cut short (%1 bytes, not whole pages of %2)")
                       .arg(size)
                       .arg(pageSize);
        return c;
    }

    QByteArray hidden = page.mid(HiddenStart, jet3 ? Jet3HiddenLength : Jet4HiddenLength);
    auto *h = reinterpret_cast<unsigned char *>(hidden.data());
    rc4({ 0xc7, 0xda, 0x39, 0x6b }, h, int(hidden.size()));
    auto at = [h](int offset) { return h + (offset - HiddenStart); };

    if (le32(at(EncodingKeyOffset)) != 0) {
        c.error = JetReader::Error::Encrypted;
        c.reason = QStringLiteral("the database is encoded");
        return c;
    }
    // An empty Jet 3 password is all zeros; a Jet 4 one is the whole days of
    // the creation date, repeated.
    std::array<unsigned char, 4> mask { 0, 0, 0, 0 };
    if (!jet3) {
        double created = 0;
        std::memcpy(&created, at(CreationDateOffset), sizeof created);
        const qint32 days
            = std::isfinite(created) && std::fabs(created) < 3e6 ? static_cast<qint32>(created) : 0;
        for (int i = 0; i < 4; ++i)
            mask[i] = static_cast<unsigned char>(quint32(days) >> (8 * i));
    }
    const int passwordLength = jet3 ? Jet3PasswordLength : Jet4PasswordLength;
    for (int i = 0; i < passwordLength; ++i) {
        if ((at(PasswordOffset)[i] ^ mask[i % 4]) != 0) {
            c.error = JetReader::Error::Encrypted;
            c.reason = QStringLiteral("the database has a password");
            return c;
        }
    }
    return c;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Jet keeps a date/time as a count of days since 30 December 1899 with the
// time of day as its fraction. Before that day the count is negative and the
// fraction still adds the time: -1.25 is 29 December 1899, 06:00, and -0.25
// is 30 December 1899, 06:00. Jet takes the years 100 to 9999.
constexpr double kFirstJetDay = -657434; // 1 January 100
constexpr double kLastJetDay = 2958465; // 31 December 9999
constexpr qint64 kSecondsPerDay = 86400;

QVariant dateTimeValue(double stored)
{
    // Beyond Jet's years (or no number at all): handed over as it is stored.
    if (!(stored > kFirstJetDay - 1 && stored < kLastJetDay + 1))
        return stored;
    const double whole = std::trunc(stored);
    qint64 days = static_cast<qint64>(whole);
    // Jet shows and compares times to the second.
    qint64 seconds = std::llround(std::fabs(stored - whole) * double(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {
        ++days;
        seconds -= kSecondsPerDay;
    }
    // A second short of the next day can round into the year 10000.
    if (days > qint64(kLastJetDay))
        return stored;
    static const QDate dayZero(1899, 12, 30);
    const QDate date = dayZero.addDays(days);
    if (!date.isValid())
        return stored;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(seconds * 1000));
    if (days == 0)
        return time;
    if (seconds == 0)
        return date;
    // No time zone: a local one could move a time that falls in its clock change.
    return QDateTime(date, time, Qt::UTC);
}

// The fields whose stored bytes are read directly instead of as libmdb's text.
bool readsStoredBytes(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
        return true;
    default:
        return false;
    }
}

// A value of one of those fields from its bytes on the row's page; false
// when the bytes cannot be the field's.
bool storedValue(int type, const unsigned char *bytes, int length, QVariant *value)
{
    switch (type) {
    case MDB_BYTE:
        if (length != 1)
            return false;
        *value = qint64(bytes[0]);
        return true;
    case MDB_INT:
        if (length != 2)
            return false;
        *value = qint64(qFromLittleEndian<qint16>(bytes));
        return true;
    case MDB_LONGINT:
        if (length != 4)
            return false;
        *value = qint64(qFromLittleEndian<qint32>(bytes));
        return true;
    case MDB_FLOAT:
        if (length != 4)
            return false;
        *value = double(qFromLittleEndian<float>(bytes));
        return true;
    case MDB_DOUBLE:
        if (length != 8)
            return false;
        *value = qFromLittleEndian<double>(bytes);
        return true;
    case MDB_DATETIME:
        if (length != 8)
            return false;
        *value = dateTimeValue(qFromLittleEndian<double>(bytes));
        return true;
    default:
        return false;
    }
}

// A Jet 4 text from its stored bytes: two bytes a letter (UTF-16 LE), or,
// after the mark FF FE, one byte a letter (Latin-1) with a NUL byte switching
// to two bytes a letter and back. Only the plain case is taken here: letters
// below U+D800 and no NUL, which libmdb's conversion to UTF-8 and back gives
// unchanged. False for anything else (libmdb's own conversion then decides).
// *utf8Length: the bytes the text takes in UTF-8.
bool plainJet4Text(const unsigned char *bytes, int length, QString *text, int *utf8Length)
{
    // Never more letters than bytes.
    text->resize(length);
    QChar *units = text->data();
    int count = 0;
    int utf8 = 0;
    auto take = [&](char16_t unit) {
        if (unit == 0 || unit >= 0xd800)
            return false;
        units[count++] = QChar(unit);
        utf8 += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        return true;
    };
    if (length >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
        bool compressed = true;
        for (int i = 2; i < length;) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                if (!take(bytes[i]))
                    return false;
                ++i;
            } else {
                if (i + 1 >= length || !take(char16_t(bytes[i] | bytes[i + 1] << 8)))
                    return false;
                i += 2;
            }
        }
    } else {
        if (length % 2 != 0)
            return false;
        for (int i = 0; i < length; i += 2)
            if (!take(char16_t(bytes[i] | bytes[i + 1] << 8)))
                return false;
    }
    text->truncate(count);
    *utf8Length = utf8;
    return true;
}

// libmdb hands over a zero-length text and an empty field alike; the row's
// own null mask tells them apart. The row just fetched is still on the page.
void markEmptyTexts(MdbTableDef *t, const std::vector<int> &columns, QVariantList &values)
{
    MdbHandle *mdb = t->entry->mdb;
    int start = 0;
    size_t size = 0;
    if (t->cur_row == 0 || mdb_find_row(mdb, int(t->cur_row) - 1, &start, &size) != 0 || size == 0)
        return;
    std::vector<MdbField> fields(t->num_cols);
    const int cracked = mdb_crack_row(t, start & RowOffsetMask, size, fields.data());
    if (cracked < 0)
        return;
    for (int i = 0; i < std::min(cracked, int(t->num_cols)); ++i) {
        const int column = fields[i].colnum;
        if (!fields[i].is_null
            && std::find(columns.begin(), columns.end(), column) != columns.end())
            values[column] = QString(QLatin1String(""));
    }
}

} // namespace

QVariant JetRow::value(const QString &field) const
{
    if (!m_fields)
        return {};
    for (qsizetype i = 0; i < m_fields->size(); ++i) {
        if (sameName(m_fields->at(i), field))
            return m_values.at(i);
    }
    return {};
}

struct JetReader::Private {
    QString path;
    MdbHandle *mdb = nullptr;
    Format format = Format::Unknown;
    Error error = Error::None;
    QString errorText;
    QStringList tables;
    Layout layout = Layout::NotLedger;
    // Set when libmdb turns texts into another charset than UTF-8.
    std::unique_ptr<QStringDecoder> decoder;

    bool fail(Error kind, const QString &reason)
    {
        error = kind;
        errorText = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
        return false;
    }

    MdbCatalogEntry *entry(const QString &table) const
    {
        if (!mdb || !mdb->catalog)
            return nullptr;
        for (guint i = 0; i < mdb->catalog->len; ++i) {
            auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE && mdb_is_user_table(e)
                && sameName(QString::fromUtf8(e->object_name), table))
                return e;
        }
        return nullptr;
    }

    // The table's definition with its columns, or null (error set).
    MdbTableDef *readTable(const QString &table)
    {
        MdbCatalogEntry *e = entry(table);
        if (!e) {
            fail(Error::NoSuchTable, QStringLiteral("there is no table %1").arg(table));
            return nullptr;
        }
        MdbTableDef *t = mdb_read_table(e);
        if (!t) {
            fail(Error::Damaged,
                QStringLiteral("the definition of table %1 cannot be read").arg(table));
            return nullptr;
        }
        if (!mdb_read_columns(t) || !t->columns || t->num_cols == 0
            || t->columns->len != t->num_cols || t->num_cols > MDB_MAX_COLS) {
            mdb_free_tabledef(t);
            fail(
                Error::Damaged, QStringLiteral("the fields of table %1 cannot be read").arg(table));
            return nullptr;
        }
        return t;
    }

    static QStringList columnNames(MdbTableDef *t)
    {
        QStringList names;
        for (guint i = 0; i < t->columns->len; ++i)
            names.append(QString::fromUtf8(
                static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i))->name));
        return names;
    }

    QString text(const char *bytes, int length) const
    {
        if (decoder)
            return decoder->decode(QByteArrayView(bytes, length));
        return QString::fromUtf8(bytes, length);
    }
};

JetReader::JetReader() : d(std::make_unique<Private>()) { }

bool JetReader::isJetFile(const QString &path)
{
    const QByteArray start = LedgerFiles::readStart(path, 20).bytes;
    return start.size() == 20 && start.at(0) == 0
        && (start.mid(4, 16) == QByteArrayView("Standard Jet DB\0", 16)
            || start.mid(4, 16) == QByteArrayView("Standard ACE DB\0", 16));
}

JetReader::~JetReader() { close(); }

bool JetReader::open(const QString &path)
{
    close();
    d->path = path;
    d->error = Error::None;
    d->errorText.clear();

    const HeaderCheck header = checkHeader(path);
    d->format = header.format;
    if (header.error != Error::None) {
        d->fail(header.error, header.reason);
        d->format = header.error == Error::NotJet ? Format::Unknown : header.format;
        return false;
    }

    d->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!d->mdb) {
        d->fail(Error::Damaged, QStringLiteral("the engine cannot open the database"));
        close();
        return false;
    }
    const QByteArray charset(mdb_target_charset(d->mdb));
    if (charset.compare("UTF-8", Qt::CaseInsensitive) != 0) {
        d->decoder = std::make_unique<QStringDecoder>(charset.constData());
        if (!d->decoder->isValid()) {
            d->fail(Error::Unsupported,
                QStringLiteral("texts come in charset %1").arg(QString::fromLatin1(charset)));
            close();
            return false;
        }
    }
    // Dates in full, whatever a field's display format says; yes/no as 1/0.
    mdb_set_date_fmt(d->mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(d->mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(d->mdb);
    mdb_set_bind_size(d->mdb, BindSize);

    if (!mdb_read_catalog(d->mdb, MDB_TABLE) || !d->mdb->catalog) {
        d->fail(Error::Damaged, QStringLiteral("the table catalogue cannot be read"));
        close();
        return false;
    }
    for (guint i = 0; i < d->mdb->catalog->len; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(d->mdb->catalog, i));
        if (e->object_type == MDB_TABLE && mdb_is_user_table(e))
            d->tables.append(QString::fromUtf8(e->object_name));
    }

    d->layout = Layout::NotLedger;
    if (hasTable(QStringLiteral("Customers")) && hasTable(QStringLiteral("History"))) {
        const QStringList history = fields(QStringLiteral("History"));
        const QStringList customers = fields(QStringLiteral("Customers"));
        if (history.isEmpty() || customers.isEmpty()) {
            close();
            return false;
        }
        auto has = [&customers](const char *name) {
            return customers.contains(QLatin1String(name), Qt::CaseInsensitive);
        };
        if (has("ClienteAttivo") && has("RiepilogoGettoni"))
            d->layout = Layout::Current;
        else if (has("Tipo"))
            d->layout = Layout::Older;
        else
            d->layout = Layout::Unknown;
    }
    return true;
}

bool JetReader::openLedger(const QString &path)
{
    if (!open(path))
        return false;
    if (d->layout == Layout::NotLedger) {
        d->fail(Error::NotLedger,
            QStringLiteral("no tables Customers and History (tables: %1)")
                .arg(d->tables.join(QStringLiteral(", "))));
        close();
        return false;
    }
    if (d->layout == Layout::Unknown) {
        d->fail(Error::NotLedger,
            QStringLiteral("table Customers has neither ClienteAttivo and RiepilogoGettoni "
                           "nor Tipo"));
        close();
        return false;
    }
    return true;
}

void JetReader::close()
{
    if (d->mdb)
        mdb_close(d->mdb);
    d->mdb = nullptr;
    d->decoder.reset();
    d->tables.clear();
    d->layout = Layout::NotLedger;
}

bool JetReader::isOpen() const { return d->mdb != nullptr; }

JetReader::Format JetReader::format() const { return d->format; }

JetReader::Error JetReader::error() const { return d->error; }

QString JetReader::errorText() const { return d->errorText; }

QStringList JetReader::tables() const { return d->tables; }

bool JetReader::hasTable(const QString &table) const
{
    return d->tables.contains(table, Qt::CaseInsensitive);
}

bool JetReader::isLedger() const { return d->layout != Layout::NotLedger; }

JetReader::Layout JetReader::layout() const { return d->layout; }

QStringList JetReader::fields(const QString &table)
{
    MdbTableDef *t = d->readTable(table);
    if (!t)
        return {};
    const QStringList names = Private::columnNames(t);
    mdb_free_tabledef(t);
    return names;
}

qint64 JetReader::rowCount(const QString &table)
{
    MdbTableDef *t = d->readTable(table);
    if (!t)
        return -1;
    const qint64 rows = t->num_rows;
    mdb_free_tabledef(t);
    return rows;
}

// Long: the per-field loop is the conversion's hot path; its column tables
// and buffers stay local to it rather than behind calls made for each field.
bool JetReader::readRows(const QString &table, const RowFunction &onRow)
{
    if (!d->mdb)
        return d->fail(Error::FileUnavailable, QStringLiteral("no database is open"));
    MdbTableDef *t = d->readTable(table);
    if (!t)
        return false;

    const QStringList names = Private::columnNames(t);
    const int columns = int(t->num_cols);
    std::vector<std::vector<char>> buffers(columns);
    std::vector<int> lengths(columns, 0);
    std::vector<int> types(columns, 0);
    std::vector<MdbColumn *> stored(columns, nullptr);
    std::vector<MdbColumn *> storedText(columns, nullptr);
    MdbHandle *mdb = t->entry->mdb;
    // Texts of a Jet 4 file are taken from their stored bytes too: libmdb's
    // conversion (iconv to UTF-8, a copy, a count) took longer than the rest of
    // reading a row. Its conversion stays for what the plain case leaves.
    const bool textsStored = mdb->f && mdb->f->jet_version == MDB_VER_JET4 && !d->decoder;
    for (int i = 0; i < columns; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        types[i] = column->col_type;
        if (textsStored && types[i] == MDB_TEXT) {
            storedText[i] = column;
            buffers[i].resize(BindSize + 1);
            continue;
        }
        // Numbers and dates come from their stored bytes (libmdb's text of a
        // date before 30 December 1899 is wrong); the rest as libmdb's text.
        if (readsStoredBytes(types[i])) {
            stored[i] = column;
            continue;
        }
        buffers[i].resize(BindSize + 1);
        mdb_bind_column(t, i + 1, buffers[i].data(), &lengths[i]);
    }
    const int pageSize = mdb->fmt ? int(mdb->fmt->pg_size) : 0;

    JetRow row;
    row.m_fields = &names;
    row.m_values.resize(columns);
    // A damaged page chain can hand over rows that belong nowhere; the
    // definition's count tells how many there ought to be.
    const qint64 expected = t->num_rows;
    qint64 count = 0;
    bool stopped = false;
    bool ok = true;
    std::vector<int> emptyTexts;
    QString plain;
    bool tooLong = false;
    QString reason;
    mdb_rewind_table(t);
    while (mdb_fetch_row(t)) {
        if (++count > expected) {
            ok = false;
            reason = QStringLiteral("table %1 yields more rows than the %2 it counts")
                         .arg(table)
                         .arg(expected);
            break;
        }
        for (int i = 0; i < columns && ok; ++i) {
            QVariant &value = row.m_values[i];
            bool valid = true;
            if (const MdbColumn *column = stored[i]) {
                // Where the field lies on the row's page (no length: empty).
                const int start = column->cur_value_start;
                const int length = column->cur_value_len;
                if (length == 0)
                    value = QVariant();
                else
                    valid = start >= 0 && length > 0 && start + length <= pageSize
                        && storedValue(types[i], mdb->pg_buf + start, length, &value);
            } else {
                const char *text = buffers[i].data();
                if (const MdbColumn *column = storedText[i]) {
                    // Where the text lies on the row's page (no length: empty).
                    const int start = column->cur_value_start;
                    lengths[i] = 0;
                    if (column->cur_value_len > 0) {
                        const auto *bytes = mdb->pg_buf + start;
                        int utf8 = 0;
                        if (start >= 0 && start + column->cur_value_len <= pageSize
                            && plainJet4Text(bytes, column->cur_value_len, &plain, &utf8)) {
                            if (utf8 < int(BindSize) - 1) {
                                value = std::move(plain);
                                continue;
                            }
                            lengths[i] = utf8;
                        } else {
                            // As libmdb binds a text: converted, cut at a NUL.
                            buffers[i][0] = 0;
                            mdb_unicode2ascii(mdb,
                                reinterpret_cast<const char *>(mdb->pg_buf) + start,
                                size_t(column->cur_value_len), buffers[i].data(), BindSize);
                            buffers[i][BindSize] = 0;
                            lengths[i] = int(std::strlen(buffers[i].data()));
                        }
                    }
                }
                const int length = std::clamp(lengths[i], 0, int(BindSize));
                if (length >= int(BindSize) - 1) {
                    ok = false;
                    tooLong = true;
                    reason = QStringLiteral("row %1 of table %2 holds a %3 longer than %4 bytes")
                                 .arg(count)
                                 .arg(table, names.at(i))
                                 .arg(BindSize - 2);
                    break;
                }
                if (types[i] == MDB_BOOL) {
                    value = length > 0 && text[0] == '1';
                    continue;
                }
                if (length == 0) {
                    value = QVariant();
                    if (types[i] == MDB_TEXT || types[i] == MDB_MEMO)
                        emptyTexts.push_back(i);
                    continue;
                }
                switch (types[i]) {
                case MDB_MONEY:
                case MDB_NUMERIC: {
                    // libmdb prints in the C library's locale: a comma may mark the decimals.
                    const double number
                        = QByteArray(text, length).replace(',', '.').toDouble(&valid);
                    value = valid ? QVariant(number) : QVariant(d->text(text, length));
                    valid = true;
                    break;
                }
                default:
                    value = d->text(text, length);
                    break;
                }
            }
            if (!valid) {
                ok = false;
                reason = QStringLiteral("row %1 of table %2 holds an unreadable %3")
                             .arg(count)
                             .arg(table, names.at(i));
            }
        }
        if (!ok)
            break;
        if (!emptyTexts.empty()) {
            markEmptyTexts(t, emptyTexts, row.m_values);
            emptyTexts.clear();
        }
        if (!onRow(row)) {
            stopped = true;
            break;
        }
    }
    if (ok && !stopped && count != expected) {
        ok = false;
        reason = QStringLiteral("table %1 yields %2 of the %3 rows it counts")
                     .arg(table)
                     .arg(count)
                     .arg(expected);
    }
    mdb_free_tabledef(t);
    return ok ? true : d->fail(tooLong ? Error::Unsupported : Error::Damaged, reason);
}
