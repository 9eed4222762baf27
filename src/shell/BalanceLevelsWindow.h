// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two balance levels of the low-credit warnings, kept in the ledger so
// that every desk shares them: a small modal window of the main window's File
// menu.

#include <QDialog>

class AppContext;
class QLabel;
class QPushButton;
class QSpinBox;

class BalanceLevelsWindow : public QDialog {
    Q_OBJECT
public:
    explicit BalanceLevelsWindow(AppContext &ctx, QWidget *parent = nullptr);

    QSpinBox *spnWarning;
    QSpinBox *spnStop;
    QPushButton *cmdConfirm;
    QPushButton *cmdCancel;
    // Shown only when the stored levels contradict each other.
    QLabel *lblContradiction;

private:
    void cmdConfirm_Click();

    AppContext &m_ctx;
};
