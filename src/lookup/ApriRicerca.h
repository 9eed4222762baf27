// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class AppContext;
class Database;
class QWidget;

// Opens the modal code lookup window and returns when it has closed. The value
// of the first field of the chosen row is written into `target`, a QLineEdit
// (its text, raising its change signal) or a QLabel (its text).
//   source        an open database, or nullptr when none is at hand
//   fieldList     field names separated by commas, e.g. "Codice,RagioneSociale"
//   headingList   column headings separated by commas
//   databaseName  file to open when the source cannot be used
//   extraCondition  fixed SQL condition added to every search (never user text)
void ApriRicerca(AppContext &ctx, QWidget *parent, Database *source, const QString &table,
    const QString &fieldList, const QString &headingList, QWidget *target,
    const QString &databaseName = {}, const QString &extraCondition = {});
