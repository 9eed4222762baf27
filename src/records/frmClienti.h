#pragma once
// The customers window: browse, add, search, change and delete customers,
// with the token balance of the customer shown.

#include "records/RecordForm.h"

class QCheckBox;
class QLabel;

class frmClienti : public RecordForm
{
    Q_OBJECT
public:
    explicit frmClienti(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void presetsForAdd() override;
    void changeRules(int i) override;
    void leaveRules(int i) override;
    void checkRules(QCheckBox *check) override;
    void recordShown() override;

private:
    // lblTotale = the balance of the code in box 2; kept as it is when the
    // file cannot be read.
    void MostraSaldo();
    void showActiveWord();

    QCheckBox *chkAttivo;
    QLabel *lblDecodifica;
    QLabel *lblTotale;
};
