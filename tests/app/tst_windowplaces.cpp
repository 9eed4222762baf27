// SPDX-License-Identifier: GPL-3.0-or-later
// Where windows open: the archive beside the customers (and the other way
// round), a call brought back at start-up beside the main window, message
// boxes over the window that asked, the language window wide enough for its
// title, and every window back at the size and place the operator gave it.
// Run offscreen and under a virtual X server.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "shell/QtSeams.h"
#include "shell/frmCorvan.h"
#include "shell/frmLingua.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Desk {
    Desk()
    {
        app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
        app.createDatabase(QStringLiteral("ledger.mdb"));
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
        ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase());
    }
    frmCorvan *start()
    {
        main = std::make_unique<frmCorvan>(app.ctx());
        main->start();
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            qWarning("main window not shown");
        return main.get();
    }
    QWidget *open(const char *button, const QString &window)
    {
        main->findChild<QPushButton *>(QLatin1String(button))->click();
        QWidget *w = WindowRegistry::of(app.ctx()).find(window);
        if (w && !QTest::qWaitForWindowExposed(w))
            qWarning("%s not shown", qPrintable(window));
        return w;
    }

    TestApp app;
    std::unique_ptr<frmCorvan> main;
};

// The strip of a window that names it and holds its menus, on screen.
QRect captionAndMenus(const QWidget *w)
{
    QRect strip = w->frameGeometry();
    int bottom = w->geometry().top();
    if (auto *bar = w->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
        bottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    strip.setBottom(bottom - 1);
    return strip;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowPlaces : public QObject {
    Q_OBJECT
private slots:
    void secondRecordWindowLeavesTheFirstInSight_data();
    void secondRecordWindowLeavesTheFirstInSight();
    void callBroughtBackOpensBesideTheMainWindow();
    void messageBoxOverTheAskingWindow_data();
    void messageBoxOverTheAskingWindow();
    void languageWindowHoldsItsTitle_data();
    void languageWindowHoldsItsTitle();
    void windowsReopenWhereTheyWereLeft_data();
    void windowsReopenWhereTheyWereLeft();
};

void TestWindowPlaces::secondRecordWindowLeavesTheFirstInSight_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("archive after customers") << "frmClienti"
                                             << "frmArchivio";
    QTest::newRow("customers after archive") << "frmArchivio"
                                             << "frmClienti";
}

void TestWindowPlaces::secondRecordWindowLeavesTheFirstInSight()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Desk d;
    d.start();
    const auto buttonOf
        = [](const QString &w) { return w == "frmClienti"_L1 ? "cmdClienti" : "cmdArchivio"; };
    QWidget *a = d.open(buttonOf(first), first);
    QWidget *b = d.open(buttonOf(second), second);
    QVERIFY(a && b);
    const QRect area = b->screen()->availableGeometry();
    QVERIFY2(area.contains(b->frameGeometry()), qPrintable(rectText(b->frameGeometry())));
    // The first window's caption and menus stay in sight, and most of it.
    QVERIFY2(!b->frameGeometry().intersects(captionAndMenus(a)),
        qPrintable(rectText(b->frameGeometry()) + u" over "_s + rectText(captionAndMenus(a))));
    const QRect hidden = b->frameGeometry().intersected(a->frameGeometry());
    const qint64 covered = qint64(hidden.width()) * hidden.height();
    const qint64 whole = qint64(a->frameGeometry().width()) * a->frameGeometry().height();
    QVERIFY2(covered * 10 < whole * 9, qPrintable(rectText(hidden)));
}

// A call the program did not live to save, taken back at start-up, opens
// beside the main window (shown only after the start-up), not over it.
void TestWindowPlaces::callBroughtBackOpensBesideTheMainWindow()
{
    Desk d;
    d.start();
    QPointer<QWidget> desk = d.open("cmdTelefonata", u"frmHotLine"_s);
    QVERIFY(desk);
    QTest::keyClicks(desk->findChild<QLineEdit *>(u"txtCliente"_s), u"ROSSI"_s);
    desk->findChild<QPushButton *>(u"cmdInizio"_s)->click();
    // The program dies with the call running.
    delete desk.data();
    d.main.reset();
    // (placed by the program this time, not where the operator left the windows)
    QSettings(d.app.settingsFile(), QSettings::IniFormat).remove("Finestre");

    d.app.messages->answers.enqueue(MsgAnswer::Yes);
    frmCorvan *main = d.start();
    QCOMPARE(d.app.messages->shown.size(), 1);
    desk = WindowRegistry::of(d.app.ctx()).find(u"frmHotLine"_s);
    QVERIFY(desk);
    QVERIFY(QTest::qWaitForWindowExposed(desk));
    const QRect area = desk->screen()->availableGeometry();
    QVERIFY(area.contains(desk->frameGeometry()));
    const QString where
        = rectText(desk->frameGeometry()) + u" over "_s + rectText(main->frameGeometry());
    // Clear of it where the screen has ample room beside, above or below it; on a
    // screen too small for that, off its caption and menus and most of it.
    const QRect m = main->frameGeometry();
    // (with room to spare for a frame the main window did not have yet)
    const QSize s = desk->frameGeometry().size() + QSize(40, 40);
    const bool room = m.left() - area.left() >= s.width() || area.right() - m.right() >= s.width()
        || m.top() - area.top() >= s.height() || area.bottom() - m.bottom() >= s.height();
    if (room)
        QVERIFY2(!desk->frameGeometry().intersects(m), qPrintable(where));
    QVERIFY2(!desk->frameGeometry().intersects(captionAndMenus(main)), qPrintable(where));
    const QRect hidden = desk->frameGeometry().intersected(m);
    QVERIFY2(qint64(hidden.width()) * hidden.height() * 2 < qint64(m.width()) * m.height(),
        qPrintable(where));
}

void TestWindowPlaces::messageBoxOverTheAskingWindow_data()
{
    QTest::addColumn<QPoint>("at"); // where the asking window stands
    QTest::addColumn<bool>("shown"); // or only placed, as the main window while it starts
    QTest::newRow("window near the top left") << QPoint(20, 30) << true;
    QTest::newRow("window near the bottom right") << QPoint(-1, -1) << true;
    QTest::newRow("window still starting") << QPoint(60, 40) << false;
}

// The real message box: over the middle of the window that asked, placed by
// the program (so a window manager keeps the place), inside the screen.
void TestWindowPlaces::messageBoxOverTheAskingWindow()
{
    QFETCH(QPoint, at);
    QFETCH(bool, shown);
    QWidget owner;
    owner.resize(460, 300);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (at.x() < 0)
        at = QPoint(area.right() - 480, area.bottom() - 340);
    owner.move(area.topLeft() + at);
    if (shown) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
    }
    QtMessageBoxes boxes;
    QRect placed;
    bool chosen = false;
    QVERIFY_MODAL(
        u"QMessageBox"_s,
        [&] {
            boxes.show(&owner, QStringLiteral("Attenzione, non è impostato il database."),
                QStringLiteral("Corvan"), MsgIcon::Exclamation, MsgButtons::Ok, MsgDefault::First);
        },
        [&](QWidget *box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            placed = box->frameGeometry();
            chosen = box->testAttribute(Qt::WA_Moved);
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
    QVERIFY2(chosen, "placed by the window system, not by the program");
    const QPoint centre = owner.frameGeometry().center();
    QVERIFY2((placed.center() - centre).manhattanLength() <= 40,
        qPrintable(rectText(placed) + u" over "_s + rectText(owner.frameGeometry())));
    QVERIFY(area.contains(placed));
}

void TestWindowPlaces::languageWindowHoldsItsTitle_data()
{
    QTest::addColumn<qint16>("language");
    QTest::newRow("italiano") << qint16(0);
    QTest::newRow("english") << qint16(1000);
}

// The frame's title bar holds the whole title beside its icon and buttons.
void TestWindowPlaces::languageWindowHoldsItsTitle()
{
    QFETCH(qint16, language);
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), language);
    frmLingua w(app.ctx());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QFont caption = QApplication::font("QMdiSubWindowTitleBar");
    caption.setBold(true);
    const int title = QFontMetrics(caption).horizontalAdvance(w.windowTitle());
    QVERIFY2(w.width() >= title + 120,
        qPrintable(QStringLiteral("%1 wide for a title of %2").arg(w.width()).arg(title)));
}

void TestWindowPlaces::windowsReopenWhereTheyWereLeft_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("sized"); // the operator can size it
    QTest::newRow("customers") << "cmdClienti"
                               << "frmClienti" << true;
    QTest::newRow("archive") << "cmdArchivio"
                             << "frmArchivio" << true;
    QTest::newRow("call desk") << "cmdTelefonata"
                               << "frmHotLine" << true;
    QTest::newRow("export") << "CreaFilePerInternet"
                            << "frmFilePerInternet" << true;
    QTest::newRow("statistics") << "mnuStatisticaAcquisti"
                                << "frmStaAcquistiGettoni" << false;
    QTest::newRow("main window") << ""
                                 << "frmCorvan" << true;
}

// Moved and sized by the operator, a window reopens there: in the same run
// and in the next one (another main window on the same per-user settings).
void TestWindowPlaces::windowsReopenWhereTheyWereLeft()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    QFETCH(bool, sized);
    Desk d;
    d.start();
    const auto openIt = [&]() -> QWidget * {
        if (control.isEmpty())
            return d.main.get();
        if (auto *b = d.main->findChild<QPushButton *>(control))
            b->click();
        else
            d.main->findChild<QAction *>(control)->trigger();
        QWidget *w = WindowRegistry::of(d.app.ctx()).find(window);
        if (w && !QTest::qWaitForWindowExposed(w))
            qWarning("not shown");
        return w;
    };
    QWidget *w = openIt();
    QVERIFY(w);
    const QRect area = w->screen()->availableGeometry();
    QRect chosen(area.left() + 37, area.top() + 61, w->width(), w->height());
    if (sized)
        chosen.setSize(w->size() + QSize(23, 17));
    w->setGeometry(chosen);
    QTRY_COMPARE(w->geometry(), chosen);

    if (!control.isEmpty()) {
        w->close();
        QTRY_VERIFY(!WindowRegistry::of(d.app.ctx()).find(window));
        w = openIt();
        QVERIFY(w);
        QTRY_COMPARE(w->geometry(), chosen);
    }
    // The next run: the program ends, starts again and the window opens.
    QVERIFY(triggerAction(*d.main, "mnuFine"));
    d.main.reset();
    d.start();
    w = openIt();
    QVERIFY(w);
    QTRY_COMPARE(w->geometry(), chosen);

    // A place on a screen that is no longer there (a second monitor taken
    // away) is not used: the window opens where the program puts it.
    if (control.isEmpty())
        return;
    w->close();
    QTRY_VERIFY(!WindowRegistry::of(d.app.ctx()).find(window));
    d.app.ctx().settings().writeIn(
        u"Finestre"_s, window, QStringLiteral("%1,4000,600,300").arg(area.right() + 3000));
    w = openIt();
    QVERIFY(w);
    QVERIFY(area.contains(w->frameGeometry().center()));
}

QTEST_MAIN(TestWindowPlaces)
#include "tst_windowplaces.moc"
