#pragma once

#include <QMainWindow>

class AppContext;

// The statistics request window, configured as frmStaAcquistiGettoni
// (purchases) or frmStaUsoGettoni (usage).
class frmStatisticaGettoni : public QMainWindow {
    Q_OBJECT
public:
    enum class Tipo { Acquisti, Uso };
    frmStatisticaGettoni(AppContext &ctx, Tipo tipo, QWidget *parent = nullptr);

private:
    AppContext &m_ctx;
    Tipo m_tipo;
};
