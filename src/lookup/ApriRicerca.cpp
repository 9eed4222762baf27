#include "lookup/ApriRicerca.h"

#include "app/AppContext.h"

void ApriRicerca(AppContext &ctx, QWidget *parent, Database *source, const QString &table,
                 const QString &fieldList, const QString &headingList, QWidget *target,
                 const QString &databaseName, const QString &extraCondition)
{
    // The lookup window is not built yet.
    Q_UNUSED(ctx); Q_UNUSED(parent); Q_UNUSED(source); Q_UNUSED(table); Q_UNUSED(fieldList);
    Q_UNUSED(headingList); Q_UNUSED(target); Q_UNUSED(databaseName); Q_UNUSED(extraCondition);
}
