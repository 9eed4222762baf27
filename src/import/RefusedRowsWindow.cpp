// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/RefusedRowsWindow.h"

#include "core/AppContext.h"
#include "data/AtomicFile.h"
#include "import/JetImport.h"
#include "ui/WindowUtils.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The lines are made when shown: a long list costs no more than its rows.
class RefusedRowsModel final : public QAbstractListModel {
public:
    explicit RefusedRowsModel(const RefusedRowsWindow &window, QObject *parent) :
          QAbstractListModel(parent), m_window(window)
    { }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : m_window.lineCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_window.line(index.row());
    }

private:
    const RefusedRowsWindow &m_window;
};

} // namespace

RefusedRowsWindow::RefusedRowsWindow(AppContext &ctx, const QString &sourcePath,
    std::vector<RefusedRow> rows, QWidget *parent, const Texts &texts) :
      QDialog(parent),
      m_ctx(ctx), m_jetPath(sourcePath), m_texts(texts), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("RefusedRowsWindow"));
    setWindowTitle(ctx.Testo(m_texts.title));

    // The members are set up before this body runs, so the count must come from m_rows: the `rows`
    // parameter has already been moved from by then.
    lblRows = new QLabel(ctx.Testo(m_texts.count).arg(m_rows.size()), this);
    lblRows->setObjectName(QStringLiteral("lblRows"));
    lblRows->setWordWrap(true);
    lstRows = new QListView(this);
    lstRows->setObjectName(QStringLiteral("lstRows"));
    // Every line is one line of text, so the view can size all rows from one and need not build
    // each line's text to measure it, which keeps a long list cheap.
    lstRows->setUniformItemSizes(true);
    lstRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model keeps a reference to this window and asks it for each line when shown. It is
    // parented to lstRows, a child of the window, so it is destroyed with the window and never
    // outlives what it refers to.
    lstRows->setModel(new RefusedRowsModel(*this, lstRows));
    lstRows->setMinimumSize(640, 260);

    cmdSave = new QPushButton(ctx.Testo(516), this);
    cmdConvert = new QPushButton(ctx.Testo(m_texts.leaveOut), this);
    cmdCancel = new QPushButton(ctx.Testo(5), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter does the harmless thing.
    cmdCancel->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(cmdConvert);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRows);
    layout->addWidget(lstRows, 1);
    layout->addLayout(buttons);

    connect(cmdSave, &QPushButton::clicked, this, &RefusedRowsWindow::cmdSave_Click);
    connect(cmdConvert, &QPushButton::clicked, this, &RefusedRowsWindow::cmdConvert_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &RefusedRowsWindow::cmdCancel_Click);
    // The window takes its size from the layout before CentraForm places it.
    adjustSize();
    CentraForm(this);
}

// Uses the default Texts, the string numbers 514, 515, 517, 518 and 528.
RefusedRowsWindow::RefusedRowsWindow(
    AppContext &ctx, const QString &jetPath, std::vector<RefusedRow> rows, QWidget *parent) :
      RefusedRowsWindow(ctx, jetPath, std::move(rows), parent, Texts {})
{ }

RefusedRowsWindow::~RefusedRowsWindow() = default;

QString RefusedRowsWindow::line(int index) const
{
    // An index outside 0 to lineCount() - 1 yields an empty text instead of reading past m_rows.
    if (index < 0 || index >= lineCount())
        return {};
    // The text is built anew on each call and nothing is cached, so the list and the saved file
    // show the same lines.
    return JetImport::refusedRowText(m_ctx, m_rows[size_t(index)]);
}

void RefusedRowsWindow::cmdSave_Click()
{
    const QFileInfo jet(m_jetPath);
    // The proposed name is the source file's folder and name with a .txt ending:
    // C:/data/ledger.mdb becomes C:/data/ledger.txt, and my.ledger.mdb becomes my.ledger.txt,
    // since only the last suffix is dropped.
    const QString name
        = m_ctx.files().getSaveFileName(this, m_ctx.Testo(m_texts.saveTitle), m_ctx.Testo(519),
            jet.absoluteDir().filePath(jet.completeBaseName() + QStringLiteral(".txt")));
    // An empty name writes nothing and shows no message.
    if (name.isEmpty())
        return;
    // Lines end in CR LF, as every text file the program writes.
    const QByteArray eol("\r\n");
    // The file is UTF-8: a heading naming the source file with native separators, then one line
    // per refused row.
    QByteArray text
        = m_ctx.Testo(m_texts.listHeading).arg(QDir::toNativeSeparators(m_jetPath)).toUtf8() + eol;
    for (int i = 0; i < lineCount(); ++i)
        text += line(i).toUtf8() + eol;
    // Never onto a ledger in use, the Jet file or their files, never onto
    // anything but a regular file.
    const WriteResult saved = saveToFile(name, text, { m_ctx.NomeDatabase(), m_jetPath });
    // Success ends silently. A ledger target and a target that is not a regular file each get
    // their own warning and return. The three write failures fall through to the general error
    // below.
    switch (saved.problem()) {
    case WriteResult::Problem::None:
        return;
    case WriteResult::Problem::Ledger:
        m_ctx.message(this, m_ctx.Testo(572), m_ctx.Testo(31), MsgIcon::Exclamation);
        return;
    case WriteResult::Problem::NotRegularFile:
        m_ctx.message(this, m_ctx.Testo(573).arg(QDir::toNativeSeparators(name)), m_ctx.Testo(31),
            MsgIcon::Exclamation);
        return;
    case WriteResult::Problem::CannotCreate:
    case WriteResult::Problem::CannotWrite:
    case WriteResult::Problem::CannotReplace:
        break;
    }
    // Two CRs set the reason given by saveToFile apart from the main text.
    m_ctx.message(this,
        m_ctx.Testo(520).arg(QDir::toNativeSeparators(name)) + QStringLiteral("\r\r")
            + saved.reason(),
        m_ctx.Testo(31), MsgIcon::Stop);
}

void RefusedRowsWindow::cmdConvert_Click()
{
    // m_decision is set before the signal, so a slot that calls decision() already sees the new
    // value.
    m_decision = Decision::LeaveOut;
    emit decided(m_decision);
    accept();
    close();
}

void RefusedRowsWindow::cmdCancel_Click()
{
    // If the dialog is closed any other way, no signal is sent and decision() keeps its starting
    // value, Cancel.
    m_decision = Decision::Cancel;
    emit decided(m_decision);
    reject();
    close();
}
