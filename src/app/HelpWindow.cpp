/*
 * Shows HTML help files in one top-level window built around a text browser. showFile makes that
 * single viewer on first use and keeps it in a guarded pointer: once the window is closed, and so
 * deleted, the next call makes a new one. Each call then shows, loads, raises and activates it.
 * load gets the page through loadHelp, which tries the built-in resources first and then the
 * program's folder. When neither can be opened, the page shows only the escaped file name.
 */
#include "app/HelpWindow.h"

#include "app/Resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// QPointer becomes null when the window is deleted on close, which is what showFile tests.
QPointer<HelpWindow> g_viewer; // one viewer for the whole program
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

QString HelpWindow::loadHelp(const QString &helpFile)
{
    ensureCorvanResources();
    for (const QString &path : {QStringLiteral(":/corvan/help/") + helpFile,
                                QCoreApplication::applicationDirPath() + QLatin1Char('/') + helpFile}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll());
    }
    return {};
}

void HelpWindow::load(const QString &helpFile, int context)
{
    m_file = helpFile;
    m_context = context;
    const QString html = loadHelp(helpFile);
    m_browser->setHtml(html.isEmpty() ? QStringLiteral("<p>%1</p>").arg(helpFile.toHtmlEscaped())
                                      : html);
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? helpFile : title);
    // A positive context scrolls to the anchor "context-N" (context 12 gives "context-12"). Any
    // other value goes back to the top, so a reused window does not stay where the last page was
    // left.
    if (context > 0)
        m_browser->scrollToAnchor(QStringLiteral("context-%1").arg(context));
    else
        m_browser->moveCursor(QTextCursor::Start);
}

HelpWindow *HelpWindow::showFile(QWidget *parent, const QString &helpFile, int context)
{
    // The viewer is made without a parent, so it is not deleted along with the window that asked
    // for it.
    Q_UNUSED(parent);
    if (!g_viewer)
        g_viewer = new HelpWindow(nullptr);
    g_viewer->show();
    g_viewer->load(helpFile, context);
    g_viewer->raise();
    g_viewer->activateWindow();
    return g_viewer;
}
