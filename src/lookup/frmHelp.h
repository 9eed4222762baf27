// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal code lookup window: the user types a fragment of a code or name
// (the root), searches, and picks a row; the first field of that row goes into
// the calling window's text box or label. Opened only through ApriRicerca.

#include "data/LookupSearch.h"

#include <QDialog>
#include <QPointer>

class AppContext;
class Database;
class LookupResultModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class frmHelp : public QDialog {
    Q_OBJECT
public:
    // `database` may be nullptr or closed: each search then opens `databaseName`
    // for itself. `target` is a QLineEdit or a QLabel.
    frmHelp(AppContext &ctx, QWidget *parent, Database *database, QString databaseName,
        LookupQuery query, QStringList headings, QWidget *target);
    ~frmHelp() override;

    // "Avvia Ricerca", or Enter in the root box.
    void startSearch();
    // "O.K.", a double click or Enter in the grid: the current row's first value
    // goes to the target and the window closes.
    void choose();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ImpostaTesti();
    void layOutControls();
    void layOutGrid();
    void place(QWidget *w, const QRectF &twips);

    AppContext &m_ctx;
    Database *m_database;
    QString m_databaseName;
    LookupQuery m_query;
    QPointer<QWidget> m_target;
    QSize m_laidOutFor;

    QLabel *lblRadice;
    QLineEdit *txtRadice;
    QPushButton *cmdAvvia;
    QLabel *lblResoconto;
    QTableView *Griglia;
    QPushButton *cmdOk;
    QPushButton *cmdAnnulla;
    LookupResultModel *m_model;
};
