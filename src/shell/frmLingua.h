// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class AppContext;
class QRadioButton;
class QPushButton;
class QLabel;

// The language window: Italian, English or English / USA.
class frmLingua : public QDialog {
    Q_OBJECT
public:
    explicit frmLingua(AppContext &ctx, QWidget *parent = nullptr);

    QRadioButton *optItaliano;
    QRadioButton *optInglese;
    QRadioButton *optUSA;
    QLabel *Picture1;
    QLabel *Picture2;
    QLabel *Picture3;
    QPushButton *cmdOK;

signals:
    // After OK stored the choice: the main window re-captions itself.
    void languageChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cmdOK_Click();
    AppContext &m_ctx;
};
