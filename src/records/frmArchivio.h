// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movements archive window: browse, add, search, change and delete token
// movements; the customer code is shown in words, the type letter as a word,
// the call's length from its times, and the code lookup opens with F3 or
// "? (F3)".

#include "records/RecordForm.h"

class QLabel;
class QPushButton;

class frmArchivio : public RecordForm {
    Q_OBJECT
public:
    explicit frmArchivio(AppContext &ctx, QWidget *parent = nullptr);

    // Box numbers of the control array txtfields.
    enum Box {
        Indice = 0,
        RifCliente = 1,
        Descrizione = 2,
        Data = 3,
        Dalle = 4,
        Alle = 5,
        TokenPlus = 6,
        TokenMinus = 7,
        Autore = 8,
        Tipo = 9,
        NumeroRapportino = 10
    };

protected:
    void changeRules(int i) override;
    void leaveRules(int i) override;
    void focusRules(int i) override;
    bool keyRules(int i, int key) override;
    void presetsForAdd() override;

private:
    void openCustomerHelp();
    void showCustomerName();
    void showCallLength();
    // The time of day a box stands for: the stored one while the box still
    // shows it (so its seconds count), else the time typed.
    QTime timeOfBox(int i) const;

    QPushButton *AiutoCli;
    QLabel *lblDecodTipo;
    QLabel *lblDecodificaCliente;
    QLabel *lblTotale;
};
