#pragma once

#include <QMainWindow>

class AppContext;

class frmHotLine : public QMainWindow {
    Q_OBJECT
public:
    explicit frmHotLine(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
