/*
 * Builds a bare 480 by 320 main window for either kind, titled with text 260, then hands it to
 * CentraForm.
 */
#include "stats/frmStatisticaGettoni.h"

#include "app/AppContext.h"
#include "app/WindowUtils.h"

frmStatisticaGettoni::frmStatisticaGettoni(AppContext &ctx, Tipo tipo, QWidget *parent)
    : QMainWindow(parent), m_ctx(ctx), m_tipo(tipo)
{
    setWindowTitle(ctx.Testo(260));
    resize(480, 320);
    CentraForm(this);
}
