#include "calldesk/frmHotLine.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

frmHotLine::frmHotLine(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(230));
    resize(480, 320);
    CentraForm(this);
}
