// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's side of the desk's telephone: the link made from this desk's
// settings (core/PhoneSettings.h), its state in the main window's status bar,
// and the calls it reports, queued (calldesk/PhoneCallQueue.h) and brought to
// the call desk, which is opened (or brought forward) when a call comes in
// and opened again while calls wait after the operator closes it.

#include "calldesk/PhoneCallQueue.h"
#include "core/PhoneSettings.h"
#include "phone/PhoneLink.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class AppContext;
class frmHotLine;
class QLabel;

class PhoneDesk : public QObject {
    Q_OBJECT
public:
    // Makes the link for `settings`; the program's makes a BaresipLink, a test
    // gives its own (setLinkFactory).
    using LinkFactory
        = std::function<std::unique_ptr<PhoneLink>(AppContext &, const PhoneSettings &)>;
    static void setLinkFactory(LinkFactory factory);

    // `openDesk` opens the call desk (or brings it forward) and returns it.
    PhoneDesk(AppContext &ctx, std::function<frmHotLine *()> openDesk, QObject *parent = nullptr);
    ~PhoneDesk() override;

    // Reads the settings and makes the link anew (started when it is on).
    void restart();
    PhoneLink *link() const { return m_link.get(); }
    PhoneCallQueue &queue() { return m_queue; }
    // The desk follows the queue (every call desk the program opens).
    void attach(frmHotLine *desk);
    // The link's state, worded in `label` (the status bar's), now and on each change.
    void showStateIn(QLabel *label);
    void showState();

private:
    void callArrived();

    AppContext &m_ctx;
    std::function<frmHotLine *()> m_openDesk;
    std::unique_ptr<PhoneLink> m_link;
    PhoneCallQueue m_queue;
    QPointer<QLabel> m_stateLabel;
    QPointer<frmHotLine> m_desk;
};
