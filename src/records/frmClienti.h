#pragma once

#include <QMainWindow>

class AppContext;

class frmClienti : public QMainWindow {
    Q_OBJECT
public:
    explicit frmClienti(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
