// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The customer list: all, active or inactive customers, optionally only those
// with at most a given number of tokens, previewed or printed through the
// report engine after one balance refresh per opening.

#include <QDialog>

class AppContext;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

class StmElencoClienti : public QDialog {
    Q_OBJECT
public:
    explicit StmElencoClienti(AppContext &ctx, QWidget *parent = nullptr);

    bool balancesUpdated() const { return SaldiAggiornati; }

private:
    void chkGettoni_Click();
    void run(int destination);
    // False when the balances were not refreshed: after a failure's message,
    // or with *cancelled set when the operator cancelled.
    bool AggiornaSaldi(bool *cancelled);
    int option() const;

    AppContext &m_ctx;
    bool SaldiAggiornati = false;

    QMenuBar *menuBar;
    QMenu *mnuFile;
    QAction *mnuFileImposta, *mnuSep, *mnuFileFine;
    QLabel *Label1, *Label2;
    QRadioButton *opt1, *opt2, *opt3;
    QCheckBox *chkGettoni;
    QLineEdit *txtGettoni;
    QPushButton *cmdAnteprima, *cmdStampa, *cmdAnnulla;
};
