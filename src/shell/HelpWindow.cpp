// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpWindow.h"

#include "core/Resources.h"
#include "ui/WindowUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPointer<HelpWindow> g_viewer; // one viewer for the whole program
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setOpenLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

QString HelpWindow::loadHelp(const QString &helpFile)
{
    ensureCorvanResources();
    for (const QString &path : { QString(QStringLiteral(":/corvan/help/") + helpFile),
             QString(QCoreApplication::applicationDirPath() + QLatin1Char('/') + helpFile) }) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll());
    }
    return {};
}

QString HelpWindow::anchorOf(int context)
{
    switch (context) {
    case HelpPage::Lists:
        return QStringLiteral("lists");
    case HelpPage::Statement:
        return QStringLiteral("statement");
    case HelpPage::Statistics:
        return QStringLiteral("statistics");
    case HelpPage::Lookup:
        return QStringLiteral("lookup");
    case HelpPage::MainWindow:
        return QStringLiteral("main");
    default:
        return context > 0 ? QStringLiteral("context-%1").arg(context) : QStringLiteral("contents");
    }
}

void HelpWindow::load(const QString &helpFile, int context)
{
    m_file = helpFile;
    m_context = context;
    const QString html = loadHelp(helpFile);
    m_browser->setHtml(
        html.isEmpty() ? QStringLiteral("<p>%1</p>").arg(helpFile.toHtmlEscaped()) : html);
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? helpFile : title);
    scrollToSection();
    // The text is laid out again once the window has its final size, which
    // moves every heading: the section is brought into view once more then.
    QTimer::singleShot(0, this, &HelpWindow::scrollToSection);
}

void HelpWindow::scrollToSection()
{
    if (m_context > 0) {
        m_browser->scrollToAnchor(anchorOf(m_context));
    } else {
        m_browser->moveCursor(QTextCursor::Start);
        m_browser->verticalScrollBar()->setValue(0);
    }
}

// Over the middle of the window that asked for help, or of the screen, and
// never past the screen's edges.
void HelpWindow::centreOn(const QWidget *parent)
{
    const QWidget *owner = parent ? parent->window() : nullptr;
    QScreen *screen = owner && owner->isVisible() ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize size = frame.isValid() ? frame.size() : this->size();
    const QPoint centre
        = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
    const int right = qMax(area.left(), area.right() + 1 - size.width());
    const int bottom = qMax(area.top(), area.bottom() + 1 - size.height());
    move(qBound(area.left(), centre.x() - size.width() / 2, right),
        qBound(area.top(), centre.y() - size.height() / 2, bottom));
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

HelpWindow *HelpWindow::showFile(QWidget *parent, const QString &helpFile, int context)
{
    // The viewer belongs to no window: it stays open when the window that
    // asked for it closes.
    if (!g_viewer)
        g_viewer = new HelpWindow(nullptr);
    g_viewer->centreOn(parent);
    g_viewer->show();
    // Shown, the window has its real size (and frame): centred on that.
    g_viewer->centreOn(parent);
    g_viewer->load(helpFile, context);
    g_viewer->raise();
    g_viewer->activateWindow();
    return g_viewer;
}
