// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window that names a ledger on a database server: host, port, database,
// user and password. It only asks; the main window checks the connection
// and makes the ledger the current one. The password is handed back for this
// run and never written anywhere.

#include "core/LedgerName.h"

#include <QDialog>

class AppContext;
class QLineEdit;
class QPushButton;

class ServerLedgerWindow : public QDialog {
    Q_OBJECT
public:
    // Filled from `address`; with `askPassword` the password box has the focus.
    ServerLedgerWindow(AppContext &ctx, const LedgerName::ServerAddress &address,
        bool askPassword = false, QWidget *parent = nullptr);

    LedgerName::ServerAddress address() const;
    QString password() const;

private:
    void updateConnect();
    // Accepts only an address that names one server as typed.
    void cmdConnect_Click();

    AppContext &m_ctx;
    QString m_options;
    QLineEdit *txtHost = nullptr;
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtDatabase = nullptr;
    QLineEdit *txtUser = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *cmdConnect = nullptr;
    QPushButton *cmdCancel = nullptr;
};
