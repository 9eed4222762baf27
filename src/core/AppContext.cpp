// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppContext.h"

#include "core/ProgramInfo.h"

#include <QCoreApplication>
#include <QDir>

AppContext::AppContext(Seams seams, UserSettings settings, StringTable strings, QLocale regional) :
      m_seams(std::move(seams)), m_settings(std::move(settings)), m_strings(std::move(strings)),
      m_regional(std::move(regional)), m_DirectoryIniziale(QDir::currentPath())
{
    if (!m_seams.progress) {
        struct Silent final : Progress {
            void start(QWidget *, const QString &, const QString &) override { }
            bool step(qint64, qint64) override { return false; }
            void finish() override { }
        };
        m_seams.progress = std::make_unique<Silent>();
    }
}

AppContext::~AppContext()
{
    // What hangs on the context (the open windows) goes while the seams and
    // settings it uses are still here.
    qDeleteAll(findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly));
}

void AppContext::setNomeDatabase(const QString &path)
{
    m_NomeDatabase = path;
    emit NomeDatabaseChanged(path);
}

QString AppContext::programReportsDir() const
{
    if (!m_reportsDir.isEmpty())
        return m_reportsDir;
    // In a build the definitions sit beside the program; installed, in the
    // program's data folder (share/corvan beside bin), wherever the whole tree
    // was put.
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("reports"));
    if (QDir(beside).exists())
        return beside;
    return QDir::cleanPath(
        program.filePath(QLatin1String(kDataDirFromProgram) + QStringLiteral("/reports")));
}
