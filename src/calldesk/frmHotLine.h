// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call desk: the operator names the customer, times the call on a running
// clock and writes it into the archive as one movement of type "T".

#include "data/LedgerSettings.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class AppContext;
class CallJournal;
class PhoneCallQueue;
class QListWidget;
struct LeftJournal;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class frmHotLine : public QMainWindow {
    Q_OBJECT
public:
    explicit frmHotLine(AppContext &ctx, QWidget *parent = nullptr);
    ~frmHotLine() override;

    enum class CallState { Ready, Timing, Stopped };
    CallState callState() const { return m_callState; }

    // Brings back a call the program did not live to save: its fields as the
    // journal kept them, the clock stopped, and the journal's place taken
    // over. The end time is the journal's last write and the tokens follow
    // from it; when those times cannot be a real call's, the end and the
    // tokens are left empty for the operator to set. The operator corrects and
    // saves the call, or abandons it.
    void resumeCall(LeftJournal &&left);

    // The desk follows the telephone's calls: it takes the oldest waiting
    // call when it is free (nothing timed, no call of the telephone at the
    // desk), shows the caller's number and customer, starts the clock when
    // the call is answered and stops it when the call ends, at the times the
    // telephone reported. The others are shown waiting; nothing is saved
    // without Fine.
    void attachPhone(PhoneCallQueue *queue);
    // The telephone call at the desk, empty when none.
    QString phoneCallId() const { return m_phoneCallId; }

public slots:
    // One tick of the call clock (Timer1 calls it every second while the call
    // is timed); it asks the application clock for the time, never counts.
    void Timer1_Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    // The parts of buildUi, in the order it calls them.
    void buildCustomerFields(QWidget *central);
    void buildCallFields(QWidget *central);
    void buildBalanceAndButtons(QWidget *central);
    void layOut(QWidget *central);
    void buildMenus();
    void setTabOrders();
    void connectControls();
    void setTexts();
    void txtCliente_Change(const QString &text);
    void txtCliente_LostFocus();
    void cmdHelp_Click();
    void cmdInizio_Click();
    void Command1_Click();
    void cmdAnnulla_Click();
    void cmdFine_Click();
    void setCallState(CallState callState);
    void showBalance(qint64 balance, const LedgerSettings::LevelsReading &levels);
    void showMessage(int text);
    void showElapsed(const QDateTime &now);
    // While the clock runs: the start box holds a time later than the clock's
    // on the day the clock was started (not a call across midnight).
    bool startAfterClock() const;
    void txtDalle_EditingFinished();
    // Rewrites the journal while a call is open (timed or stopped, unsaved).
    void keepJournal();
    void dropJournal();
    // Before the clock starts: the operator is told when the call cannot be
    // kept in a journal, and why (once a call).
    void warnIfUnprotected();
    // The clock started at `at` (Inizio: now; a call answered: its moment).
    void startClock(const QDateTime &at);
    // The phone panel: built beside the layout of buildUi, shown while a call
    // of the telephone is at the desk or waits.
    void addPhonePanel();
    void takePhoneCall();
    void phoneCallChanged(const QString &id);
    void showPhoneMatches(const QString &number);
    void showPhoneState();
    void showWaitingCalls();
    void releasePhoneCall();

    AppContext &m_ctx;
    CallState m_callState = CallState::Ready;
    bool m_closing = false;
    QDateTime m_callStarted; // when the clock was last started
    QString m_acceptedStart; // the start time last accepted while the clock runs
    std::unique_ptr<CallJournal> m_journal;
    // The end of a resumed call: the journal keeps it until the clock runs again.
    std::optional<QDateTime> m_resumedEnd;
    bool m_toldUnprotected = false;
    QPointer<PhoneCallQueue> m_phone;
    QString m_phoneCallId;
    QString m_phoneNumber;
    // Whether the clock of the phone call has been started by its answer.
    bool m_phoneTimed = false;
    bool m_holdJournal = false;

    QLabel *lblTitolo;
    QLabel *lblCliente;
    QLineEdit *txtCliente;
    QPushButton *cmdHelp;
    QLabel *lblDecodifica;
    QLabel *lblDescri;
    QPlainTextEdit *txtDescrizione;
    QLabel *lblData;
    QLineEdit *txtData;
    QLabel *lblDalle;
    QLineEdit *txtDalle;
    QLabel *lblAlle;
    QLineEdit *txtAlle;
    QLabel *lblGettoni;
    QLineEdit *txtGettoni;
    // The call's running length (mm:ss since the clock was started).
    QLabel *lblElapsed;
    QLabel *lblTempo;
    QLabel *lblAutore;
    QLineEdit *txtAutore;
    QLabel *lblSituazione;
    QLabel *lblTotale;
    QLabel *lblResiduo;
    // "Low credit" or "Credit exhausted" beside the balance, by the ledger's levels.
    QLabel *lblBalanceNote;
    QPushButton *cmdInizio;
    QPushButton *Command1;
    QPushButton *cmdAnnulla;
    QPushButton *cmdFine;
    QTimer *Timer1;
    QMenu *mnuFile;
    QAction *mnuStatement; // a statement of the code typed
    QAction *mnuFine;
    QAction *mnuManuale;
    QWidget *phonePanel = nullptr;
    QLabel *lblPhoneCall = nullptr; // the caller's number and the call's state
    QLabel *lblPhoneMatch = nullptr; // no customer, or several to choose from
    QListWidget *lstPhoneMatches = nullptr;
    QLabel *lblPhoneWaiting = nullptr;
    QPushButton *cmdPhoneAnswer = nullptr; // answers the ringing call on the softphone
};
