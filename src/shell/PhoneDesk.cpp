// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/PhoneDesk.h"

#include "calldesk/frmHotLine.h"
#include "core/AppContext.h"
#include "phone/BaresipLink.h"
#include "ui/Palette.h"

#include <QLabel>
#include <QTimer>

namespace {

// A function-local static that every PhoneDesk shares; it stays empty until setLinkFactory fills
// it.
PhoneDesk::LinkFactory &factory()
{
    static PhoneDesk::LinkFactory f;
    return f;
}

} // namespace

// The factory is read only by later restart calls; a link that already exists is kept.
void PhoneDesk::setLinkFactory(LinkFactory f) { factory() = std::move(f); }

PhoneDesk::PhoneDesk(AppContext &ctx, std::function<frmHotLine *()> openDesk, QObject *parent) :
      QObject(parent), m_ctx(ctx), m_openDesk(std::move(openDesk))
{
    connect(&m_queue, &PhoneCallQueue::arrived, this, &PhoneDesk::callArrived);
}

PhoneDesk::~PhoneDesk() = default;

void PhoneDesk::restart()
{
    // The old link is destroyed first, and with it every connection made to it.
    m_link.reset();
    const PhoneSettings settings = PhoneSettings::read(m_ctx.settings());
    if (factory())
        m_link = factory()(m_ctx, settings);
    else
        m_link
            = std::make_unique<BaresipLink>(m_ctx.clock(), settings.address, settings.countryCode);
    // Each new link is wired again: its signals to the queue and to the state label, and the
    // queue's answer requests back to the link.
    connect(m_link.get(), &PhoneLink::stateChanged, this, &PhoneDesk::showState);
    connect(m_link.get(), &PhoneLink::incomingCall, &m_queue, &PhoneCallQueue::incoming);
    connect(m_link.get(), &PhoneLink::callEstablished, &m_queue, &PhoneCallQueue::established);
    connect(m_link.get(), &PhoneLink::callClosed, &m_queue, &PhoneCallQueue::closed);
    connect(&m_queue, &PhoneCallQueue::answerRequested, m_link.get(), &PhoneLink::answer);
    // The link is made even when the phone is off, so the label can still show its state and
    // address.
    if (settings.enabled)
        m_link->start();
    showState();
}

void PhoneDesk::attach(frmHotLine *desk)
{
    // A null desk or the desk already attached is ignored, which keeps the destroyed connection
    // from being added twice.
    if (!desk || desk == m_desk)
        return;
    m_desk = desk;
    desk->attachPhone(&m_queue);
    // Calls still waiting when the operator closes the desk bring it back.
    connect(desk, &QObject::destroyed, this, [this] {
        // The check waits for the next turn of the event loop. It reopens a desk only if none has
        // been attached meanwhile and calls are still waiting.
        QTimer::singleShot(0, this, [this] {
            if (!m_desk && m_queue.hasWaiting())
                callArrived();
        });
    });
}

void PhoneDesk::callArrived()
{
    // The attached desk is reused; otherwise the callback opens one, and if it gives none nothing
    // happens.
    frmHotLine *desk = m_desk;
    if (!desk && m_openDesk)
        desk = m_openDesk();
    if (!desk)
        return;
    attach(desk);
    // showNormal restores a minimized desk before it is brought forward.
    desk->showNormal();
    desk->raise();
    desk->activateWindow();
}

void PhoneDesk::showStateIn(QLabel *label)
{
    m_stateLabel = label;
    showState();
}

void PhoneDesk::showState()
{
    if (!m_stateLabel)
        return;
    // Text 782 with an invalid QColor is used when there is no link or its state is neither Up nor
    // Down.
    int text = 782;
    QColor hue;
    if (m_link && m_link->state() == PhoneLink::State::Up) {
        text = 780;
        hue = QColor(0, 128, 0);
    } else if (m_link && m_link->state() == PhoneLink::State::Down) {
        text = 781;
        hue = Qt::red;
    }
    m_stateLabel->setText(m_ctx.Testo(text));
    setTextHue(m_stateLabel, hue);
    // The tooltip shows the link's address, or nothing when there is no link.
    m_stateLabel->setToolTip(m_link ? m_link->address() : QString());
}
