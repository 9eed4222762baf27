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

StatementWindow::StatementWindow(AppContext &ctx, const QString &code, QWidget *parent) :
      QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("StatementWindow"));
    setWindowTitle(ctx.Testo(551));
    txtCliente = new QLineEdit(code, this);
    txtCliente->setObjectName(QStringLiteral("txtCliente"));
    txtCliente->setMaxLength(7);
    lblDecodifica = new QLabel(this);
    lblDecodifica->setObjectName(QStringLiteral("lblDecodifica"));
    lblDecodifica->setTextFormat(Qt::PlainText);
    lblDecodifica->setMinimumWidth(240);
    // The current month, up to today.
    const QDate today = ctx.clock().now().date();
    txtDal
        = new QLineEdit(shortDateText(QDate(today.year(), today.month(), 1), ctx.regional()), this);
    txtAl = new QLineEdit(shortDateText(today, ctx.regional()), this);
    txtDal->setObjectName(QStringLiteral("txtDal"));
    txtAl->setObjectName(QStringLiteral("txtAl"));
    cmdAnteprima = new QPushButton(ctx.Testo(555), this);
    cmdStampa = new QPushButton(ctx.Testo(556), this);
    cmdPdf = new QPushButton(ctx.Testo(557), this);
    cmdChiudi = new QPushButton(ctx.Testo(558), this);
    cmdAnteprima->setObjectName(QStringLiteral("cmdAnteprima"));
    cmdStampa->setObjectName(QStringLiteral("cmdStampa"));
    cmdPdf->setObjectName(QStringLiteral("cmdPdf"));
    cmdChiudi->setObjectName(QStringLiteral("cmdChiudi"));

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(txtCliente);
    codeRow->addWidget(lblDecodifica, 1);
    auto *form = new QFormLayout;
    form->addRow(ctx.Testo(552), codeRow);
    form->addRow(ctx.Testo(553), txtDal);
    form->addRow(ctx.Testo(554), txtAl);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { cmdAnteprima, cmdStampa, cmdPdf, cmdChiudi })
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(txtCliente, &QLineEdit::editingFinished, this, &StatementWindow::showName);
    connect(cmdAnteprima, &QPushButton::clicked, this, [this] { run(0); });
    connect(cmdStampa, &QPushButton::clicked, this, [this] { run(1); });
    connect(cmdPdf, &QPushButton::clicked, this, [this] { run(2); });
    connect(cmdChiudi, &QPushButton::clicked, this, &QDialog::close);
    showName();
    adjustSize();
    CentraForm(this);
}

void StatementWindow::open(AppContext &ctx, const QString &code)
{
    WindowRegistry::of(ctx).open(QStringLiteral("StatementWindow"), WindowRegistry::Mode::Modal,
        [&ctx, code] { return new StatementWindow(ctx, code); });
}

void StatementWindow::showName()
{
    QString name;
    if (std::unique_ptr<Database> db = Database::open(m_ctx.NomeDatabase()))
        ReportQueries::customerName(*db, txtCliente->text(), &name);
    lblDecodifica->setText(name);
}

void StatementWindow::run(int destination)
{
    const QDate from = regionalDate(txtDal->text(), m_ctx.regional());
    const QDate to = regionalDate(txtAl->text(), m_ctx.regional());
    for (QLineEdit *box : { txtDal, txtAl }) {
        if (!regionalDate(box->text(), m_ctx.regional()).isValid()) {
            m_ctx.message(this, m_ctx.Testo(824), m_ctx.Testo(31), MsgIcon::Exclamation);
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const CustomerStatement::Prepared p
        = CustomerStatement::prepare(m_ctx, txtCliente->text(), from, to, destination == 1 ? 1 : 0);
    using Result = CustomerStatement::Prepared::Result;
    switch (p.result) {
    case Result::Ready:
        break;
    case Result::UnknownCode:
        m_ctx.message(this, m_ctx.Testo(560), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtCliente->setFocus(Qt::OtherFocusReason);
        return;
    case Result::BadPeriod:
        m_ctx.message(this, m_ctx.Testo(561), m_ctx.Testo(31), MsgIcon::Exclamation);
        txtAl->setFocus(Qt::OtherFocusReason);
        return;
    case Result::CannotRead:
        m_ctx.message(this, m_ctx.Testo(846) + p.error, m_ctx.Testo(31), MsgIcon::Stop);
        return;
    }
    const QString hint = QStringLiteral(" 'Statement*.rpt'.");
    ReportFailure failure;
    if (destination == 2) {
        const QString suggested = QDir::current().filePath(txtCliente->text()
            + to.toString(QStringLiteral("-yyyy-MM-dd")) + QStringLiteral(".pdf"));
        QString path
            = m_ctx.files().getSaveFileName(this, m_ctx.Testo(551), m_ctx.Testo(562), suggested);
        if (path.isEmpty())
            return;
        if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        if (!exportReportPdf(m_ctx, p.request, p.options, path, &failure)) {
            const QString text = reportFailureText(m_ctx, failure, hint);
            if (!text.isEmpty())
                m_ctx.message(this, text, m_ctx.Testo(31), MsgIcon::Stop);
        }
        return;
    }
    if (!runReport(m_ctx, this, p.request, p.options, &failure))
        m_ctx.message(
            this, reportFailureText(m_ctx, failure, hint), m_ctx.Testo(31), MsgIcon::Stop);
}
