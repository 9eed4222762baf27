// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Registers the resources compiled into the program library (the string
// table, the help files). A static library's resources are not registered by
// themselves; every reader calls this first. Cheap after the first call.
void ensureCorvanResources();
