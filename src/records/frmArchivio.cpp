#include "records/frmArchivio.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

frmArchivio::frmArchivio(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(ctx.Testo(100));
    resize(480, 320);
    CentraForm(this);
}
