#include "export/frmFilePerInternet.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

frmFilePerInternet::frmFilePerInternet(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(160));
    resize(480, 320);
    CentraForm(this);
}
