// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-bench OPERATION FILE.mdb [ARGS]
#include "BenchOps.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Widgets can then be created without a display. A platform already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    auto usage = [] {
        std::fprintf(stderr, "usage: corvan-bench OPERATION FILE.mdb [ARGS]\noperations:\n");
        for (const BenchOp &op : benchOps())
            std::fprintf(stderr, "  %s\n", op.usage);
        return 2;
    };
    // The operation name and at least one more argument are needed.
    if (args.size() < 2)
        return usage();
    for (const BenchOp &op : benchOps()) {
        if (args.at(0) == QLatin1String(op.name)) {
            BenchArgs a;
            QStringList rest = args.mid(1);
            // The database file is the first argument that is not an option.
            for (qsizetype i = 0; i < rest.size(); ++i) {
                if (rest.at(i).startsWith(QLatin1String("--"))) {
                    ++i;
                    continue;
                }
                a.database = rest.takeAt(i);
                break;
            }
            a.rest = rest;
            return op.fn(a);
        }
    }
    // An unknown operation name prints the usage and exits with code 2.
    return usage();
}
