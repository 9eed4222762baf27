#pragma once
// The movement list: the movements of all customers or of one, from one date
// to another, previewed or printed through the report engine.

#include <QDialog>

class AppContext;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

class StmElencoMovimenti : public QDialog
{
    Q_OBJECT
public:
    explicit StmElencoMovimenti(AppContext &ctx, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opt1_Click();
    void opt2_Click();
    void cmdHelp_Click();
    void txtCliente_LostFocus();
    bool VerificaCampoData(QLineEdit *box);
    void Esegui(int destinazione);

    AppContext &m_ctx;

    QMenuBar *menuBar;
    QMenu *mnuFile;
    QAction *mnuFileImposta, *mnuSep, *mnuFileFine;
    QLabel *Label1, *Label2, *Label3, *lblDecodCliente;
    QRadioButton *opt1, *opt2;
    QLineEdit *txtCliente, *txtDaData, *txtAData;
    QPushButton *cmdHelp, *cmdAnteprima, *cmdStampa, *cmdAnnulla;
};
