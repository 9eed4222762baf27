// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ServerLedgerWindow.h"

#include "core/AppContext.h"
#include "ui/WindowUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// m_options is copied from the address and handed back unchanged by address(). The window has no
// box for it.
ServerLedgerWindow::ServerLedgerWindow(
    AppContext &ctx, const LedgerName::ServerAddress &address, bool askPassword, QWidget *parent) :
      QDialog(parent),
      m_ctx(ctx), m_options(address.options)
{
    setObjectName(QStringLiteral("ServerLedgerWindow"));
    setWindowTitle(ctx.Testo(486).remove(QStringLiteral("...")));
    // Every box gets the same hookup: any edit recomputes whether Connect is enabled.
    auto box = [this](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::textChanged, this, &ServerLedgerWindow::updateConnect);
        return e;
    };
    txtHost = box("txtHost", address.host);
    // A port of zero or less shows as an empty box, meaning no port was given.
    txtPort = box("txtPort", address.port > 0 ? QString::number(address.port) : QString());
    // updateConnect relies on this validator's hasAcceptableInput, which accepts only 1 to 65535.
    txtPort->setValidator(new QIntValidator(1, 65535, txtPort));
    txtDatabase = box("txtDatabase", address.database);
    txtUser = box("txtUser", address.user);
    // The password box always starts empty, whatever the address held.
    txtPassword = box("txtPassword", QString());
    txtPassword->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    form->addRow(ctx.Testo(487), txtHost);
    form->addRow(ctx.Testo(488), txtPort);
    form->addRow(ctx.Testo(489), txtDatabase);
    form->addRow(ctx.Testo(490), txtUser);
    form->addRow(ctx.Testo(491), txtPassword);

    cmdConnect = new QPushButton(ctx.Testo(4), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setDefault(true);
    cmdCancel = new QPushButton(ctx.Testo(5), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdConnect, &QPushButton::clicked, this, &ServerLedgerWindow::cmdConnect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    txtHost->setMinimumWidth(260);
    // Runs once so the button matches the prefilled boxes before any edit.
    updateConnect();
    if (askPassword)
        txtPassword->setFocus();
    adjustSize();
    CentraForm(this);
}

void ServerLedgerWindow::updateConnect()
{
    // Example: database "conti" with an empty port enables Connect. An empty or blank database
    // disables it whatever the port says.
    cmdConnect->setEnabled(!txtDatabase->text().trimmed().isEmpty()
        && (txtPort->text().isEmpty() || txtPort->hasAcceptableInput()));
}

LedgerName::ServerAddress ServerLedgerWindow::address() const
{
    LedgerName::ServerAddress a;
    a.host = txtHost->text().trimmed();
    // An empty port gives 0 here, the same value the constructor shows as an empty box.
    a.port = txtPort->text().toInt();
    a.database = txtDatabase->text().trimmed();
    a.user = txtUser->text().trimmed();
    a.options = m_options;
    return a;
}

void ServerLedgerWindow::cmdConnect_Click()
{
    using Field = LedgerName::ServerAddress::Field;
    // ServerAddress::problem() decides. With no problem the dialog accepts; otherwise the field at
    // fault gets its message, the focus and its text selected, and the dialog stays open.
    const Field problem = address().problem();
    if (problem == Field::None) {
        accept();
        return;
    }
    // Each field that problem() can name is paired with its message number and its box. A problem
    // missing from this table shows nothing.
    const struct {
        Field field;
        int text;
        QLineEdit *box;
    } fields[] = {
        { Field::Host, 574, txtHost },
        { Field::Port, 575, txtPort },
        { Field::Database, 576, txtDatabase },
        { Field::User, 577, txtUser },
    };
    for (const auto &f : fields) {
        if (f.field == problem) {
            m_ctx.message(this, m_ctx.Testo(f.text), m_ctx.Testo(31), MsgIcon::Exclamation);
            f.box->setFocus();
            f.box->selectAll();
        }
    }
}

QString ServerLedgerWindow::password() const { return txtPassword->text(); }
