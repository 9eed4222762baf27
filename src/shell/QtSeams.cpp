// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QtSeams.h"

#include "shell/HelpWindow.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>

namespace {

// A message box placed over the middle of the window that asked, once it
// knows its size (it takes it as it is shown) and before it is on screen.
class PlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        centreOver(this, parentWidget());
    }
};

// Turns the "Database tipo Access  *.mdb |*.mdb" style of filter into Qt's
// "Description (*.mdb)" form; anything else passes through.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return filter;
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts.at(i).trimmed() + QStringLiteral(" (") + parts.at(i + 1).trimmed()
                + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

// The program's own file dialog (not a desktop's native one, which places
// itself) opens centred over the window that asked.
class PlacedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        QFileDialog::showEvent(event);
        centreOver(this, parentWidget());
    }
};

QString askForFile(QWidget *parent, const QString &title, const QString &filter,
    const QString &initialPath, QFileDialog::AcceptMode mode)
{
    PlacedFileDialog dialog(parent, title, initialPath, qtFilter(filter));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(
        mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Replacing a file is asked by the program itself, with its own rules.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

MsgAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
    MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton)
{
    PlacedMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (defaultAnswer(buttons, defaultButton)) {
    case MsgAnswer::Ok:
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MsgAnswer::Cancel:
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    case MsgAnswer::Yes:
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MsgAnswer::No:
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return MsgAnswer::Cancel;
    }
}

QString QtFileDialogs::getSaveFileName(
    QWidget *parent, const QString &title, const QString &filter, const QString &initialPath)
{
    return askForFile(parent, title, filter, initialPath, QFileDialog::AcceptSave);
}

QString QtFileDialogs::getOpenFileName(
    QWidget *parent, const QString &title, const QString &filter, const QString &initialPath)
{
    return askForFile(parent, title, filter, initialPath, QFileDialog::AcceptOpen);
}

void QtBusyPointer::push()
{
    if (m_depth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtBusyPointer::pop()
{
    if (m_depth > 0 && --m_depth == 0)
        QApplication::restoreOverrideCursor();
}

void QtBusyPointer::reset()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    m_depth = 0;
}

QtProgress::~QtProgress() { finish(); }

void QtProgress::start(QWidget *parent, const QString &text, const QString &cancelText)
{
    finish();
    m_dialog = new QProgressDialog(text, cancelText, 0, 0, parent);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(1000);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_started.start();
    m_events.start();
}

void QtProgress::showNow()
{
    if (!m_dialog)
        return;
    QMetaObject::invokeMethod(m_dialog, "forceShow", Qt::DirectConnection); // a protected slot
    // The window system shows the window a moment later; until then, and once
    // more after, everything waiting to be drawn is drawn. Keys and clicks
    // wait for the window, which is modal.
    QElapsedTimer waited;
    waited.start();
    QWindow *window = m_dialog->windowHandle();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!window || window->isExposed() || waited.elapsed() >= 300)
            break;
        QThread::msleep(5);
    }
    m_dialog->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_events.start();
}

bool QtProgress::step(qint64 value, qint64 maximum)
{
    if (!m_dialog)
        return false;
    // The dialog counts in int; every run is shown in thousandths.
    const int top = 1000;
    const int at = maximum > 0 ? int(qBound(qint64(0), value * top / maximum, qint64(top))) : 0;
    if (m_dialog->maximum() != top)
        m_dialog->setMaximum(top);
    // A new value shows the window once the run promises to last beyond a
    // second, and then lets pending events run. A value that stays put (a
    // sort, a last statement) brings it up after a second all the same, and
    // Cancel must be seen meanwhile too.
    if (at != m_dialog->value()) {
        m_dialog->setValue(at);
        return m_dialog->wasCanceled();
    }
    if (!m_dialog->isVisible() && m_started.elapsed() >= m_dialog->minimumDuration())
        QMetaObject::invokeMethod(m_dialog, "forceShow", Qt::DirectConnection); // a protected slot
    // Pending events run a few times a second, not at every page of a long run.
    if (m_dialog->isVisible() && m_events.elapsed() >= 50) {
        QCoreApplication::processEvents();
        m_events.start();
    }
    return m_dialog->wasCanceled();
}

void QtProgress::finish()
{
    delete m_dialog;
    m_dialog = nullptr;
}

bool QtPrintDialogs::showPrintDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void BuiltInHelpViewer::showHelp(QWidget *parent, const QString &helpFile, int context)
{
    HelpWindow::showFile(parent, helpFile, context);
}

std::unique_ptr<AppContext> makeInteractiveContext()
{
    AppContext::Seams seams;
    seams.messages = std::make_unique<QtMessageBoxes>();
    seams.files = std::make_unique<QtFileDialogs>();
    seams.busy = std::make_unique<QtBusyPointer>();
    seams.clock = std::make_unique<SystemClock>();
    seams.print = std::make_unique<QtPrintDialogs>();
    seams.help = std::make_unique<BuiltInHelpViewer>();
    seams.progress = std::make_unique<QtProgress>();
    return std::make_unique<AppContext>(
        std::move(seams), UserSettings(), StringTable::builtIn(), QLocale::system());
}
