// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/PhoneLinkWindow.h"

#include "core/AppContext.h"
#include "core/PhoneNumber.h"
#include "core/PhoneSettings.h"
#include "phone/BaresipLink.h"
#include "shell/PhoneDesk.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PhoneLinkWindow::PhoneLinkWindow(AppContext &ctx, PhoneDesk *phone, QWidget *parent) :
      QDialog(parent), m_ctx(ctx), m_phone(phone)
{
    setObjectName(QStringLiteral("PhoneLinkWindow"));
    setWindowTitle(ctx.Testo(770));
    // The boxes start from this one reading of the saved settings. Nothing is written back until
    // Conferma passes its checks, so Annulla leaves the stored settings as they were.
    const PhoneSettings settings = PhoneSettings::read(ctx.settings());

    chkEnabled = new QCheckBox(ctx.Testo(771), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setChecked(settings.enabled);
    txtAddress = new QLineEdit(settings.address, this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setMaxLength(300);
    txtCountry = new QLineEdit(settings.countryCode, this);
    txtCountry->setObjectName(QStringLiteral("txtCountry"));
    txtCountry->setMaxLength(3);
    // The width fits four zero digits plus 16 pixels for the frame. This keeps the three-character
    // box from stretching across the form.
    txtCountry->setMaximumWidth(
        txtCountry->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    cmdTest = new QPushButton(ctx.Testo(774), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    lblTest = new QLabel(this);
    lblTest->setObjectName(QStringLiteral("lblTest"));
    // Plain text makes the softphone's answer, or an error text, show literally, even when it
    // contains characters that look like markup.
    lblTest->setTextFormat(Qt::PlainText);
    lblTest->setWordWrap(true);
    lblTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setMinimumSize(520, 160);
    cmdConferma = new QPushButton(ctx.Testo(4), this);
    cmdConferma->setObjectName(QStringLiteral("cmdConferma"));
    cmdAnnulla = new QPushButton(ctx.Testo(5), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    // As the default button, Conferma is pressed by Enter in any box.
    cmdConferma->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(chkEnabled);
    auto *lblAddress = new QLabel(ctx.Testo(772), this);
    lblAddress->setBuddy(txtAddress);
    auto *addressRow = new QHBoxLayout;
    // Stretch 1 gives the address all the spare width, and the test button keeps its own size.
    addressRow->addWidget(txtAddress, 1);
    addressRow->addWidget(cmdTest);
    form->addRow(lblAddress, addressRow);
    auto *lblCountry = new QLabel(ctx.Testo(773), this);
    lblCountry->setBuddy(txtCountry);
    form->addRow(lblCountry, txtCountry);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConferma);
    buttons->addWidget(cmdAnnulla);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblTest);
    layout->addWidget(new QLabel(ctx.Testo(777), this));
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);

    // The log is shown only when there is a desk with a live link. The lines gathered so far are
    // loaded first, then each new line is appended while the window is open. The connection is
    // tied to txtLog, so it ends when the dialog is destroyed.
    if (m_phone && m_phone->link()) {
        PhoneLog &log = m_phone->link()->log();
        txtLog->setPlainText(log.lines().join(QLatin1Char('\n')));
        connect(&log, &PhoneLog::lineAdded, txtLog, &QPlainTextEdit::appendPlainText);
    }
    connect(cmdTest, &QPushButton::clicked, this, &PhoneLinkWindow::cmdTest_Click);
    connect(cmdConferma, &QPushButton::clicked, this, &PhoneLinkWindow::cmdConferma_Click);
    // Annulla only rejects, so nothing typed is saved.
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // The size is settled before CentraForm, so the centring uses the final size.
    adjustSize();
    CentraForm(this);
}

// Checks the address first, then the trimmed country code. The first failure shows its message,
// puts the focus in that box and returns false, so at most one message appears per press.
bool PhoneLinkWindow::checkBoxes()
{
    if (!PhoneSettings::parseAddress(txtAddress->text())) {
        m_ctx.message(this, m_ctx.Testo(778), m_ctx.Testo(31));
        txtAddress->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!PhoneNumber::isCountryCode(txtCountry->text().trimmed())) {
        m_ctx.message(this, m_ctx.Testo(779), m_ctx.Testo(31));
        txtCountry->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// The test checks only the address; the country code plays no part. The probe answers later
// through the callback. The button stays disabled until then, so this window runs one probe at a
// time.
void PhoneLinkWindow::cmdTest_Click()
{
    if (!PhoneSettings::parseAddress(txtAddress->text())) {
        m_ctx.message(this, m_ctx.Testo(778), m_ctx.Testo(31));
        return;
    }
    const QString address = txtAddress->text().trimmed();
    cmdTest->setEnabled(false);
    lblTest->setText(m_ctx.Testo(783).arg(address));
    // The window may be closed before the probe answers. The callback checks the QPointer and then
    // does nothing, rather than touching a deleted dialog.
    QPointer<PhoneLinkWindow> self(this);
    BaresipProbe::run(
        address, kProbeTimeoutMs, this, [self, address](bool ok, const QString &text) {
            if (!self)
                return;
            self->cmdTest->setEnabled(true);
            // An empty text is taken as no answer at all, and the reason shows the timeout in
            // whole seconds: 3000 ms gives 3.
            const QString why
                = text.isEmpty() ? self->m_ctx.Testo(784).arg(kProbeTimeoutMs / 1000) : text;
            self->lblTest->setText(
                ok ? self->m_ctx.Testo(775).arg(text) : self->m_ctx.Testo(776).arg(address, why));
        });
}

// The settings are rebuilt from the trimmed boxes and written, then the desk is restarted so it
// works with them. Without a desk they are still written and the dialog still accepts.
void PhoneLinkWindow::cmdConferma_Click()
{
    if (!checkBoxes())
        return;
    PhoneSettings s;
    s.enabled = chkEnabled->isChecked();
    s.address = txtAddress->text().trimmed();
    s.countryCode = txtCountry->text().trimmed();
    s.write(m_ctx.settings());
    if (m_phone)
        m_phone->restart();
    accept();
}
