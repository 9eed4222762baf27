// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class AppContext;
class QLabel;
class QPushButton;

// The About box.
class frmInformazioniSu : public QDialog {
    Q_OBJECT
public:
    explicit frmInformazioniSu(AppContext &ctx, QWidget *parent = nullptr);

    // The information text, lines separated by a carriage return.
    static QString composeText(const AppContext &ctx);

    QLabel *lblInformazioni;
    QPushButton *cmdOK;
};
