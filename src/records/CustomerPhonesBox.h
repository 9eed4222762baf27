// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telephone numbers of the customer shown in the customers window: a line
// listing them and a button that opens a small window to change them (one
// number a line, each checked and normalized with the desk's country code,
// written at once into CustomerPhones). The numbers are the customer's, not
// a field of the record: they are written on their own, not by Conferma.

#include <QDialog>
#include <QWidget>

class AppContext;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CustomerPhonesBox : public QWidget {
    Q_OBJECT
public:
    CustomerPhonesBox(AppContext &ctx, QWidget *parent = nullptr);

    // The customer shown (empty: none, or one being added).
    void showCustomer(const QString &databasePath, const QString &code);

    QLabel *lblTelefoni;
    QLabel *lblNumbers;
    QPushButton *cmdNumbers;

private:
    void cmdNumbers_Click();

    AppContext &m_ctx;
    QString m_path;
    QString m_code;
};

class CustomerPhonesWindow : public QDialog {
    Q_OBJECT
public:
    CustomerPhonesWindow(AppContext &ctx, const QString &databasePath, const QString &code,
        QWidget *parent = nullptr);

    QPlainTextEdit *txtNumbers;
    QPushButton *cmdConferma;
    QPushButton *cmdAnnulla;

private:
    void cmdConferma_Click();

    AppContext &m_ctx;
    QString m_path;
    QString m_code;
};
