// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer as the user meets it: opened from a window at that window's
// page, centred, closed with Esc; and the manual's pages naming what each
// window really shows, in both languages.
#include "TestFixture.h"
#include "calldesk/frmHotLine.h"
#include "export/frmFilePerInternet.h"
#include "records/frmArchivio.h"
#include "records/frmClienti.h"
#include "shell/HelpWindow.h"
#include "shell/frmCorvan.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Where the heading carrying `anchor` stands, in viewport pixels from the
// top of the visible text; nullopt when the document has no such anchor.
std::optional<qreal> headingOffset(const HelpWindow *viewer, const QString &anchor)
{
    QTextDocument *doc = viewer->browser()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(anchor))
                continue;
            const qreal top = doc->documentLayout()->blockBoundingRect(b).top();
            return top - viewer->browser()->verticalScrollBar()->value();
        }
    }
    return std::nullopt;
}

bool headingOnTop(const HelpWindow *viewer, const QString &anchor)
{
    const std::optional<qreal> y = headingOffset(viewer, anchor);
    // At the top of the page: within the first quarter of what is visible;
    // a page near the end of the file stands as high as the text lets it.
    const QScrollBar *bar = viewer->browser()->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum() && bar->maximum() > 0;
    const int room = viewer->browser()->viewport()->height() / (atEnd ? 1 : 4);
    return y && *y >= 0 && *y < room;
}

// The page of one context as plain text: from its heading to the next page.
QString sectionText(const QString &html, int context)
{
    const QString start = context > 0 ? QStringLiteral("id=\"context-%1\"").arg(context)
                                      : QStringLiteral("id=\"contents\"");
    const qsizetype from = html.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype to = context > 0 ? html.indexOf(QStringLiteral("<h2 id="), from)
                                     : html.indexOf(QStringLiteral("<h2 id=\"context-"), from);
    const QString part
        = html.mid(from + start.size() + 1, to < 0 ? -1 : to - from - start.size() - 1);
    return QTextDocumentFragment::fromHtml(part).toPlainText().simplified();
}

QString plainCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// Every caption the window shows the user: its title, buttons, menus and the
// labels that name its parts (not the ones that show data or messages).
QStringList captionsOf(QMainWindow *w, const QStringList &dataLabels)
{
    // (the main window's title goes on with the ledger's name: data, not a caption)
    QStringList out { plainCaption(w->windowTitle().section(QStringLiteral(" - "), 0, 0)) };
    for (const QPushButton *b : w->findChildren<QPushButton *>())
        out << plainCaption(b->text());
    for (const QAction *a : w->menuBar()->actions()) {
        out << plainCaption(a->text());
        if (a->menu())
            for (const QAction *item : a->menu()->actions())
                if (!item->isSeparator())
                    out << plainCaption(item->text());
    }
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (!dataLabels.contains(l->objectName()) && !l->parent()->inherits("NavigationBar"))
            out << plainCaption(l->text());
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

void closeViewer(QPointer<HelpWindow> &viewer)
{
    if (viewer)
        viewer->close();
    QTRY_VERIFY(viewer.isNull());
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT
private slots:
    void opensAtTheWindowsPage_data();
    void opensAtTheWindowsPage();
    void escCloses();
    void centredOnTheAskingWindow();
    void centredOnTheScreenWithoutWindow();
    void pagesNameTheRealCaptions_data();
    void pagesNameTheRealCaptions();
    void noButtonThatDoesNotExist_data();
    void noButtonThatDoesNotExist();
};

void TestHelpWindow::opensAtTheWindowsPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("anchor");
    // The windows' own contexts, then the pages of the windows without one
    // (lists, statement, statistics, lookup, the main window's own section).
    const QList<QPair<int, QString>> pages { { 0, u"contents"_s }, { 6, u"context-6"_s },
        { 7, u"context-7"_s }, { 8, u"context-8"_s }, { 15, u"context-15"_s }, { 16, u"lists"_s },
        { 17, u"statement"_s }, { 18, u"statistics"_s }, { 19, u"lookup"_s }, { 20, u"main"_s } };
    for (const char *file : { "corvan.hlp", "corvan_en.hlp" })
        for (const auto &[context, anchor] : pages)
            QTest::addRow("%s %d", file, context) << QString::fromLatin1(file) << context << anchor;
}

void TestHelpWindow::opensAtTheWindowsPage()
{
    QFETCH(QString, file);
    QFETCH(int, context);
    QFETCH(QString, anchor);
    QMainWindow owner;
    owner.resize(700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    // Opened twice, from the first page and back: each time at the page asked for.
    QPointer<HelpWindow> viewer = HelpWindow::showFile(&owner, file, context == 15 ? 6 : 15);
    viewer = HelpWindow::showFile(&owner, file, context);
    QCOMPARE(viewer->currentContext(), context);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(HelpWindow::anchorOf(context), anchor);
    QVERIFY2(headingOffset(viewer, anchor), qPrintable(anchor));
    QTRY_VERIFY2(headingOnTop(viewer, anchor),
        qPrintable(QStringLiteral("heading %1 at %2, viewport %3")
                       .arg(anchor)
                       .arg(headingOffset(viewer, anchor).value_or(-1))
                       .arg(viewer->browser()->viewport()->height())));
    closeViewer(viewer);
}

void TestHelpWindow::escCloses()
{
    QPointer<HelpWindow> viewer = HelpWindow::showFile(nullptr, QStringLiteral("corvan_en.hlp"), 8);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QTest::keyClick(viewer->browser(), Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull());

    // Esc from the window itself too, and another key leaves it open.
    viewer = HelpWindow::showFile(nullptr, QStringLiteral("corvan.hlp"), 6);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QTest::keyClick(viewer->browser(), Qt::Key_Down);
    QVERIFY(viewer && viewer->isVisible());
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull());
}

void TestHelpWindow::centredOnTheAskingWindow()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setGeometry(area.left() + 100, area.top() + 30, 560, 540);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QPointer<HelpWindow> viewer = HelpWindow::showFile(&owner, QStringLiteral("corvan.hlp"), 7);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    const QPoint expected = owner.frameGeometry().center();
    const QPoint actual = viewer->frameGeometry().center();
    QVERIFY2((actual - expected).manhattanLength() <= 2,
        qPrintable(QStringLiteral("viewer centre %1,%2, window centre %3,%4")
                       .arg(actual.x())
                       .arg(actual.y())
                       .arg(expected.x())
                       .arg(expected.y())));
    QVERIFY(area.contains(viewer->frameGeometry()));

    // Reused from another window, it comes over that one.
    QMainWindow other;
    other.setGeometry(area.left() + 140, area.top() + 40, 520, 520);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QCOMPARE(HelpWindow::showFile(&other, QStringLiteral("corvan.hlp"), 8), viewer.data());
    QVERIFY(
        (viewer->frameGeometry().center() - other.frameGeometry().center()).manhattanLength() <= 2);
    QVERIFY(viewer->frameGeometry().center() != actual);
    QVERIFY(area.contains(viewer->frameGeometry()));
    closeViewer(viewer);
}

void TestHelpWindow::centredOnTheScreenWithoutWindow()
{
    QPointer<HelpWindow> viewer = HelpWindow::showFile(nullptr, QStringLiteral("corvan_en.hlp"), 0);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    const QRect area = viewer->screen()->availableGeometry();
    QVERIFY((viewer->frameGeometry().center() - area.center()).manhattanLength() <= 2);
    closeViewer(viewer);
}

void TestHelpWindow::pagesNameTheRealCaptions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("context");
    for (int language : { 0, 1000 })
        for (int context : { 0, 6, 7, 8, 15 })
            QTest::addRow("%s %d", language == 0 ? "italiano" : "english", context)
                << language << context;
}

void TestHelpWindow::pagesNameTheRealCaptions()
{
    QFETCH(int, language);
    QFETCH(int, context);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), qint16(language));
    app.ctx().setLinguaCorrente(qint16(language));
    app.createDatabase();

    std::unique_ptr<QMainWindow> window;
    QStringList dataLabels { QStringLiteral("lblIstruzioni"), QStringLiteral("lblInformaRecord"),
        QStringLiteral("lblTotale"), QStringLiteral("lblDecodifica") };
    switch (context) {
    case 0: {
        auto *main = new frmCorvan(app.ctx());
        main->ImpostaTesti();
        window.reset(main);
        break;
    }
    case 6:
        window = std::make_unique<frmClienti>(app.ctx());
        break;
    case 7:
        window = std::make_unique<frmArchivio>(app.ctx());
        dataLabels << QStringLiteral("lblDecodTipo") << QStringLiteral("lblDecodificaCliente");
        break;
    case 8:
        window = std::make_unique<frmHotLine>(app.ctx());
        dataLabels << QStringLiteral("lblTempo");
        break;
    case 15:
        window = std::make_unique<frmFilePerInternet>(app.ctx());
        dataLabels << QStringLiteral("lblNota"); // a note of its own, explained in other words
        break;
    }
    const QStringList captions = captionsOf(window.get(), dataLabels);
    QVERIFY(captions.size() >= 8);
    QVERIFY(captions.contains(plainCaption(app.ctx().Testo(857)))); // every page names "?"

    const QString file
        = language == 1000 ? QStringLiteral("corvan_en.hlp") : QStringLiteral("corvan.hlp");
    const QString page = sectionText(HelpWindow::loadHelp(file), context);
    QVERIFY2(!page.isEmpty(), qPrintable(file));
    QStringList missing;
    for (const QString &caption : captions)
        if (!page.contains(caption))
            missing << caption;
    QVERIFY2(
        missing.isEmpty(), qPrintable(file + QStringLiteral(" misses: ") + missing.join(u" | "_s)));
    // The manual opens where the window asks it to.
    if (context > 0) {
        auto *manualAction = window->findChild<QAction *>(QStringLiteral("mnuManuale"));
        QVERIFY(manualAction);
        manualAction->trigger();
        QCOMPARE(app.help->calls.size(), 1);
        QCOMPARE(app.help->calls.first().file, file);
        QCOMPARE(app.help->calls.first().context, context);
    }
}

void TestHelpWindow::noButtonThatDoesNotExist_data()
{
    QTest::addColumn<QString>("phrase");
    for (const char *phrase : { "start button", "stop button", "save button", "choose button",
             "Start runs", "pulsante di avvio", "pulsante di fine", "pulsante di salvataggio" })
        QTest::newRow(phrase) << QString::fromLatin1(phrase);
}

void TestHelpWindow::noButtonThatDoesNotExist()
{
    QFETCH(QString, phrase);
    for (const QString &file : { u"corvan.hlp"_s, u"corvan_en.hlp"_s }) {
        const QString text
            = QTextDocumentFragment::fromHtml(HelpWindow::loadHelp(file)).toPlainText();
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains(phrase, Qt::CaseInsensitive), qPrintable(file));
    }
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
