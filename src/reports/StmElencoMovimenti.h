// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movement list: the movements of all customers or of one, from one date
// to another, previewed or printed through the report engine.

#include <QDialog>
#include <QPointer>

#include "core/Seams.h"

class AppContext;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

class StmElencoMovimenti : public QDialog {
    Q_OBJECT
public:
    explicit StmElencoMovimenti(AppContext &ctx, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opt1_Click();
    void opt2_Click();
    void cmdHelp_Click();
    // The checks on leaving a box. False when the box is refused: its message
    // follows, and the focus goes back to it.
    bool txtCliente_LostFocus();
    bool checkDateBox(QLineEdit *box);
    // Shows a message once the focus change under way has ended, then sends
    // the focus back to `box` (when given).
    void warnAfterFocusChange(const QString &text, MsgIcon icon, QLineEdit *box);
    // Drops the mouse press still on its way to `clicked`.
    void run(int destination);

    AppContext &m_ctx;
    // The focus is being sent back to a refused box: the box it leaves is not
    // being left by the user.
    bool m_focusDeferred = false;

    QMenuBar *menuBar;
    QMenu *mnuFile;
    QAction *mnuFileImposta, *mnuSep, *mnuFileFine;
    QLabel *Label1, *Label2, *Label3, *lblDecodCliente;
    QRadioButton *opt1, *opt2;
    QLineEdit *txtCliente, *txtDaData, *txtAData;
    QPushButton *cmdHelp, *cmdAnteprima, *cmdStampa, *cmdAnnulla;
};
