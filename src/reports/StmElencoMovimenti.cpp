#include "reports/StmElencoMovimenti.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

StmElencoMovimenti::StmElencoMovimenti(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(320));
    resize(480, 320);
    CentraForm(this);
}
