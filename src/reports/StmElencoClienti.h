#pragma once

#include <QDialog>

class AppContext;

class StmElencoClienti : public QDialog {
    Q_OBJECT
public:
    explicit StmElencoClienti(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
