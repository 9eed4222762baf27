#include "reports/StmElencoClienti.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

StmElencoClienti::StmElencoClienti(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(300));
    resize(480, 320);
    CentraForm(this);
}
