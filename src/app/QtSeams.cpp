/*
 * Connects the program's seams to Qt's own dialogs and cursor. Message boxes turn the program's
 * icon, button-set and default enums into QMessageBox settings and turn the pressed button back
 * into an answer. File dialogs convert the program's pipe-separated filters to Qt's form. The busy
 * pointer counts nested push/pop pairs, so the wait cursor is set once and restored once. Help
 * goes to the single built-in HelpWindow.
 */
#include "app/QtSeams.h"

#include "app/HelpWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Turns the "Database tipo Access  *.mdb |*.mdb" style of filter into Qt's
// "Description (*.mdb)" form; anything else passes through.
QString qtFilter(const QString &filter)
{
    // Parts are taken two by two and joined with ";;": "Text|*.txt|All|*.*" gives "Text
    // (*.txt);;All (*.*)". A trailing odd part is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return filter;
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts.at(i).trimmed() + QStringLiteral(" (") + parts.at(i + 1).trimmed()
                   + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

} // namespace

MsgAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
                               MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    // Each \r becomes \n for QMessageBox's line breaks, so a \r\n pair turns into two newlines.
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (defaultAnswer(buttons, defaultButton)) {
    case MsgAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case MsgAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case MsgAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case MsgAnswer::No: box.setDefaultButton(QMessageBox::No); break;
    }
    // Any result other than Ok, Yes or No is reported as Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
    }
}

QString QtFileDialogs::getSaveFileName(QWidget *parent, const QString &title,
                                       const QString &filter, const QString &initialPath)
{
    // With DontConfirmOverwrite Qt asks nothing about an existing file; the chosen name is
    // returned as it is.
    return QFileDialog::getSaveFileName(parent, title, initialPath, qtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtFileDialogs::getOpenFileName(QWidget *parent, const QString &title,
                                       const QString &filter, const QString &initialPath)
{
    return QFileDialog::getOpenFileName(parent, title, initialPath, qtFilter(filter));
}

void QtBusyPointer::push()
{
    // Only the outermost push sets the override cursor, so nested pushes stack one cursor. pop
    // restores it when the count falls back to zero and ignores pops beyond the pushes.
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
    // Pops every override cursor on the application's stack, including ones not set through this
    // object, then zeroes the count.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    m_depth = 0;
}

bool QtPrintDialogs::showPrintDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // The dialog sets up the printer in place; the result is true only when it is accepted.
    return dialog.exec() == QDialog::Accepted;
}

void BuiltInHelpViewer::showHelp(QWidget *parent, const QString &helpFile, int context)
{
    // The parent is passed on, but showFile does not use it.
    HelpWindow::showFile(parent, helpFile, context);
}
