// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/StatementWindow.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/ReportQuery.h"
#include "reports/CustomerStatement.h"
#include "reports/ReportRun.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the window with the given code already typed in. The period defaults to the first of the
// current month through today, taken from the context's clock rather than the system date: on the
// 17th of a month, From shows the 1st and To the 17th, both in the regional short form.
StatementWindow::StatementWindow(AppContext &ctx, const QString &code, QWidget *parent) :
      QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("StatementWindow"));
    setWindowTitle(ctx.Testo(551));
    txtCustomer = new QLineEdit(code, this);
    txtCustomer->setObjectName(QStringLiteral("txtCustomer"));
    txtCustomer->setMaxLength(7);
    lblCustomerName = new QLabel(this);
    lblCustomerName->setObjectName(QStringLiteral("lblCustomerName"));
    // Plain text, so a customer name containing markup characters is shown exactly as stored.
    lblCustomerName->setTextFormat(Qt::PlainText);
    lblCustomerName->setMinimumWidth(240);
    // The current month, up to today.
    const QDate today = ctx.clock().now().date();
    txtFrom
        = new QLineEdit(shortDateText(QDate(today.year(), today.month(), 1), ctx.regional()), this);
    txtTo = new QLineEdit(shortDateText(today, ctx.regional()), this);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtTo->setObjectName(QStringLiteral("txtTo"));
    cmdPreview = new QPushButton(ctx.Testo(555), this);
    cmdPrint = new QPushButton(ctx.Testo(556), this);
    cmdPdf = new QPushButton(ctx.Testo(557), this);
    cmdClose = new QPushButton(ctx.Testo(558), this);
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPdf->setObjectName(QStringLiteral("cmdPdf"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(txtCustomer);
    codeRow->addWidget(lblCustomerName, 1);
    auto *form = new QFormLayout;
    form->addRow(ctx.Testo(552), codeRow);
    form->addRow(ctx.Testo(553), txtFrom);
    form->addRow(ctx.Testo(554), txtTo);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { cmdPreview, cmdPrint, cmdPdf, cmdClose })
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // editingFinished fires on Return or when the box loses focus, so the name follows each
    // finished edit of the code.
    connect(txtCustomer, &QLineEdit::editingFinished, this, &StatementWindow::showName);
    // The numbers 0, 1 and 2 are the destinations that run() tells apart: preview, printer and PDF
    // file.
    connect(cmdPreview, &QPushButton::clicked, this, [this] { run(0); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { run(1); });
    connect(cmdPdf, &QPushButton::clicked, this, [this] { run(2); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // Shows the name of the code passed in before the window first appears.
    showName();
    adjustSize();
    CentraForm(this);
}

void StatementWindow::open(AppContext &ctx, const QString &code)
{
    // The factory lambda holds ctx by reference and code by value, so the window is built from the
    // caller's code without keeping a reference to the caller's string.
    WindowRegistry::of(ctx).open(QStringLiteral("StatementWindow"), WindowRegistry::Mode::Modal,
        [&ctx, code] { return new StatementWindow(ctx, code); });
}

void StatementWindow::showName()
{
    QString name;
    // The database is opened anew on each call. When it cannot be opened, the name stays empty and
    // the label is cleared. The lookup's result is not checked; the label shows whatever name it
    // leaves.
    if (std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase()))
        ReportQueries::customerName(*db, txtCustomer->text(), &name);
    lblCustomerName->setText(name);
}

void StatementWindow::run(int destination)
{
    const QDate from = regionalDate(txtFrom->text(), m_ctx.regional());
    const QDate to = regionalDate(txtTo->text(), m_ctx.regional());
    // Both boxes are checked in order, From first, so focus goes to the first bad date and the run
    // stops before anything is prepared.
    for (QLineEdit *box : { txtFrom, txtTo }) {
        if (!regionalDate(box->text(), m_ctx.regional()).isValid()) {
            m_ctx.message(this, m_ctx.Testo(824), m_ctx.Testo(31), MsgIcon::Exclamation);
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Only the printer destination passes 1. Preview and PDF both pass 0.
    const CustomerStatement::Prepared p = CustomerStatement::prepare(
        m_ctx, txtCustomer->text(), from, to, destination == 1 ? 1 : 0);
    using Result = CustomerStatement::Prepared::Result;
    // Every case except Ready shows its own message and ends the run. Where the operator can
    // correct something, focus moves to that box: the code for UnknownCode, the end date for
    // BadPeriod.
    switch (p.result) {
    case Result::Ready:
        break;
    case Result::UnknownCode:
        m_ctx.message(this, m_ctx.Testo(560), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtCustomer->setFocus(Qt::OtherFocusReason);
        return;
    case Result::BadPeriod:
        m_ctx.message(this, m_ctx.Testo(561), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtTo->setFocus(Qt::OtherFocusReason);
        return;
    case Result::CannotRead:
        m_ctx.message(this, m_ctx.Testo(846) + p.error, m_ctx.Testo(31), MsgIcon::Stop);
        return;
    }
    // Appended to a failure text, so the message names the report files the statement uses.
    const QString hint = QStringLiteral(" 'Statement*.rpt'.");
    ReportFailure failure;
    if (destination == 2) {
        // Suggests the customer code followed by the end date and .pdf in the current directory,
        // for example C01-yyyy-MM-dd.pdf, where the date part is the period's last day.
        const QString suggested = QDir::current().filePath(txtCustomer->text()
            + to.toString(QStringLiteral("-yyyy-MM-dd")) + QStringLiteral(".pdf"));
        QString path
            = m_ctx.files().getSaveFileName(this, m_ctx.Testo(551), m_ctx.Testo(562), suggested);
        // An empty path means the operator cancelled the save dialog, and nothing is written.
        if (path.isEmpty())
            return;
        // The comparison ignores case, so x.PDF is kept as it is, while report becomes report.pdf.
        if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        if (!exportReportPdf(m_ctx, p.request, p.options, path, &failure)) {
            const QString text = reportFailureText(m_ctx, failure, hint);
            // An empty failure text brings up no message.
            if (!text.isEmpty())
                m_ctx.message(this, text, m_ctx.Testo(31), MsgIcon::Stop);
        }
        return;
    }
    // Preview and printer both go through runReport, which is given the window as its parent.
    if (!runReport(m_ctx, this, p.request, p.options, &failure))
        m_ctx.message(
            this, reportFailureText(m_ctx, failure, hint), m_ctx.Testo(31), MsgIcon::Stop);
}
