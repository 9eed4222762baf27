// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The customers window: browse, add, search, change and delete customers,
// with the token balance of the customer shown.

#include "records/RecordForm.h"

class CustomerPhonesBox;
class QCheckBox;
class QLabel;

class frmClienti : public RecordForm {
    Q_OBJECT
public:
    explicit frmClienti(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void presetsForAdd() override;
    void changeRules(int i) override;
    void leaveRules(int i) override;
    void checkRules(QCheckBox *check) override;
    void recordShown() override;
    void recordSaved() override;

private:
    // lblTotale = the balance of `code`; kept as it is when the file cannot be
    // read.
    void showBalance(const QString &code);
    void showActiveWord();

    QCheckBox *chkActive;
    QLabel *lblDecodifica;
    QLabel *lblTotale;
    // "Low credit" or "Credit exhausted" beside the balance, by the ledger's levels.
    QLabel *lblBalanceNote;
    CustomerPhonesBox *phones;
};
