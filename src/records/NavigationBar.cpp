// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/NavigationBar.h"

#include "data/RecordSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

NavigationBar::NavigationBar(RecordSource &source, QWidget *parent) :
      QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("Data1"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const char *const names[4] = { "First", "Previous", "Next", "Last" };
    const char *const texts[4] = { "|<", "<", ">", ">|" };
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Data1Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::StyledPanel);
    m_caption->setMinimumWidth(110);
    // Button i is stored at m_buttons[i] and emits Move i. The names and texts follow the enum's
    // order of First, Previous, Next and Last, which both casts rely on.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("Data1") + QLatin1String(names[i]));
        b->setText(QLatin1String(texts[i]));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The bar never takes the focus: the focused box decides the window's rules.
        b->setFocusPolicy(Qt::NoFocus);
        // Only Previous and Next repeat while held down, so they step through records; First and
        // Last need one click each.
        b->setAutoRepeat(i == 1 || i == 2);
        m_buttons[i] = b;
        connect(b, &QToolButton::clicked, this, [this, i] {
            // A click that still arrives while the bar is disabled asks for nothing.
            if (isEnabled())
                emit moveRequested(static_cast<Move>(i));
        });
    }
    row->addWidget(m_buttons[0]);
    row->addWidget(m_buttons[1]);
    row->addWidget(m_caption, 1);
    row->addWidget(m_buttons[2]);
    row->addWidget(m_buttons[3]);
    // Hidden, the bar keeps its place in the layout so nothing else moves.
    QSizePolicy p = sizePolicy();
    p.setRetainSizeWhenHidden(true);
    setSizePolicy(p);

    // Any change in the source's record, enabled state or visible state resyncs the whole bar; the
    // call after these connections gives the bar its first state.
    connect(&source, &RecordSource::recordChanged, this, &NavigationBar::sync);
    connect(&source, &RecordSource::enabledChanged, this, &NavigationBar::sync);
    connect(&source, &RecordSource::visibleChanged, this, &NavigationBar::sync);
    sync();
}

void NavigationBar::setLocked(bool locked)
{
    // Locking goes through sync, so unlocking restores whatever the source allows at that moment.
    m_locked = locked;
    sync();
}

QString NavigationBar::caption() const { return m_caption->text(); }

QToolButton *NavigationBar::button(Move m) const { return m_buttons[static_cast<int>(m)]; }

void NavigationBar::sync()
{
    m_caption->setText(m_source.caption());
    // The bar is enabled only when the source is enabled and no lock is set; visibility follows
    // the source alone.
    setEnabled(m_source.isEnabled() && !m_locked);
    setVisible(m_source.isVisible());
}
