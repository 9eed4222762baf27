// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: the program-wide state every window reads
// (NomeDatabase, DirectoryIniziale, NumeroVersione, LinguaCorrente), the string
// table, the per-user settings, the regional settings and
// the seams to the outside world. One is made by main() (or by a test) and
// passed to every window; nothing here is a static global.

#include "core/Seams.h"
#include "core/StringTable.h"
#include "core/UserSettings.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <memory>

class AppContext : public QObject {
    Q_OBJECT
public:
    struct Seams {
        std::unique_ptr<MessageBoxes> messages;
        std::unique_ptr<FileDialogs> files;
        std::unique_ptr<BusyPointer> busy;
        std::unique_ptr<Clock> clock;
        std::unique_ptr<PrintDialogs> print;
        std::unique_ptr<HelpViewer> help;
        std::unique_ptr<Progress> progress; // none: long work shows no progress window
    };

    AppContext(Seams seams, UserSettings settings, StringTable strings, QLocale regional);
    ~AppContext() override;

    // Texts
    QString Testo(int n) const { return m_strings.entry(m_LinguaCorrente + n); }
    const StringTable &strings() const { return m_strings; }
    qint16 LinguaCorrente() const { return m_LinguaCorrente; }
    void setLinguaCorrente(qint16 offset) { m_LinguaCorrente = offset; }

    // Program-wide state of the main window
    const QString &NomeDatabase() const { return m_NomeDatabase; }
    void setNomeDatabase(const QString &path);
    // The folder the program started in (the working folder until the main
    // window sets it at start-up): database.ini, autore.ini and the call
    // journals are found there, and nowhere else.
    const QString &DirectoryIniziale() const { return m_DirectoryIniziale; }
    void setDirectoryIniziale(const QString &dir) { m_DirectoryIniziale = dir; }
    qint16 NumeroVersione() const { return m_NumeroVersione; }
    void setNumeroVersione(qint16 v) { m_NumeroVersione = v; }

    // Regional settings for dates and numbers.
    const QLocale &regional() const { return m_regional; }
    void setRegional(const QLocale &locale) { m_regional = locale; }

    // Folder that holds the program's own report definitions: the one set, else
    // "reports" beside the executable (a build), else the installed data folder
    // found from the executable's own folder.
    QString programReportsDir() const;
    void setProgramReportsDir(const QString &dir) { m_reportsDir = dir; }

    UserSettings &settings() { return m_settings; }

    MessageBoxes &messages() { return *m_seams.messages; }
    FileDialogs &files() { return *m_seams.files; }
    BusyPointer &busy() { return *m_seams.busy; }
    Clock &clock() { return *m_seams.clock; }
    PrintDialogs &printDialogs() { return *m_seams.print; }
    HelpViewer &help() { return *m_seams.help; }
    Progress &progress() { return *m_seams.progress; }

    // Shorthand for the commonest message: an OK button, the given title and icon.
    void message(
        QWidget *parent, const QString &text, const QString &title, MsgIcon icon = MsgIcon::None)
    {
        m_seams.messages->show(parent, text, title, icon, MsgButtons::Ok);
    }

signals:
    void NomeDatabaseChanged(const QString &path);

private:
    Seams m_seams;
    UserSettings m_settings;
    StringTable m_strings;
    QLocale m_regional;
    qint16 m_LinguaCorrente = 0;
    QString m_NomeDatabase;
    QString m_DirectoryIniziale;
    qint16 m_NumeroVersione = 0;
    QString m_reportsDir;
};
