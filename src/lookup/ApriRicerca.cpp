// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookup/ApriRicerca.h"

#include "core/AppContext.h"
#include "data/Database.h"
#include "data/LookupSearch.h"
#include "lookup/frmHelp.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

void ApriRicerca(AppContext &ctx, QWidget *parent, Database *source, const QString &table,
    const QString &fieldList, const QString &headingList, QWidget *target,
    const QString &databaseName, const QString &extraCondition)
{
    const QStringList headings = Lookup::splitList(headingList);
    QStringList fields = Lookup::splitList(fieldList);
    const bool goodTarget = qobject_cast<QLineEdit *>(target) || qobject_cast<QLabel *>(target);
    if (!goodTarget || headings.isEmpty() || fields.size() < headings.size()) {
        // A wrong call from a window of the program: say so and go back to it.
        ctx.messages().show(parent, ctx.Testo(880), QString(), MsgIcon::Stop, MsgButtons::Ok);
        return;
    }
    fields = fields.mid(0, headings.size());

    QString name = source ? source->path() : QString();
    if (!databaseName.isEmpty())
        name = databaseName;

    LookupQuery query;
    query.table = table;
    query.fields = fields;
    query.extraCondition = extraCondition;

    // The window dies with its parent should the parent go while it is open.
    QPointer<frmHelp> window = new frmHelp(ctx, parent, source, name, query, headings, target);
    window->exec();
    delete window.data();
}
