// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ServerRefusal.h"

#include "core/AppContext.h"

int ServerRefusal::textOf(DbErrorKind kind)
{
    switch (kind) {
    case DbErrorKind::Busy:
        return 401;
    case DbErrorKind::ReadOnly:
        return 402;
    case DbErrorKind::Unavailable:
        return 494;
    case DbErrorKind::NoRights:
        return 600;
    case DbErrorKind::ServerFull:
        return 601;
    case DbErrorKind::TooManyConnections:
        return 602;
    case DbErrorKind::TimedOut:
        return 603;
    case DbErrorKind::StillReferred: // only a deletion says so (deleteMessage)
    case DbErrorKind::None:
    case DbErrorKind::Other:
        break;
    }
    return 0;
}

QString ServerRefusal::saveMessage(const AppContext &ctx, DbErrorKind kind)
{
    const int text = textOf(kind);
    if (text == 0)
        return {};
    // The busy, read-only and unavailable messages already say what became
    // of the typed values.
    if (text >= 600)
        return ctx.Testo(text) + QLatin1Char(' ') + ctx.Testo(604);
    return ctx.Testo(text);
}

QString ServerRefusal::deleteMessage(const AppContext &ctx, DbErrorKind kind)
{
    // The one row others refer to is a customer with movements.
    return kind == DbErrorKind::StillReferred ? ctx.Testo(711) : message(ctx, kind);
}

QString ServerRefusal::message(const AppContext &ctx, DbErrorKind kind)
{
    const int text = textOf(kind);
    return text == 0 ? QString() : ctx.Testo(text);
}
