// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/frmArchivio.h"

#include "core/AppContext.h"
#include "core/InputRoutines.h"
#include "data/DecodificaCodice.h"
#include "lookup/ApriRicerca.h"
#include "records/ArchiveRules.h"
#include "records/NavigationBar.h"
#include "ui/Palette.h"
#include "ui/WindowUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

namespace {

// Creates a QLabel on the given parent with an object name, so every control of the form can be
// found by name.
QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Each line box is named txtfields(n) after the index passed in; the description box below is
// named by hand the same way.
QLineEdit *textBox(QWidget *parent, int index)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("txtfields(%1)").arg(index));
    return e;
}

// Text in colour `c`, kept readable on light and dark palettes (none: the palette's).
void colour(QWidget *w, const QColor &c) { setTextHue(w, c); }

// Takes the font by value, so the widget's own font is untouched until the italic copy is set back
// on it.
QFont italic(QFont f)
{
    f.setItalic(true);
    return f;
}

} // namespace

// Long: every box of a movement, its label, its layout cell and its place in
// the tab order are made here together, so the window reads as one form.
frmArchivio::frmArchivio(AppContext &ctx, QWidget *parent) :
      RecordForm(ctx, QStringLiteral("History"), Messages { 15, false, false, false }, 7, parent)
{
    // The base was given the History table, text 15 for a failed requery, no title on the three
    // optional messages and help context 7; every caption here is a numbered text from ctx.Testo.
    setWindowTitle(ctx.Testo(100));
    auto *central = new QWidget(this);
    setCentralWidget(central);

    auto *Label1 = label(central, "Label1", ctx.Testo(101));
    Label1->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("Arial"));
    title.setPointSizeF(26.25);
    title.setBold(true);
    Label1->setFont(title);
    colour(Label1, Qt::red);

    auto *lblIndice = label(central, "lblIndice", ctx.Testo(102));
    lblIndice->setFont(italic(lblIndice->font()));
    auto *txtIndex = textBox(central, Indice);
    txtIndex->setMaximumWidth(100);
    auto *lblTipo = label(central, "lblTipo", ctx.Testo(103));
    auto *txtType = textBox(central, Tipo);
    txtType->setMaximumWidth(32);
    // Holds the word for the type letter; changeRules fills it each time the type box changes and
    // blanks it when the letter has no word.
    lblDecodTipo = label(central, "lblDecodTipo", QString());
    lblDecodTipo->setFont(italic(lblDecodTipo->font()));
    setTintedBackground(lblDecodTipo, QColor(255, 255, 192)); // light yellow, dark on dark
    lblDecodTipo->setMinimumWidth(110);

    auto *lblCodice = label(central, "lblCodice", ctx.Testo(104));
    auto *txtCliente = textBox(central, RifCliente);
    txtCliente->setMaximumWidth(100);
    // Opens the customer lookup, the same as F3 pressed in the customer code box.
    AiutoCli = new QPushButton(QStringLiteral("? (F3)"), central);
    AiutoCli->setObjectName(QStringLiteral("AiutoCli"));
    // Filled by showCustomerName with the company name found for the code in the box.
    lblDecodificaCliente = label(central, "lblDecodificaCliente", QString());

    auto *lblDescri = label(central, "lblDescri", ctx.Testo(105));
    auto *txtDescription = new QPlainTextEdit(central);
    txtDescription->setObjectName(QStringLiteral("txtfields(%1)").arg(Descrizione));
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDescription->setFixedHeight(64);

    auto *lblData = label(central, "lblData", ctx.Testo(106));
    auto *txtData = textBox(central, Data);
    txtData->setMaximumWidth(100);
    auto *lblDalle = label(central, "lblDalle", ctx.Testo(107));
    auto *txtDalle = textBox(central, Dalle);
    txtDalle->setMaximumWidth(70);
    auto *lblAlle = label(central, "lblAlle", ctx.Testo(108));
    auto *txtAlle = textBox(central, Alle);
    txtAlle->setMaximumWidth(70);
    auto *lblTot = label(central, "lblTot", ctx.Testo(114));
    lblTot->setFont(italic(lblTot->font()));
    // Shows the call length worked out from the Dalle and Alle boxes by showCallLength.
    lblTotale = label(central, "lblTotale", QString());
    lblTotale->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotale->setMinimumWidth(60);

    auto *lblGettoni = label(central, "lblGettoni", ctx.Testo(109));
    auto *lblSommare = label(central, "lblSommare", ctx.Testo(112));
    auto *txtPlus = textBox(central, TokenPlus);
    txtPlus->setAlignment(Qt::AlignRight);
    txtPlus->setMaximumWidth(90);
    colour(lblSommare, Qt::blue);
    colour(txtPlus, Qt::blue);
    auto *lblSottrarre = label(central, "lblSottrarre", ctx.Testo(113));
    auto *txtMinus = textBox(central, TokenMinus);
    txtMinus->setAlignment(Qt::AlignRight);
    txtMinus->setMaximumWidth(90);
    colour(lblSottrarre, Qt::red);
    colour(txtMinus, Qt::red);
    auto *lblAutore = label(central, "lblAutore", ctx.Testo(110));
    auto *txtAutore = textBox(central, Autore);
    txtAutore->setMaxLength(15);
    txtAutore->setMaximumWidth(140);
    auto *lblNumero = label(central, "lblNumero", ctx.Testo(111));
    auto *txtNumber = textBox(central, NumeroRapportino);
    txtNumber->setMaximumWidth(90);

    // The labels name their boxes (a save that meets another desk's change
    // lists what was typed by them). Only the author's box cuts what is typed
    // or pasted to its field's length: a code cut short would charge another
    // customer. A text too long is refused at save, and a search key is
    // looked for whole.
    const std::pair<QLabel *, QWidget *> named[] = { { lblIndice, txtIndex }, { lblTipo, txtType },
        { lblCodice, txtCliente }, { lblDescri, txtDescription }, { lblData, txtData },
        { lblDalle, txtDalle }, { lblAlle, txtAlle }, { lblSommare, txtPlus },
        { lblSottrarre, txtMinus }, { lblAutore, txtAutore }, { lblNumero, txtNumber } };
    for (const auto &[l, w] : named)
        l->setBuddy(w);
    // addBox numbers boxes in call order, box 0 first, and box(), boxText() and the rules all
    // reach a box by that number, so reordering these calls changes which box each rule reads; the
    // type box is added after the author's even though it is typed second.
    addBox(txtIndex, QStringLiteral("Indice"));
    addBox(txtCliente, QStringLiteral("RifCliente"));
    addBox(txtDescription, QStringLiteral("Descrizione"));
    addBox(txtData, QStringLiteral("Data"), BoxKind::Date);
    addBox(txtDalle, QStringLiteral("Dalle"), BoxKind::TimeOfDay);
    addBox(txtAlle, QStringLiteral("Alle"), BoxKind::TimeOfDay);
    addBox(txtPlus, QStringLiteral("TokenPlus"));
    addBox(txtMinus, QStringLiteral("TokenMinus"));
    addBox(txtAutore, QStringLiteral("Autore"));
    addBox(txtType, QStringLiteral("Tipo"));
    addBox(txtNumber, QStringLiteral("NumeroRapportino"));

    // The instruction and record-count lines are built by the base; only their look is set here.
    lblIstruzioni->setFont(italic(lblIstruzioni->font()));
    colour(lblIstruzioni, QColor(128, 0, 128));
    lblInformaRecord->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    colour(lblInformaRecord, QColor(0, 128, 0));

    auto *grid = new QGridLayout(central);
    int r = 0;
    // The grid has six columns (0 to 5); the title spans all of them.
    grid->addWidget(Label1, r++, 0, 1, 6);
    grid->addWidget(lblIndice, r, 0);
    grid->addWidget(txtIndex, r, 1);
    grid->addWidget(lblTipo, r, 2, Qt::AlignRight);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(txtType);
    typeRow->addWidget(lblDecodTipo, 1);
    // The type letter and its word share columns 3 to 5, with the word taking the spare width.
    grid->addLayout(typeRow, r++, 3, 1, 3);
    grid->addWidget(lblCodice, r, 0);
    grid->addWidget(txtCliente, r, 1);
    grid->addWidget(AiutoCli, r, 2);
    grid->addWidget(lblDecodificaCliente, r++, 3, 1, 3);
    grid->addWidget(lblDescri, r, 0, Qt::AlignTop);
    grid->addWidget(txtDescription, r++, 1, 1, 5);
    grid->addWidget(lblData, r, 0);
    grid->addWidget(txtData, r, 1);
    grid->addWidget(lblDalle, r, 2, Qt::AlignRight);
    grid->addWidget(txtDalle, r, 3);
    grid->addWidget(lblAlle, r, 4, Qt::AlignRight);
    grid->addWidget(txtAlle, r++, 5);
    grid->addWidget(lblTot, r, 4, Qt::AlignRight);
    grid->addWidget(lblTotale, r++, 5);
    grid->addWidget(lblGettoni, r, 0);
    grid->addWidget(lblSommare, r, 1);
    grid->addWidget(lblSottrarre, r++, 2);
    grid->addWidget(txtPlus, r, 1);
    grid->addWidget(txtMinus, r, 2);
    grid->addWidget(lblAutore, r, 3, Qt::AlignRight);
    grid->addWidget(txtAutore, r++, 4, 1, 2);
    grid->addWidget(lblNumero, r, 0);
    grid->addWidget(txtNumber, r++, 1);
    // Spare height goes between the fields and the buttons.
    grid->setRowStretch(r++, 1);
    // The base's six buttons span the full width, under the stretch row.
    grid->addWidget(buttonRow(), r++, 0, 1, 6);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(lblIstruzioni, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(navigationBar());
    right->addWidget(lblInformaRecord);
    infoRow->addLayout(right);
    grid->addLayout(infoRow, r++, 0, 1, 6);
    // Only column 5 grows when the window widens, so the narrow boxes on the left keep their
    // place.
    grid->setColumnStretch(5, 1);

    // Tab follows the usual order of typing a movement; the lookup button is
    // reached by F3 or the mouse, so it comes last.
    QWidget *chain[] = { txtIndex, txtType, txtCliente, txtDescription, txtData, txtDalle, txtAlle,
        txtPlus, txtMinus, txtAutore, txtNumber, cmdAdd, cmdRicerca, cmdDelete, cmdConferma,
        cmdAnnulla, cmdClose, AiutoCli };
    // Links each widget to the one after it: eighteen widgets make seventeen links, ending at the
    // lookup button.
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    connect(AiutoCli, &QPushButton::clicked, this, &frmArchivio::openCustomerHelp);

    // The height comes from sizeHint once the layout is complete, so every row fits at a fixed
    // width of 620.
    resize(620, sizeHint().height());
    CentraForm(this);
    cmdAdd->setFocus();
    // Must stay last: it puts the modes in their starting state and shows the table's first row,
    // which needs every box already added.
    openTable();
}

// Opens the lookup over Customers by code and company name, titled with text 120, with the
// customer code box as its target, in the database the data control is using.
void frmArchivio::openCustomerHelp()
{
    ApriRicerca(m_ctx, this, m_data.database(), QStringLiteral("Customers"),
        QStringLiteral("Codice,RagioneSociale"), m_ctx.Testo(120), box(RifCliente),
        m_data.databaseName(), QString());
}

// Looks up RagioneSociale where Codice equals the code box's text, in the Customers table of the
// current database.
void frmArchivio::showCustomerName()
{
    lblDecodificaCliente->setText(DecodificaCodice(m_data.database(), QStringLiteral("Customers"),
        QStringLiteral("Codice"), QStringLiteral("RagioneSociale"), boxText(RifCliente)));
}

// Empty text gives a null QTime. If the box still shows exactly the stored value as displayed, the
// stored time is returned as held instead of parsing the display text back; once anything else is
// typed, the text goes to typedTime.
QTime frmArchivio::timeOfBox(int i) const
{
    const QString text = boxText(i);
    if (text.isEmpty())
        return {};
    // Only Dalle and Alle are expected here; any other index reads the Alle field.
    const QString field = i == Dalle ? QStringLiteral("Dalle") : QStringLiteral("Alle");
    const QVariant stored = m_data.value(field);
    if (!stored.isNull()
        && text
            == FieldText::display(
                stored, m_data.field(field), BoxKind::TimeOfDay, m_ctx.regional()))
        return FieldText::storedTime(stored);
    return typedTime(text);
}

// Both ends come from timeOfBox, so either can be null when its box is empty.
void frmArchivio::showCallLength()
{
    lblTotale->setText(ArchiveRules::callLength(timeOfBox(Dalle), timeOfBox(Alle)));
}

void frmArchivio::changeRules(int i)
{
    // The length is redrawn on a change to either time only when neither focused box is being
    // typed into, outside search mode and not at the end of the set; leaveRules redraws it when
    // the user moves on.
    if ((i == Dalle || i == Alle) && Modo() != kSearching && !focusHolds(boxText(Dalle))
        && !focusHolds(boxText(Alle)) && !atEnd())
        showCallLength();
    if (i == RifCliente && !focusHolds(boxText(RifCliente)) && !atEnd())
        showCustomerName();
    if (i == Tipo) {
        // Rewrites the box only when the upper-case form differs, so the text written already
        // matches and a second pass changes nothing.
        const QString upper = ArchiveRules::upperTypeLetter(boxText(Tipo));
        if (upper != boxText(Tipo))
            setBoxText(Tipo, upper);
        const int word = ArchiveRules::typeWordEntry(boxText(Tipo));
        // A word number of 0 means the letter has no word, and the label is blanked.
        lblDecodTipo->setText(word ? m_ctx.Testo(word) : QString());
    }
}

void frmArchivio::leaveRules(int i)
{
    if (i == Tipo && Modo() == kAdding) {
        // Leaving the type box while adding with type R fills in the next report number; when no
        // number comes back, the number box is left as it was.
        if (boxText(Tipo) == QLatin1String("R")) {
            if (const auto next = ArchiveRules::nextReportNumber(m_data.databaseName()))
                setBoxText(NumeroRapportino, QString::number(*next));
        }
        // Removes the instruction that focusRules shows while the type box has the focus during an
        // addition.
        lblIstruzioni->clear();
    }
    if (i == Data && !boxText(Data).isEmpty()) {
        // A date that fails the regional check brings message 824 and sends the focus back
        // quietly, so the date box's leave rules do not run again on the way in.
        if (!VerificaData(boxText(Data), m_ctx.regional())) {
            m_ctx.message(this, m_ctx.Testo(824), title31(), MsgIcon::Exclamation);
            setFocusQuietly(box(Data));
        }
        // The six-digit reformat runs whether or not the check passed.
        setBoxText(Data, ArchiveRules::sixDigitDate(boxText(Data)));
    }
    if ((i == Dalle || i == Alle) && Modo() != kSearching)
        showCallLength();
    if (i == RifCliente && Modo() != kSearching)
        showCustomerName();
    // The type is checked on every leave, in any mode; a refused type brings message 121 and the
    // focus goes back to the type box.
    if (i == Tipo && !ArchiveRules::isValidType(boxText(Tipo))) {
        m_ctx.message(this, m_ctx.Testo(121), title31());
        setFocusQuietly(box(Tipo));
    }
}

void frmArchivio::focusRules(int i)
{
    if (i == Tipo && Modo() == kAdding)
        lblIstruzioni->setText(m_ctx.Testo(119));
}

bool frmArchivio::keyRules(int i, int key)
{
    // Only F3 in the customer code box is handled; any other key returns false and is left to the
    // base.
    if (i != RifCliente || key != Qt::Key_F3)
        return false;
    openCustomerHelp();
    // The focus moves on to the description, so the code box is left now,
    // whether or not the window is active again after the lookup.
    leaveRules(RifCliente);
    // Moved quietly because the code box's leave rules have just run by hand and must not run a
    // second time.
    setFocusQuietly(box(Descrizione));
    return true;
}

// An addition starts in the type box rather than at the first box in tab order.
void frmArchivio::presetsForAdd() { box(Tipo)->setFocus(Qt::OtherFocusReason); }
