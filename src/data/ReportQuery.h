#pragma once
// The small reads the report request windows make before a run.

#include <QString>

class Database;

namespace ReportQuery {

enum class Found {
    Yes,
    No, // no customer has the code
    Failed, // the engine refused the read
};

// The name (RagioneSociale) of the customer whose code is `code`, compared as
// the code column compares (without regard to case). The code is bound.
Found customerName(Database &db, const QString &code, QString *name);

} // namespace ReportQuery
