#pragma once

#include <QMainWindow>

class AppContext;

class frmFilePerInternet : public QMainWindow {
    Q_OBJECT
public:
    explicit frmFilePerInternet(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
