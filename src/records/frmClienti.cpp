#include "records/frmClienti.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

frmClienti::frmClienti(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(140));
    resize(480, 320);
    CentraForm(this);
}
