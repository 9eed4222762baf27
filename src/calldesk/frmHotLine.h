#pragma once
// The call desk: the operator names the customer, times the call on a running
// clock and writes it into the archive as one movement of type "T".

#include <QMainWindow>

class AppContext;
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

public slots:
    // One tick of the call clock (Timer1 calls it every second while the call
    // is timed); it asks the application clock for the time, never counts.
    void Timer1_Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void setTexts();
    void txtCliente_Change(const QString &text);
    void txtCliente_LostFocus();
    void cmdHelp_Click();
    void cmdInizio_Click();
    void Command1_Click();
    void cmdAnnulla_Click();
    void cmdFine_Click();
    void setCallState(CallState callState);
    void showBalance(qint32 balance);
    void showMessage(int text);

    AppContext &m_ctx;
    CallState m_callState = CallState::Ready;
    bool m_closing = false;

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
    QLabel *lblTempo;
    QLabel *lblAutore;
    QLineEdit *txtAutore;
    QLabel *lblSituazione;
    QLabel *lblTotale;
    QLabel *lblResiduo;
    QPushButton *cmdInizio;
    QPushButton *Command1;
    QPushButton *cmdAnnulla;
    QPushButton *cmdFine;
    QTimer *Timer1;
    QMenu *mnuFile;
    QAction *mnuFine;
    QAction *mnuManuale;
};
