// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Resources.h"

#include <QtGlobal>

static void initCorvanResources() { Q_INIT_RESOURCE(corvan); }

void ensureCorvanResources()
{
    // The static's initializer registers the resources on the first call only; later calls find it
    // already set.
    static const bool done = (initCorvanResources(), true);
    Q_UNUSED(done);
}
