// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The edit modes shared by the record windows (customers and movements): the
// six buttons, the instruction and record-count lines, the navigation bar over
// a RecordSource, and what each button does in each mode. A window derives
// from it, adds its own boxes in index order and its own captions, presets and
// rules through the hooks below; the modes themselves live only here.
//
// A change typed into a record is never lost silently nor saved unchecked:
// leaving a record with unsaved changes (navigation bar, Add, Search, closing
// the window) asks whether to save them; "Yes" runs the same checks as
// Confirm, "No" drops them, "Cancel" stays on the record. Nor is another
// desk's work overwritten: a save that finds the record changed or deleted
// meanwhile writes nothing, says so with the values typed, and shows the
// record as it now stands (or the one a deletion would have shown).

#include "data/FieldText.h"
#include "data/RecordSource.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

class AppContext;
class NavigationBar;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class RecordForm : public QMainWindow {
    Q_OBJECT
public:
    // Values of Modo.
    static constexpr qint16 kIdle = 0;
    static constexpr qint16 kAdding = 1;
    static constexpr qint16 kSearching = 2;
    static constexpr qint16 kSelection = 9;

    qint16 Modo() const { return m_Modo; }
    RecordSource &Data1() { return m_data; }
    NavigationBar *navigationBar() const { return m_bar; }
    int boxCount() const { return int(m_boxes.size()); }
    QWidget *box(int i) const { return m_boxes.at(i).widget; }
    QString boxText(int i) const;

protected:
    // The places where the two windows word or title a message differently.
    struct Messages {
        int requeryFailed; // Add: the table cannot be read again
        bool requiredTitledWhileAdding; // "required box empty" titled Corvan while adding
        bool searchOpenFailureTitled; // the search cannot open the database
        bool nothingFoundTitled; // the search found nothing
    };

    RecordForm(AppContext &ctx, const QString &table, const Messages &messages, int helpContext,
        QWidget *parent);

    // Building: boxes are numbered in the order they are added (box 0 first).
    int addBox(QLineEdit *box, const QString &field, BoxKind kind = BoxKind::Plain);
    int addBox(QPlainTextEdit *box, const QString &field);
    void addBoundCheck(QCheckBox *check, const QString &field);
    void setBoxText(int i, const QString &text);
    // The six buttons in one row.
    QWidget *buttonRow() const { return m_buttonRow; }
    // Ends the window's loading: StatoIniziale, then the data control opens the
    // current database's table and shows its first row.
    void openTable();

    // The window's own rules. Change rules run before the pattern's own
    // reaction to a change; leave rules when a box loses the focus.
    virtual void presetsForAdd() { }
    virtual void changeRules(int i) { Q_UNUSED(i); }
    virtual void leaveRules(int i) { Q_UNUSED(i); }
    virtual void focusRules(int i) { Q_UNUSED(i); }
    virtual void checkRules(QCheckBox *check) { Q_UNUSED(check); }
    // A key pressed in box i; true when the window used it.
    virtual bool keyRules(int i, int key)
    {
        Q_UNUSED(i);
        Q_UNUSED(key);
        return false;
    }
    // After the data control has loaded another record into the controls.
    virtual void recordShown() { }
    // After a save has written the record (added or changed); the record as
    // stored is the current one.
    virtual void recordSaved() { }

    // True when the window's focused control holds `text` as its value (the
    // text of a focused box, the value of a focused check box): the user is
    // typing it, so rules that follow loaded records keep still.
    bool focusHolds(const QString &text) const;
    // Moves the focus without running the leave rules of the control that
    // had it: a box whose value was refused takes it back, and a window whose
    // own step moves on runs those rules itself.
    void setFocusQuietly(QWidget *w);
    // True while the current set is at its end (no record to follow).
    bool atEnd() const { return !m_data.hasCurrent() && !m_data.isAdding(); }
    QString title31() const;

    AppContext &m_ctx;
    RecordSource m_data;

    QPushButton *cmdAdd;
    QPushButton *cmdRicerca;
    QPushButton *cmdDelete;
    QPushButton *cmdConferma;
    QPushButton *cmdAnnulla;
    QPushButton *cmdClose;
    QLabel *lblIstruzioni;
    QLabel *lblInformaRecord;
    QMenu *mnuFile;
    QAction *mnuFine;
    QAction *mnuManuale;

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Box {
        QWidget *widget;
        QString field;
        BoxKind kind;
    };
    struct Check {
        QCheckBox *widget;
        QString field;
    };

    void setModo(qint16 mode);
    void StatoIniziale();
    void cmdAdd_Click();
    void cmdRicerca_Click();
    void cmdConferma_Click();
    void cmdAnnulla_Click();
    void cmdDelete_Click();
    // After the current record left the set: the next one, the new last, or none.
    void showNextAfterDeletion();
    // Selection mode after an addition or a search that left `count` records.
    void enterSelection(qint64 count);
    void confirmAdding();
    void confirmChanges();
    void confirmSearch();
    void Data1_Reposition();
    void moveRequested(int move);

    void boxTextChanged(int i);
    void checkToggled(QCheckBox *check);
    bool validateBoxes();
    bool saveRecord();
    void reportClash(RecordSource::Clash clash);
    QString captionOf(const QWidget *control, const QString &field) const;
    void showRecord();
    void rememberShown();
    bool hasUnsavedChanges() const;
    bool mayLeaveRecord();
    void showCount(qint64 count);
    FieldInfo fieldOf(int i) const;
    int indexOf(QObject *o) const;

    QString m_table;
    Messages m_messages;
    int m_helpContext;
    NavigationBar *m_bar;
    QWidget *m_buttonRow;
    QList<Box> m_boxes;
    QList<Check> m_checks;
    QStringList m_lastText; // what each box held at its last change
    QStringList m_shownText; // what each box showed of the record (or the new one)
    QList<bool> m_shownCheck;
    bool m_boxesShowRecord = false;
    bool m_restoringFocus = false;
    bool m_closing = false;
    qint16 m_Modo = kIdle;
};
