// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The request window of a customer statement: the customer's code, the
// period, and where it goes (preview, printer or a PDF file). Opened from the
// customers window and from the call desk with their code filled in.

#include <QDialog>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

class StatementWindow : public QDialog {
    Q_OBJECT
public:
    StatementWindow(AppContext &ctx, const QString &code, QWidget *parent = nullptr);

    QLineEdit *txtCustomer;
    QLabel *lblCustomerName;
    QLineEdit *txtFrom;
    QLineEdit *txtTo;
    QPushButton *cmdPreview;
    QPushButton *cmdPrint;
    QPushButton *cmdPdf;
    QPushButton *cmdClose;

    // Opens the window (at most one) for `code`.
    static void open(AppContext &ctx, const QString &code);

private:
    // 0 preview, 1 printer, 2 PDF file.
    void run(int destination);
    void showName();

    AppContext &m_ctx;
};
