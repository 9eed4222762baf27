// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operations of corvan-bench. Each op_*.cpp file adds its own with
// CORVAN_BENCH_OP; main() finds them by name.

#include <QElapsedTimer>
#include <QStringList>
#include <functional>

struct BenchArgs {
    QString database; // FILE.mdb
    QStringList rest; // further arguments of the operation
    QString option(const QString &name, const QString &fallback = {}) const;
    // The ledger as the program is given it: a server ledger's URI as it
    // stands, a file by its absolute path (the operations work in folders
    // of their own).
    QString ledger() const;
    // A server ledger, or a file that exists.
    bool ledgerExists() const;
};

// An operation returns its exit code and prints its own line with report().
using BenchFn = std::function<int(const BenchArgs &)>;

struct BenchOp {
    const char *name;
    const char *usage;
    BenchFn fn;
};

QList<BenchOp> &benchOps();

struct BenchRegistrar {
    BenchRegistrar(const char *name, const char *usage, BenchFn fn)
    {
        benchOps().append({ name, usage, std::move(fn) });
    }
};

#define CORVAN_BENCH_CAT2(a, b) a##b
#define CORVAN_BENCH_CAT(a, b) CORVAN_BENCH_CAT2(a, b)
#define CORVAN_BENCH_OP(name, usage, fn)                                                           \
    static BenchRegistrar CORVAN_BENCH_CAT(s_benchOp, __LINE__)(name, usage, fn)

// The report definitions the build puts beside the program (the folder
// holding `probe`), unless --reports names others.
QString reportsDir(const BenchArgs &a, const QString &probe);

// The ledger an operation that writes works on: a server ledger itself, a
// file copied into `folder` first (the original stays as it was). Empty, with
// the reason on stderr, when the copy cannot be made.
QString workingLedger(const QString &database, const QString &folder);

// Peak resident set size of this process so far, in MB.
double peakRssMb();
// Prints "<name>: <ms> ms, peak RSS <MB> MB".
void report(const char *name, double ms);
// Median of repeated timings, in ms.
double medianMs(QList<double> samples);
