// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desk's telephone link, from the main window's File menu: whether it is
// used, the softphone's address and the country code of national numbers;
// a test of the connection that shows the softphone's answer, and the link's
// log (what it dropped and why).

#include <QDialog>

class AppContext;
class PhoneDesk;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class PhoneLinkWindow : public QDialog {
    Q_OBJECT
public:
    // How long the test waits for the softphone's answer.
    static constexpr int kProbeTimeoutMs = 3000;

    PhoneLinkWindow(AppContext &ctx, PhoneDesk *phone, QWidget *parent = nullptr);

    QCheckBox *chkEnabled;
    QLineEdit *txtAddress;
    QLineEdit *txtCountry;
    QPushButton *cmdTest;
    QLabel *lblTest;
    QPlainTextEdit *txtLog;
    QPushButton *cmdConferma;
    QPushButton *cmdAnnulla;

private:
    bool checkBoxes();
    void cmdTest_Click();
    void cmdConferma_Click();

    AppContext &m_ctx;
    PhoneDesk *m_phone;
};
