// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/CustomerPhonesBox.h"

#include "core/AppContext.h"
#include "core/PhoneNumber.h"
#include "core/PhoneSettings.h"
#include "data/CustomerPhones.h"
#include "data/Database.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomerPhonesBox::CustomerPhonesBox(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CustomerPhonesBox"));
    lblTelefoni = new QLabel(ctx.Testo(790), this);
    lblTelefoni->setObjectName(QStringLiteral("lblTelefoni"));
    lblNumbers = new QLabel(this);
    lblNumbers->setObjectName(QStringLiteral("lblNumbers"));
    lblNumbers->setTextFormat(Qt::PlainText);
    lblNumbers->setWordWrap(true);
    cmdNumbers = new QPushButton(ctx.Testo(792), this);
    cmdNumbers->setObjectName(QStringLiteral("cmdNumbers"));
    cmdNumbers->setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblNumbers, 1);
    row->addWidget(cmdNumbers);
    connect(cmdNumbers, &QPushButton::clicked, this, &CustomerPhonesBox::cmdNumbers_Click);
    // The button stays disabled until showCustomer is given a non-empty code.
    cmdNumbers->setEnabled(false);
}

void CustomerPhonesBox::showCustomer(const QString &databasePath, const QString &code)
{
    m_path = databasePath;
    m_code = code;
    QStringList shown;
    if (!code.isEmpty()) {
        // The database is opened anew for each customer shown; if it cannot be opened, the line
        // reads as if the customer had no numbers.
        if (std::unique_ptr<Database> db = Database::open(databasePath))
            for (const CustomerPhones::Number &n : CustomerPhones::numbersOf(*db, code))
                shown.append(n.typed);
    }
    lblNumbers->setText(shown.isEmpty() ? m_ctx.Testo(795) : shown.join(QStringLiteral(", ")));
    // A customer with no code yet cannot have its numbers edited until it has one.
    cmdNumbers->setEnabled(!code.isEmpty());
}

void CustomerPhonesBox::cmdNumbers_Click()
{
    // Guards a click that arrives with no customer shown.
    if (m_code.isEmpty())
        return;
    // Parented to the top-level window, the dialog deletes itself once it is closed.
    auto *w = new CustomerPhonesWindow(m_ctx, m_path, m_code, window());
    w->setAttribute(Qt::WA_DeleteOnClose);
    WindowRegistry::exec(w);
    // The line is reread from the database whatever the dialog's outcome, so it shows what is
    // stored.
    showCustomer(m_path, m_code);
}

CustomerPhonesWindow::CustomerPhonesWindow(
    AppContext &ctx, const QString &databasePath, const QString &code, QWidget *parent) :
      QDialog(parent),
      m_ctx(ctx), m_path(databasePath), m_code(code)
{
    setObjectName(QStringLiteral("CustomerPhonesWindow"));
    setWindowTitle(ctx.Testo(793).arg(code));
    txtNumbers = new QPlainTextEdit(this);
    txtNumbers->setObjectName(QStringLiteral("txtNumbers"));
    txtNumbers->setTabChangesFocus(true);
    // Room for about six lines of text plus margins.
    txtNumbers->setMinimumSize(320, txtNumbers->fontMetrics().lineSpacing() * 6 + 12);
    cmdConferma = new QPushButton(ctx.Testo(4), this);
    cmdConferma->setObjectName(QStringLiteral("cmdConferma"));
    cmdAnnulla = new QPushButton(ctx.Testo(5), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConferma);
    buttons->addWidget(cmdAnnulla);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ctx.Testo(794), this));
    layout->addWidget(txtNumbers, 1);
    layout->addLayout(buttons);

    // The text holds the numbers as they were typed, one per line, not their normalized forms.
    QStringList typed;
    if (std::unique_ptr<Database> db = Database::open(databasePath))
        for (const CustomerPhones::Number &n : CustomerPhones::numbersOf(*db, code))
            typed.append(n.typed);
    txtNumbers->setPlainText(typed.join(QLatin1Char('\n')));
    connect(cmdConferma, &QPushButton::clicked, this, &CustomerPhonesWindow::cmdConferma_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    CentraForm(this);
}

void CustomerPhonesWindow::cmdConferma_Click()
{
    // The country code is read at confirmation, so a change in the settings applies to the next
    // save.
    const QString country = PhoneSettings::read(m_ctx.settings()).countryCode;
    QList<CustomerPhones::Number> numbers;
    // Each non-blank line, trimmed, is one number. Blank lines are skipped, and two equal lines
    // are both kept.
    for (const QString &line : txtNumbers->toPlainText().split(QLatin1Char('\n'))) {
        const QString typed = line.trimmed();
        if (typed.isEmpty())
            continue;
        const std::optional<QString> normalized = PhoneNumber::normalize(typed, country);
        // All or nothing: the first line that does not normalize, or that is longer than
        // kMaxTyped, stops the confirmation before anything is written, and the message quotes at
        // most 60 of its characters.
        if (!normalized || typed.size() > CustomerPhones::kMaxTyped) {
            m_ctx.message(this, m_ctx.Testo(791).arg(typed.left(60)), m_ctx.Testo(31));
            txtNumbers->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Each number is passed with both its typed and its normalized form.
        numbers.append({ typed, *normalized });
    }
    QString error;
    std::unique_ptr<Database> db = Database::open(m_path, &error);
    // If the database cannot be opened or written, error carries the reason into the message, and
    // the dialog stays open with the text as typed.
    if (!db || !CustomerPhones::setNumbers(*db, m_code, numbers, &error)) {
        m_ctx.message(this, m_ctx.Testo(796).arg(error), m_ctx.Testo(31));
        return;
    }
    accept();
}
