// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The navigation bar of a record window: first, previous, the caption
// "Record: n", next, last. It shows what its RecordSource says (caption,
// enabled, visible) and asks for moves; the window decides whether a move may
// happen (a record with unsaved changes) and makes it.

#include <QWidget>

class QLabel;
class QToolButton;
class RecordSource;

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    enum class Move { First, Previous, Next, Last };

    explicit NavigationBar(RecordSource &source, QWidget *parent = nullptr);

    // While locked the bar does not respond, whatever the source's state.
    void setLocked(bool locked);
    QString caption() const;

    QToolButton *button(Move m) const;

signals:
    void moveRequested(NavigationBar::Move move);

private:
    void sync();

    RecordSource &m_source;
    QLabel *m_caption;
    QToolButton *m_buttons[4];
    bool m_locked = false;
};
