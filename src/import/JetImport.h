// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion of a Jet (Access) ledger as the person meets it: the offer,
// the name of the new file, the progress with Cancel, the refused rows, the
// messages. The main window calls it when selection or start-up meets a Jet
// file and from its own menu item.

#include "import/JetConversion.h"

#include <QString>

class AppContext;
class QWidget;

namespace JetImport {

// Converts the Jet file `jetPath` into a new ledger chosen in the save dialog
// (`<name> (convertito).mdb` beside it by default). With `ask`, first says
// what the file is and asks whether to convert it. Returns the new ledger's
// path, or an empty text when nothing was converted (declined, cancelled,
// refused or failed, each with its message); the Jet file is never changed.
QString convert(AppContext &ctx, QWidget *parent, const QString &jetPath, bool ask);

// The name the new ledger gets unless the person chooses another.
QString defaultTarget(const AppContext &ctx, const QString &jetPath);

// One line of the refused rows: table, Indice and code, reason.
QString refusedRowText(const AppContext &ctx, const RefusedRow &row);

} // namespace JetImport
