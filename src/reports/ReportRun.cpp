#include "reports/ReportRun.h"

bool EseguiReport(AppContext &, QWidget *, const ReportRequest &request, QString *error)
{
    // The report layer is not built yet.
    if (error)
        *error = QStringLiteral("report layer missing: ") + request.reportFile;
    return false;
}
