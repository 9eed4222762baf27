// SPDX-License-Identifier: GPL-3.0-or-later
// The call desk and the telephone: the panel with the caller's number, the
// customers the number belongs to and the calls waiting, and the clock driven
// by the telephone's events (see frmHotLine::attachPhone).
#include "calldesk/CallTimeText.h"
#include "calldesk/PhoneCallQueue.h"
#include "calldesk/PhoneMatch.h"
#include "calldesk/TokenRule.h"
#include "calldesk/frmHotLine.h"
#include "core/AppContext.h"
#include "core/PhoneNumber.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {
// At most five waiting calls are named. With seven waiting, the label lists five numbers and then
// "...", and the loop stops there.
constexpr int kMaxWaitingShown = 5;
}

// The panel is built hidden. It is inserted into the central widget's layout only when that layout
// is a QBoxLayout, at index two or at the end if the layout holds fewer items. It expects the
// central widget to exist already.
void frmHotLine::addPhonePanel()
{
    phonePanel = new QWidget(centralWidget());
    phonePanel->setObjectName(QStringLiteral("phonePanel"));
    lblPhoneCall = new QLabel(phonePanel);
    lblPhoneCall->setObjectName(QStringLiteral("lblPhoneCall"));
    lblPhoneCall->setTextFormat(Qt::PlainText);
    QFont bold = lblPhoneCall->font();
    bold.setBold(true);
    lblPhoneCall->setFont(bold);
    setTextHue(lblPhoneCall, Qt::blue);
    lblPhoneMatch = new QLabel(phonePanel);
    lblPhoneMatch->setObjectName(QStringLiteral("lblPhoneMatch"));
    lblPhoneMatch->setTextFormat(Qt::PlainText);
    lblPhoneMatch->setWordWrap(true);
    lstPhoneMatches = new QListWidget(phonePanel);
    lstPhoneMatches->setObjectName(QStringLiteral("lstPhoneMatches"));
    // Tall enough for about four rows of customers, plus ten pixels for the frame.
    lstPhoneMatches->setMaximumHeight(lstPhoneMatches->fontMetrics().lineSpacing() * 4 + 10);
    lblPhoneWaiting = new QLabel(phonePanel);
    lblPhoneWaiting->setObjectName(QStringLiteral("lblPhoneWaiting"));
    lblPhoneWaiting->setTextFormat(Qt::PlainText);
    lblPhoneWaiting->setWordWrap(true);
    setTextHue(lblPhoneWaiting, QColor(0xe0, 0x8a, 0x00));

    // This button stays hidden until showPhoneState finds the call at the desk ringing, neither
    // answered nor ended.
    cmdPhoneAnswer = new QPushButton(m_ctx.Testo(797), phonePanel);
    cmdPhoneAnswer->setObjectName(QStringLiteral("cmdPhoneAnswer"));
    cmdPhoneAnswer->hide();
    connect(cmdPhoneAnswer, &QPushButton::clicked, this, [this] {
        // m_phone is a QPointer, so it reads null once the queue is gone. The click then does
        // nothing, as it does when no call is at the desk.
        if (m_phone && !m_phoneCallId.isEmpty())
            m_phone->answer(m_phoneCallId);
    });

    auto *box = new QVBoxLayout(phonePanel);
    box->setContentsMargins(0, 0, 0, 0);
    auto *callRow = new QHBoxLayout;
    callRow->addWidget(lblPhoneCall, 1);
    callRow->addWidget(cmdPhoneAnswer);
    box->addLayout(callRow);
    box->addWidget(lblPhoneMatch);
    box->addWidget(lstPhoneMatches);
    box->addWidget(lblPhoneWaiting);
    // Under the title, above the fields the call fills in.
    if (auto *layout = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        layout->insertWidget(qMin(2, layout->count()), phonePanel);
    // The panel stays hidden until a call is taken or calls wait. The match list and its label
    // stay hidden until showPhoneMatches finds no owner or several.
    phonePanel->hide();
    lstPhoneMatches->hide();
    lblPhoneMatch->hide();

    // Choosing one of the customers who share the number names it.
    auto choose = [this](QListWidgetItem *item) {
        if (item)
            txtCliente->setText(item->data(Qt::UserRole).toString());
    };
    connect(lstPhoneMatches, &QListWidget::itemClicked, this, choose);
    connect(lstPhoneMatches, &QListWidget::itemActivated, this, choose);
}

// Attaching the same queue again does nothing. The old queue's signals to this window are cut
// before the new ones are connected, and a null queue only detaches. A call already waiting is
// taken at once.
void frmHotLine::attachPhone(PhoneCallQueue *queue)
{
    if (m_phone == queue)
        return;
    if (m_phone)
        m_phone->disconnect(this);
    m_phone = queue;
    if (!m_phone)
        return;
    connect(m_phone, &PhoneCallQueue::arrived, this, &frmHotLine::takePhoneCall);
    connect(m_phone, &PhoneCallQueue::changed, this, &frmHotLine::phoneCallChanged);
    takePhoneCall();
}

void frmHotLine::takePhoneCall()
{
    if (!m_phone || m_closing)
        return;
    // A call at the desk, timed or typed in, is never replaced: the new one waits.
    if (!m_phoneCallId.isEmpty() || m_callState != CallState::Ready) {
        showWaitingCalls();
        return;
    }
    const std::optional<PhoneCall> call = m_phone->takeNext();
    if (!call) {
        showWaitingCalls();
        return;
    }
    m_phoneCallId = call->id;
    m_phoneNumber = call->number;
    // The new call has not started the clock yet, so phoneCallChanged may still start it when the
    // call is answered.
    m_phoneTimed = false;
    phonePanel->show();
    showPhoneState();
    showWaitingCalls();
    // The customer is on screen first; the journal of the call is written
    // once, right after (not once per box the match fills in).
    m_holdJournal = true;
    showPhoneMatches(call->number);
    m_holdJournal = false;
    // With a zero delay the journal is written once control returns to the event loop, after every
    // field the match filled in.
    QTimer::singleShot(0, this, &frmHotLine::keepJournal);
    // A call answered before the desk took it is timed from the telephone's moment, not from now.
    if (call->established) {
        startClock(*call->established);
        m_phoneTimed = true;
    }
    // A call that had already ended when it was taken goes through the same end handling as a live
    // one.
    if (call->closed)
        phoneCallChanged(call->id);
}

void frmHotLine::showPhoneMatches(const QString &number)
{
    lstPhoneMatches->clear();
    lstPhoneMatches->hide();
    lblPhoneMatch->clear();
    lblPhoneMatch->hide();
    const PhoneMatch::Result r = PhoneMatch::find(m_ctx.NomeDatabase(), number);
    if (!r.read)
        return; // an unreadable ledger is said when the operator types a code
    const QString shown = PhoneNumber::shown(number);
    // With exactly one owner, the code goes into the customer box. No list or label is shown.
    if (r.owners.size() == 1) {
        txtCliente->setText(r.owners.front().code);
        return;
    }
    // With no owner or several, the previous customer's code, name, total and credit note are
    // cleared so that none of them is mistaken for the caller's.
    txtCliente->clear();
    lblDecodifica->clear();
    lblTotale->clear();
    lblBalanceNote->clear();
    if (r.owners.isEmpty()) {
        lblPhoneMatch->setText(m_ctx.Testo(764).arg(shown));
        lblPhoneMatch->show();
        // The lookup, once the desk is on screen, with the number in its title.
        QTimer::singleShot(0, this, [this, shown] {
            if (m_closing || !isVisible() || !txtCliente->text().isEmpty())
                return;
            QTimer::singleShot(0, this, [this, shown] {
                if (QWidget *lookup = QApplication::activeModalWidget())
                    lookup->setWindowTitle(lookup->windowTitle() + QStringLiteral(" - ")
                        + m_ctx.Testo(768).arg(shown));
            });
            cmdHelp_Click();
        });
        return;
    }
    lblPhoneMatch->setText(m_ctx.Testo(765));
    lblPhoneMatch->show();
    for (const CustomerPhones::Owner &o : r.owners) {
        auto *item = new QListWidgetItem(o.code + QStringLiteral("  ") + o.name, lstPhoneMatches);
        // The row shows the code and the name; the item data keeps only the code, which is what
        // the choose lambda puts into the customer box.
        item->setData(Qt::UserRole, o.code);
    }
    lstPhoneMatches->show();
}

void frmHotLine::phoneCallChanged(const QString &id)
{
    // Events of other calls, such as waiting ones, only refresh the waiting list.
    if (!m_phone || id != m_phoneCallId || m_phoneCallId.isEmpty()) {
        showWaitingCalls();
        return;
    }
    const std::optional<PhoneCall> call = m_phone->call(id);
    if (!call)
        return;
    // A Stopped desk is left alone, because the operator has ended the timing. If the operator
    // already started the clock with Inizio, the telephone's answer time takes its place.
    if (call->established && !m_phoneTimed && !call->closed
        && (m_callState == CallState::Ready || m_callState == CallState::Timing)) {
        // Answered: the clock runs from the telephone's moment, not a click.
        startClock(*call->established);
        m_phoneTimed = true;
    }
    if (call->closed) {
        if (call->established && !m_phoneTimed && m_callState == CallState::Ready) {
            startClock(*call->established); // answered and ended before the desk took it
            m_phoneTimed = true;
        }
        // Only a clock the telephone started and that still runs is stopped here. The end shown
        // and saved is the telephone's end, not the moment the event arrived.
        if (m_phoneTimed && m_callState == CallState::Timing) {
            // Ended: the end is the telephone's, the clock stops, the tokens
            // follow; the operator reviews and saves with Fine.
            const QDateTime end = *call->closed;
            Timer1->stop();
            showElapsed(end);
            lblTempo->setText(CallTimeText::withSeconds(end.time(), m_ctx.regional()));
            txtAlle->setText(CallTimeText::hourMinute(end.time(), m_ctx.regional()));
            // The tokens are counted from the start and end boxes as they now read, so a start the
            // operator corrected counts.
            txtGettoni->setText(
                QString::number(TokenRule::tokensBetween(txtDalle->text(), txtAlle->text())));
            // The end keeps its seconds here, while the box shows only hours and minutes.
            m_resumedEnd = end;
            setCallState(CallState::Stopped);
            keepJournal();
        } else if (!call->established && m_callState == CallState::Ready) {
            // Rang and went unanswered: nothing to record; the next may come.
            lblPhoneCall->setText(m_ctx.Testo(767).arg(PhoneNumber::shown(m_phoneNumber),
                CallTimeText::withSeconds(call->closed->time(), m_ctx.regional())));
            // The call is given back to the queue and its journal dropped. The missed call's
            // number and time stay in the label while the next waiting call is taken. It returns
            // early because no call is left at the desk to show.
            m_phone->release(m_phoneCallId);
            m_phoneCallId.clear();
            dropJournal();
            lstPhoneMatches->hide();
            cmdPhoneAnswer->hide();
            takePhoneCall();
            return;
        }
    }
    showPhoneState();
}

void frmHotLine::showPhoneState()
{
    if (!m_phone || m_phoneCallId.isEmpty())
        return;
    const std::optional<PhoneCall> call = m_phone->call(m_phoneCallId);
    if (!call)
        return;
    // The state shown follows this order: ended beats answered, and answered beats ringing.
    cmdPhoneAnswer->setVisible(!call->established && !call->closed);
    QString state;
    if (call->closed)
        state = m_ctx.Testo(763).arg(
            CallTimeText::withSeconds(call->closed->time(), m_ctx.regional()));
    else if (call->established)
        state = m_ctx.Testo(762).arg(
            CallTimeText::withSeconds(call->established->time(), m_ctx.regional()));
    else
        state
            = m_ctx.Testo(761).arg(CallTimeText::withSeconds(call->rang.time(), m_ctx.regional()));
    lblPhoneCall->setText(
        m_ctx.Testo(760).arg(PhoneNumber::shown(call->number)) + QStringLiteral(" - ") + state);
}

void frmHotLine::showWaitingCalls()
{
    if (!m_phone)
        return;
    const QList<PhoneCall> waiting = m_phone->waiting();
    QStringList items;
    for (const PhoneCall &c : waiting) {
        if (items.size() == kMaxWaitingShown) {
            items.append(QStringLiteral("..."));
            break;
        }
        QString item = PhoneNumber::shown(c.number);
        // Each shown waiting call costs one lookup in the ledger. A number with several owners
        // shows the first owner's name followed by ", ...".
        const PhoneMatch::Result r = PhoneMatch::find(m_ctx.NomeDatabase(), c.number);
        if (!r.owners.isEmpty())
            item += QStringLiteral(" (") + r.owners.front().name
                + (r.owners.size() > 1 ? QStringLiteral(", ...)") : QStringLiteral(")"));
        items.append(item);
    }
    lblPhoneWaiting->setText(
        items.isEmpty() ? QString() : m_ctx.Testo(766).arg(items.join(QStringLiteral("; "))));
    lblPhoneWaiting->setVisible(!items.isEmpty());
    // The panel is shown when calls wait but is never hidden here, so a panel holding a finished
    // call stays visible.
    if (!items.isEmpty())
        phonePanel->show();
}

void frmHotLine::releasePhoneCall()
{
    if (m_phone && !m_phoneCallId.isEmpty())
        m_phone->release(m_phoneCallId);
    // The id is cleared even without a queue, so the desk is free for the next call in every case.
    m_phoneCallId.clear();
}
