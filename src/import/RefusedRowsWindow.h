// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "import/JetConversion.h"

#include <QDialog>
#include <vector>

class AppContext;
class QLabel;
class QListView;
class QPushButton;

// The rows of a ledger that the rules refuse, one line each (table, Indice
// and code, reason), before anything is written: those of a Jet ledger to
// convert, or of a ledger file to move to a server. The person saves the list
// as a text file, goes on without them or cancels.
class RefusedRowsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Decision { Cancel, LeaveOut };

    // The window's own texts (string numbers), the Jet conversion's unless told.
    struct Texts {
        int title = 514;
        int count = 515; // %1: how many rows
        int leaveOut = 517; // the button that goes on without them
        int saveTitle = 518;
        int listHeading = 528; // the saved list's first line; %1: the ledger's file
    };

    // `sourcePath` is the ledger the rows come from.
    RefusedRowsWindow(AppContext &ctx, const QString &sourcePath, std::vector<RefusedRow> rows,
        QWidget *parent, const Texts &texts);
    // With the Jet conversion's texts.
    RefusedRowsWindow(AppContext &ctx, const QString &jetPath, std::vector<RefusedRow> rows,
        QWidget *parent = nullptr);
    ~RefusedRowsWindow() override;

    Decision decision() const { return m_decision; }
    // The lines the window lists and the saved file holds.
    int lineCount() const { return int(m_rows.size()); }
    QString line(int index) const;

    QLabel *lblRows;
    QListView *lstRows;
    QPushButton *cmdSave;
    QPushButton *cmdConvert;
    QPushButton *cmdCancel;

signals:
    void decided(RefusedRowsWindow::Decision decision);

private:
    void cmdSave_Click();
    void cmdConvert_Click();
    void cmdCancel_Click();

    AppContext &m_ctx;
    QString m_jetPath;
    Texts m_texts;
    std::vector<RefusedRow> m_rows;
    Decision m_decision = Decision::Cancel;
};
