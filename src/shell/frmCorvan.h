// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/LedgerName.h"

#include <QMainWindow>

class AppContext;
class QLabel;
class QPushButton;
class QAction;
struct DatabaseCheck;
enum class CheckMoment;
struct LeftJournal;
class QMenu;
class PhoneDesk;

// The main window: start-up, the three command buttons and the menus that open
// every other window, creation and selection of the database.
class frmCorvan : public QMainWindow {
    Q_OBJECT
public:
    explicit frmCorvan(AppContext &ctx, QWidget *parent = nullptr);
    ~frmCorvan() override;

    // The start-up sequence, run before the window is first shown. `given`
    // is the ledger named on the command line (an absolute path or a server
    // address), chosen as the menus choose one instead of database.ini's.
    void start(const QString &given = QString());
    // Captions of the window, the title, the buttons and every menu.
    void ImpostaTesti();

    QLabel *Label1;
    QPushButton *cmdClienti;
    QPushButton *cmdArchivio;
    QPushButton *cmdTelefonata;

    QMenu *mnuFile;
    QAction *mnuCrea;
    QAction *mnuSeleziona;
    QAction *mnuConvertJet;
    QAction *CreaFilePerInternet;
    QAction *mnuLingua;
    QAction *mnuServerLedger;
    QAction *mnuMoveToServer;
    QAction *mnuFileSep;
    QAction *mnuFine;
    QMenu *mnuStampe;
    QAction *mnuStampeClienti;
    QAction *mnuStampeMovimenti;
    QMenu *mnuStatistiche;
    QAction *mnuStatisticaAcquisti;
    QAction *mnuStatisticaUso;
    QAction *mnuInfo;
    QAction *mnuManuale;
    // The ledger's balance warning levels, its backup copy and check (File),
    // the list of customers at or below the warning level (Stampe).
    QAction *mnuBalanceLevels;
    QAction *mnuBackup;
    QAction *mnuCheckLedger;
    QAction *mnuStampeLowBalance;
    // The telephone link's window (File), the link's state (status bar).
    QAction *mnuPhoneLink;
    QLabel *lblPhoneState;
    PhoneDesk *phoneDesk() const { return m_phone; }
    void mnuPhoneLink_Click();

    // Menu actions, public so the program's own tests can drive them.
    void mnuCrea_Click();
    void mnuSeleziona_Click();
    void mnuConvertJet_Click();
    void mnuServerLedger_Click();
    void mnuMoveToServer_Click();
    void mnuLingua_Click();
    void mnuFine_Click();
    void mnuInfo_Click();
    void mnuManuale_Click();
    void mnuBalanceLevels_Click();
    void mnuBackup_Click();
    void mnuCheckLedger_Click();
    void mnuStampeLowBalance_Click();

private:
    void buildUi();
    void buildButtons();
    void buildMenus();
    void buildPhone();
    // "Corvan - " and the current ledger's name; "Corvan" without one.
    void showLedgerInTitle();
    void setButtonsEnabled(bool enabled);
    // True when the ledger is ready for work (opened, in the current layout).
    bool selectDatabase(const QString &name);
    // Makes the ledger given on the command line current as choosing it does;
    // false when it was not taken (nothing changed), else `usable` says
    // whether it is ready for work.
    bool chooseGivenLedger(const QString &given, bool *usable);
    bool prepareServerLedger(const QString &uri, DatabaseCheck *check);
    // The connection window, started from `start`: the address typed (its
    // password remembered for the run), empty when cancelled.
    QString askServerUri(const LedgerName::ServerAddress &start);
    // True when the server ledger became current.
    bool useServerLedger(const QString &uri);
    bool askServerLedger(const LedgerName::ServerAddress &shown, bool passwordOnly,
        LedgerName::ServerAddress *address, QString *password);
    // Shows what `check` of `ledger` met at `moment` says (CheckOutcome) and
    // sets the buttons as it says. True when the ledger is ready for work.
    bool showCheck(const DatabaseCheck &check, const QString &ledger, CheckMoment moment);
    bool writeDatabaseIni(const QString &path);
    void openWindow(const QString &key);
    void reportProblem(const QString &text);
    bool isLedgerFile(const QString &ledger);
    // Whether the file `name` may be written: true when it does not exist;
    // Testo(refusal) when it is the current ledger or open in a window;
    // else the user's answer to the overwrite question.
    bool mayOverwrite(const QString &name, int refusal);
    // The calls the program (or another copy of it) did not live to save,
    // offered back to the operator one by one; damaged journals are reported.
    void offerLeftCall();
    // A damaged journal, moved aside and reported once.
    void reportDamagedJournal(LeftJournal &journal);

    AppContext &m_ctx;
    PhoneDesk *m_phone = nullptr;
};
