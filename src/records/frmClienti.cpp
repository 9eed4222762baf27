// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/frmClienti.h"

#include "core/AppContext.h"
#include "data/LedgerSettings.h"
#include "data/SaldoCliente.h"
#include "records/CustomerPhonesBox.h"
#include "records/NavigationBar.h"
#include "reports/StatementWindow.h"
#include "ui/Palette.h"
#include "ui/WindowUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <utility>

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QFont arial(double points, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Text in colour `c`, kept readable on light and dark palettes (none: the palette's).
void colour(QWidget *w, const QColor &c) { setTextHue(w, c); }

} // namespace

// Long: every box of a customer, its label, its layout cell and its place in
// the tab order are made here together, so the window reads as one form.
frmClienti::frmClienti(AppContext &ctx, QWidget *parent) :
      RecordForm(ctx, QStringLiteral("Customers"), Messages { 844, true, true, true }, 6, parent)
{
    setWindowTitle(ctx.Testo(140));
    auto *central = new QWidget(this);
    setCentralWidget(central);

    auto *lblTitolo = label(central, "lblTitolo", ctx.Testo(141));
    lblTitolo->setAlignment(Qt::AlignCenter);
    lblTitolo->setFont(arial(21.75, true));
    colour(lblTitolo, Qt::red);

    auto *lblIndice = label(central, "lblIndice", ctx.Testo(142));
    QFont italic = lblIndice->font();
    italic.setItalic(true);
    lblIndice->setFont(italic);
    auto *txtIndex = new QLineEdit(central);
    txtIndex->setObjectName(QStringLiteral("txtFields(0)"));
    txtIndex->setMaximumWidth(90);
    auto *lblNome = label(central, "lblNome", ctx.Testo(143));
    auto *txtName = new QLineEdit(central);
    txtName->setObjectName(QStringLiteral("txtFields(1)"));
    auto *lblCodice = label(central, "lblCodice", ctx.Testo(144));
    auto *txtCode = new QLineEdit(central);
    txtCode->setObjectName(QStringLiteral("txtFields(2)"));
    // A statement of the customer shown, from the File menu.
    auto *mnuStatement = new QAction(ctx.Testo(550), this);
    mnuStatement->setObjectName(QStringLiteral("mnuStatement"));
    mnuFile->insertAction(mnuFine, mnuStatement);
    connect(mnuStatement, &QAction::triggered, this,
        [this, txtCode] { StatementWindow::open(m_ctx, txtCode->text()); });
    txtCode->setMaximumWidth(110);
    auto *lblAttivo = label(central, "lblAttivo", ctx.Testo(145));
    chkActive = new QCheckBox(central);
    chkActive->setObjectName(QStringLiteral("chkfields(3)"));
    lblDecodifica = label(central, "lblDecodifica", QString());
    lblDecodifica->setFont(italic);

    // The labels name their boxes (a save that meets another desk's change
    // lists what was typed by them). No box cuts what is typed or pasted to
    // its field's length: a code cut short could name another customer. A
    // text too long is refused at save, and a search key is looked for whole.
    const std::pair<QLabel *, QWidget *> named[] = { { lblIndice, txtIndex }, { lblNome, txtName },
        { lblCodice, txtCode }, { lblAttivo, chkActive } };
    for (const auto &[l, w] : named)
        l->setBuddy(w);
    addBox(txtIndex, QStringLiteral("Indice"));
    addBox(txtName, QStringLiteral("RagioneSociale"));
    addBox(txtCode, QStringLiteral("Codice"));
    addBoundCheck(chkActive, QStringLiteral("ClienteAttivo"));

    QFont purple = lblIstruzioni->font();
    purple.setItalic(true);
    purple.setPointSizeF(9.75);
    lblIstruzioni->setFont(purple);
    lblIstruzioni->setAlignment(Qt::AlignCenter);
    colour(lblIstruzioni, QColor(128, 0, 128));
    lblInformaRecord->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    colour(lblInformaRecord, QColor(0, 128, 0));

    auto *lblSituazione = label(central, "lblSituazione", ctx.Testo(146));
    lblSituazione->setFont(arial(15.75, true));
    lblTotale = label(central, "lblTotale", QString());
    lblTotale->setFont(arial(15.75, true));
    lblTotale->setMinimumWidth(120);
    lblBalanceNote = label(central, "lblBalanceNote", QString());
    QFont note = lblBalanceNote->font();
    note.setBold(true);
    lblBalanceNote->setFont(note);

    auto *grid = new QGridLayout(central);
    grid->addWidget(lblTitolo, 0, 0, 1, 4);
    auto *indexRow = new QHBoxLayout;
    indexRow->addStretch(1);
    indexRow->addWidget(lblIndice);
    indexRow->addWidget(txtIndex);
    grid->addLayout(indexRow, 1, 0, 1, 4);
    grid->addWidget(lblNome, 2, 0);
    grid->addWidget(txtName, 2, 1, 1, 3);
    grid->addWidget(lblCodice, 3, 0);
    grid->addWidget(txtCode, 3, 1);
    grid->addWidget(lblAttivo, 4, 0);
    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(chkActive);
    activeRow->addWidget(lblDecodifica, 1);
    grid->addLayout(activeRow, 4, 1);
    phones = new CustomerPhonesBox(ctx, central);
    grid->addWidget(phones->lblTelefoni, 5, 0, Qt::AlignTop);
    grid->addWidget(phones, 5, 1, 1, 3, Qt::AlignTop);
    grid->setRowStretch(5, 1);
    grid->addWidget(buttonRow(), 6, 0, 1, 4);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(lblIstruzioni, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(lblInformaRecord);
    right->addWidget(navigationBar());
    infoRow->addLayout(right);
    grid->addLayout(infoRow, 7, 0, 1, 4);
    auto *balance = new QHBoxLayout;
    balance->addWidget(lblSituazione);
    balance->addWidget(lblTotale);
    balance->addWidget(lblBalanceNote, 1);
    grid->addLayout(balance, 8, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    QWidget *chain[] = { txtIndex, txtName, txtCode, chkActive, cmdAdd, cmdRicerca, cmdDelete,
        cmdConferma, cmdAnnulla, cmdClose };
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    resize(600, sizeHint().height());
    CentraForm(this);
    openTable();
}

void frmClienti::showBalance(const QString &code)
{
    const std::optional<qint64> balance = SaldoCliente(m_data.databaseName(), code);
    if (!balance)
        return;
    lblTotale->setText(QString::number(*balance));
    // Nothing left to spend (at or below the ledger's stop level): red; low
    // credit (at or below its warning level): amber.
    QColor c; // none: the palette's
    QString text;
    const LedgerSettings::LevelsReading levels
        = LedgerSettings::readBalanceLevels(m_data.databaseName());
    switch (levels.levels.levelOf(*balance)) {
    case BalanceLevels::Level::Exhausted:
        c = Qt::red;
        text = m_ctx.Testo(542);
        break;
    case BalanceLevels::Level::Low:
        c = QColor(0xe0, 0x8a, 0x00);
        text = m_ctx.Testo(541);
        break;
    case BalanceLevels::Level::Normal:
        break;
    }
    // Levels that contradict each other are not used, and the desk is told.
    if (levels.contradictory)
        text = text.isEmpty() ? m_ctx.Testo(713) : text + QStringLiteral(" - ") + m_ctx.Testo(713);
    colour(lblTotale, c);
    colour(lblBalanceNote, c);
    lblBalanceNote->setText(text);
}

void frmClienti::showActiveWord()
{
    lblDecodifica->setText(m_ctx.Testo(chkActive->isChecked() ? 842 : 843));
}

void frmClienti::presetsForAdd()
{
    chkActive->setChecked(true);
    lblDecodifica->setText(m_ctx.Testo(842));
    phones->showCustomer(m_data.databaseName(), QString()); // numbers once the customer is saved
}

void frmClienti::changeRules(int i)
{
    // The balance follows the records loaded and the codes the program writes,
    // not each keystroke typed into the box.
    if (i == 2 && !boxText(2).isEmpty() && !focusHolds(boxText(2)))
        showBalance(boxText(2));
}

void frmClienti::leaveRules(int i)
{
    if (i == 2 && !boxText(2).isEmpty())
        showBalance(boxText(2));
}

void frmClienti::checkRules(QCheckBox *) { showActiveWord(); }

void frmClienti::recordShown()
{
    showActiveWord();
    phones->showCustomer(m_data.databaseName(), m_data.value(QStringLiteral("Codice")).toString());
}

void frmClienti::recordSaved()
{
    // Leaving the code box looked up the new code before the save, while the
    // movements still named the old one; they follow it only now.
    showBalance(m_data.value(QStringLiteral("Codice")).toString());
    phones->showCustomer(m_data.databaseName(), m_data.value(QStringLiteral("Codice")).toString());
}
