#pragma once

#include "import/JetConversion.h"

#include <QDialog>
#include <vector>

class AppContext;
class QLabel;
class QListView;
class QPushButton;

// The rows of a Jet ledger that the rules refuse, one line each (table,
// Indice and code, reason), before anything is written. The person saves the
// list as a text file, converts the ledger without them or cancels.
class RefusedRowsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Decision { Cancel, LeaveOut };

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
    std::vector<RefusedRow> m_rows;
    Decision m_decision = Decision::Cancel;
};
