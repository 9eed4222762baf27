// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class AppContext;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The archive export window: the output file name, an optional cut-off date and
// "Avvia", which writes the movement archive through ArchiveExport.
class frmFilePerInternet : public QMainWindow {
    Q_OBJECT
public:
    explicit frmFilePerInternet(AppContext &ctx, QWidget *parent = nullptr);

    // "c:\appo\StoriaGettoni" on Windows; elsewhere the same name in the
    // user's documents folder.
    static QString defaultFileName();

    QLabel *lblTitolo;
    QLabel *lblOutput;
    QLineEdit *txtNomeFile;
    QPushButton *cmdHElpNomeFile;
    QLabel *lblEscludi;
    QLineEdit *txtData;
    QLabel *lblNota;
    QPushButton *cmdAvvia;
    QPushButton *cmdAnnulla;
    QMenu *mnuFile;
    QAction *mnuFine;
    QAction *mnuManuale;

    void cmdHElpNomeFile_Click();
    void cmdAvvia_Click();
    void cmdAnnulla_Click();
    void mnuFine_Click();
    void mnuManuale_Click();

private:
    void buildUi();
    // The parts of buildUi, in the order it calls them.
    void buildControls(QWidget *central);
    void layOut(QWidget *central);
    void buildMenus();
    void connectControls();
    void setCaptions();

    AppContext &m_ctx;
};
