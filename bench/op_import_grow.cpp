// SPDX-License-Identifier: GPL-3.0-or-later
// grow-jet: a big Jet ledger for the import benchmarks, made from a small
// one (tests/data/jet/ledger-jet4.mdb) by repeating its History pages.
//
// The copy gets new data pages at its end, each a copy of one of History's
// pages with every row's Indice renumbered (the original Indice plus the
// copy's number times the largest Indice), the new pages entered in the
// table's page map, and the table's row count and next Indice set. Rows past
// the count asked for are marked deleted on the last page. Customers stay as
// they are. The indexes are not rebuilt: the file is meant for readers that
// scan the tables (mdb-export, the program's Jet reader), not for Access.
#include "BenchOps.h"

#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <mdbtools.h>

namespace {

constexpr int kPage = 4096; // Jet 4
constexpr int kDataPage = 0x01;
constexpr int kMapPage = 0x05;
// Jet 4 page and table-definition layout.
constexpr int kPageOwner = 4;
constexpr int kPageRowCount = 12;
constexpr int kPageRowOffsets = 14;
constexpr int kTdefRows = 16;
constexpr int kTdefNextAuto = 20;
constexpr int kMapBits = 4;
constexpr quint16 kRowDeleted = 0x4000;
constexpr quint16 kRowFlags = 0xc000;
constexpr quint16 kRowOffset = 0x1fff;
// A row begins with its column count; the fixed fields follow.
constexpr int kRowFixed = 2;

struct HistoryLayout {
    quint32 tdefPage = 0;
    quint32 mapPage = 0; // the first page of the table's own page map
    int indiceOffset = -1; // in the row's fixed part
    QString error;
};

HistoryLayout historyLayout(const QString &path)
{
    HistoryLayout h;
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        h.error = QStringLiteral("libmdb cannot open the file");
        return h;
    }
    mdb_read_catalog(mdb, MDB_TABLE);
    MdbTableDef *t = mdb_read_table_by_name(mdb, const_cast<gchar *>("History"), MDB_TABLE);
    if (!t || !mdb_read_columns(t)) {
        h.error = QStringLiteral("no table History");
    } else if (mdb->f->jet_version != MDB_VER_JET4) {
        h.error = QStringLiteral("not a Jet 4 file");
    } else if (t->map_sz < 5 || t->usage_map[0] != 1) {
        h.error = QStringLiteral("History's page map is kept in its row, not on pages of its own");
    } else {
        h.tdefPage = quint32(t->entry->table_pg);
        h.mapPage = qFromLittleEndian<quint32>(t->usage_map + 1);
        for (guint i = 0; i < t->columns->len; ++i) {
            auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
            if (qstricmp(c->name, "Indice") == 0 && c->col_type == MDB_LONGINT && c->is_fixed)
                h.indiceOffset = kRowFixed + c->fixed_offset;
        }
        if (h.indiceOffset < 0)
            h.error = QStringLiteral("History has no fixed Indice field");
    }
    if (t)
        mdb_free_tabledef(t);
    mdb_close(mdb);
    return h;
}

// Long: the steps of the measurement in the order they run, each timed where
// it happens.
int growJet(const BenchArgs &a)
{
    bool countOk = false;
    const qint64 wanted = a.rest.value(1).toLongLong(&countOk);
    if (a.database.isEmpty() || a.rest.size() != 2 || !countOk || wanted < 1) {
        std::fprintf(stderr, "usage: corvan-bench grow-jet SOURCE.mdb TARGET.mdb MOVEMENTS\n");
        return 2;
    }
    const HistoryLayout h = historyLayout(a.database);
    if (!h.error.isEmpty()) {
        std::fprintf(stderr, "grow-jet: %s\n", qPrintable(h.error));
        return 1;
    }
    QFile source(a.database);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "grow-jet: %s\n", qPrintable(source.errorString()));
        return 1;
    }
    QByteArray file = source.readAll();
    source.close();
    const qint64 pages = file.size() / kPage;
    if (file.size() % kPage != 0 || h.tdefPage >= pages || h.mapPage >= pages) {
        std::fprintf(stderr, "grow-jet: the file is no whole Jet 4 pages\n");
        return 1;
    }
    auto page = [&file](qint64 n) { return reinterpret_cast<uchar *>(file.data()) + n * kPage; };
    if (page(h.mapPage)[0] != kMapPage) {
        std::fprintf(stderr, "grow-jet: page %u is no page map\n", h.mapPage);
        return 1;
    }

    // History's own data pages, and the largest Indice on them.
    QList<qint64> templates;
    qint64 rows = 0;
    qint32 largest = 0;
    for (qint64 p = 0; p < pages; ++p) {
        const uchar *d = page(p);
        if (d[0] != kDataPage || qFromLittleEndian<quint32>(d + kPageOwner) != h.tdefPage)
            continue;
        templates.append(p);
        const int count = qFromLittleEndian<quint16>(d + kPageRowCount);
        for (int r = 0; r < count; ++r) {
            const quint16 offset = qFromLittleEndian<quint16>(d + kPageRowOffsets + 2 * r);
            if (offset & kRowFlags)
                continue;
            ++rows;
            largest = std::max(
                largest, qFromLittleEndian<qint32>(d + (offset & kRowOffset) + h.indiceOffset));
        }
    }
    if (templates.isEmpty() || rows == 0 || wanted < rows) {
        std::fprintf(
            stderr, "grow-jet: History holds %lld rows, more than %lld or none\n", rows, wanted);
        return 1;
    }
    // Pages a map page of the first kind covers.
    constexpr qint64 kMapCovers = qint64(kPage - kMapBits) * 8;

    qint64 total = rows;
    for (int copy = 1; total < wanted; ++copy) {
        for (qint64 t : templates) {
            if (total >= wanted)
                break;
            const qint64 n = file.size() / kPage;
            if (n >= kMapCovers) {
                std::fprintf(stderr, "grow-jet: more pages than one page map covers\n");
                return 1;
            }
            file.append(reinterpret_cast<const char *>(page(t)), kPage);
            uchar *d = page(n);
            const int count = qFromLittleEndian<quint16>(d + kPageRowCount);
            for (int r = 0; r < count; ++r) {
                uchar *slot = d + kPageRowOffsets + 2 * r;
                const quint16 offset = qFromLittleEndian<quint16>(slot);
                if (offset & kRowFlags)
                    continue;
                if (total >= wanted) {
                    qToLittleEndian<quint16>(offset | kRowDeleted, slot);
                    continue;
                }
                uchar *indice = d + (offset & kRowOffset) + h.indiceOffset;
                qToLittleEndian<qint32>(
                    qFromLittleEndian<qint32>(indice) + qint32(copy) * largest, indice);
                ++total;
            }
            page(h.mapPage)[kMapBits + n / 8] |= uchar(1u << (n % 8));
        }
    }
    uchar *tdef = page(h.tdefPage);
    qToLittleEndian<quint32>(quint32(total), tdef + kTdefRows);
    const quint32 next = qFromLittleEndian<quint32>(tdef + kTdefNextAuto);
    const quint32 copies = quint32((total + rows - 1) / rows);
    qToLittleEndian<quint32>(
        std::max<quint32>(next, copies * quint32(largest)), tdef + kTdefNextAuto);

    QFile target(a.rest.first());
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || target.write(file) != file.size() || !target.flush()) {
        std::fprintf(stderr, "grow-jet: %s\n", qPrintable(target.errorString()));
        return 1;
    }
    std::printf("grow-jet: %lld movements on %lld pages\n", total, qint64(file.size() / kPage));
    return 0;
}

} // namespace

CORVAN_BENCH_OP("grow-jet", "grow-jet SOURCE.mdb TARGET.mdb MOVEMENTS", growJet);
