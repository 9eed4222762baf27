#pragma once

#include <QMainWindow>

class AppContext;

class frmArchivio : public QMainWindow {
    Q_OBJECT
public:
    explicit frmArchivio(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
};
