#pragma once

#include <QDialog>

class AppContext;

class StmElencoMovimenti : public QDialog {
    Q_OBJECT
public:
    explicit StmElencoMovimenti(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
