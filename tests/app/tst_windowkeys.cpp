// SPDX-License-Identifier: GPL-3.0-or-later
// The keys a desktop user reaches for: Esc leaves or cancels as the window's
// own button does, F1 opens the window's page of the manual, Enter presses the
// default button, the menus' access keys in both languages, Ctrl+Q, the
// language window by keyboard, and the main window's title naming the ledger.
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "shell/frmCorvan.h"
#include "shell/frmLingua.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A main window started on a ledger with one customer, shown and active.
struct Desk {
    explicit Desk(qint16 language = 0) : app(QLocale(QLocale::Italian, QLocale::Italy), language)
    {
        app.ctx().settings().write(u"LinguaCorrente"_s, QString::number(language));
        app.createDatabase(QStringLiteral("ledger.mdb"));
        app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
        ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase());
        main = std::make_unique<frmCorvan>(app.ctx());
        main->start();
        main->show();
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main.get()))
            qWarning("main window not active");
    }
    ~Desk()
    {
        if (main)
            WindowRegistry::of(app.ctx()).closeAll();
    }

    // Opens a window as the operator does (button or menu item) and gives it the keyboard.
    QWidget *open(const QString &control, const QString &window)
    {
        if (auto *b = main->findChild<QPushButton *>(control))
            b->click();
        else if (auto *a = main->findChild<QAction *>(control))
            a->trigger();
        QWidget *w = WindowRegistry::of(app.ctx()).find(window);
        if (!w)
            return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("%s not active", qPrintable(window));
        return w;
    }

    TestApp app;
    std::unique_ptr<frmCorvan> main;
};

// Where a key typed now goes: the focused control of `w`, else `w` itself.
QWidget *keyTarget(QWidget *w)
{
    QWidget *focus = w->focusWidget();
    return focus ? focus : w;
}

void windowRows()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    QTest::newRow("customers") << "cmdClienti"
                               << "frmClienti";
    QTest::newRow("archive") << "cmdArchivio"
                             << "frmArchivio";
    QTest::newRow("call desk") << "cmdTelefonata"
                               << "frmHotLine";
    QTest::newRow("export") << "CreaFilePerInternet"
                            << "frmFilePerInternet";
    QTest::newRow("purchase statistics") << "mnuStatisticaAcquisti"
                                         << "frmStaAcquistiGettoni";
    QTest::newRow("usage statistics") << "mnuStatisticaUso"
                                      << "frmStaUsoGettoni";
    QTest::newRow("customer list") << "mnuStampeClienti"
                                   << "StmElencoClienti";
    QTest::newRow("movement list") << "mnuStampeMovimenti"
                                   << "StmElencoMovimenti";
    QTest::newRow("language") << "mnuLingua"
                              << "frmLingua";
}

// Every caption of a menu bar and of its menus, as (menu, caption) pairs.
QList<QPair<QString, QString>> menuCaptions(QMenuBar *bar)
{
    QList<QPair<QString, QString>> out;
    for (QAction *top : bar->actions()) {
        out.append({ QString(), top->text() });
        if (top->menu())
            for (QAction *a : top->menu()->actions())
                if (!a->isSeparator())
                    out.append({ top->text(), a->text() });
    }
    return out;
}

} // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT
private slots:
    void escLeavesAsTheWindowsOwnButton_data() { windowRows(); }
    void escLeavesAsTheWindowsOwnButton();
    void escCancelsAnAdditionFirst();
    void escLeavesARunningCallAlone();
    void f1OpensTheWindowsPage_data();
    void f1OpensTheWindowsPage();
    void enterConfirmsTheStatisticsRequest();
    void menusHaveAccessKeys_data();
    void menusHaveAccessKeys();
    void altLetterOpensTheMenu_data();
    void altLetterOpensTheMenu();
    void ctrlQQuits();
    void languageWindowByKeyboard();
    void titleNamesTheLedger();
};

void TestWindowKeys::escLeavesAsTheWindowsOwnButton()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    Desk d;
    QPointer<QWidget> w = d.open(control, window);
    QVERIFY(w);
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    QTRY_VERIFY(!WindowRegistry::of(d.app.ctx()).find(window));
    QVERIFY2(d.app.messages->shown.isEmpty(), qPrintable(d.app.messages->last().text));
    // The language stays as it was, as with the frame's close.
    QCOMPARE(d.app.ctx().LinguaCorrente(), qint16(0));
}

// While a record is being added, Esc is Annulla: the window stays, idle.
void TestWindowKeys::escCancelsAnAdditionFirst()
{
    Desk d;
    QWidget *w = d.open(u"cmdClienti"_s, u"frmClienti"_s);
    QVERIFY(w);
    w->findChild<QPushButton *>(u"cmdAdd"_s)->click();
    QVERIFY(w->findChild<QPushButton *>(u"cmdAnnulla"_s)->isEnabled());
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    QVERIFY(WindowRegistry::of(d.app.ctx()).find(u"frmClienti"_s));
    QVERIFY(!w->findChild<QPushButton *>(u"cmdAnnulla"_s)->isEnabled());
    QVERIFY(w->findChild<QPushButton *>(u"cmdAdd"_s)->isEnabled());
    // Idle again, Esc leaves as Esci does.
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    QTRY_VERIFY(!WindowRegistry::of(d.app.ctx()).find(u"frmClienti"_s));
}

// Annulla is off while the clock of a call runs: so is Esc.
void TestWindowKeys::escLeavesARunningCallAlone()
{
    Desk d;
    QWidget *w = d.open(u"cmdTelefonata"_s, u"frmHotLine"_s);
    QVERIFY(w);
    QTest::keyClicks(w->findChild<QLineEdit *>(u"txtCliente"_s), u"ROSSI"_s);
    w->findChild<QPushButton *>(u"cmdInizio"_s)->click();
    QVERIFY(!w->findChild<QPushButton *>(u"cmdAnnulla"_s)->isEnabled());
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    QApplication::processEvents();
    QVERIFY(WindowRegistry::of(d.app.ctx()).find(u"frmHotLine"_s));
    QVERIFY(w->isVisible());
    // Stopped, Annulla asks before the call is dropped.
    w->findChild<QPushButton *>(u"Command1"_s)->click();
    d.app.messages->answers.enqueue(MsgAnswer::No);
    QTest::keyClick(keyTarget(w), Qt::Key_Escape);
    QCOMPARE(d.app.messages->last().text, d.app.ctx().Testo(850));
    QVERIFY(WindowRegistry::of(d.app.ctx()).find(u"frmHotLine"_s));
}

void TestWindowKeys::f1OpensTheWindowsPage_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("page");
    QTest::addColumn<qint16>("language");
    QTest::newRow("main window") << ""
                                 << "" << HelpPage::Contents << qint16(0);
    QTest::newRow("customers") << "cmdClienti"
                               << "frmClienti" << HelpPage::Customers << qint16(0);
    QTest::newRow("archive") << "cmdArchivio"
                             << "frmArchivio" << HelpPage::Archive << qint16(1000);
    QTest::newRow("call desk") << "cmdTelefonata"
                               << "frmHotLine" << HelpPage::CallDesk << qint16(0);
    QTest::newRow("export") << "CreaFilePerInternet"
                            << "frmFilePerInternet" << HelpPage::Export << qint16(0);
    QTest::newRow("statistics") << "mnuStatisticaUso"
                                << "frmStaUsoGettoni" << HelpPage::Statistics << qint16(1000);
    QTest::newRow("customer list") << "mnuStampeClienti"
                                   << "StmElencoClienti" << HelpPage::Lists << qint16(0);
}

void TestWindowKeys::f1OpensTheWindowsPage()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    QFETCH(int, page);
    QFETCH(qint16, language);
    Desk d(language);
    QWidget *w = window.isEmpty() ? d.main.get() : d.open(control, window);
    QVERIFY(w);
    QTest::keyClick(keyTarget(w), Qt::Key_F1);
    QCOMPARE(d.app.help->calls.size(), 1);
    QCOMPARE(d.app.help->calls.first().context, page);
    QCOMPARE(d.app.help->calls.first().file,
        QString(language == 1000 ? u"corvan_en.hlp"_s : u"corvan.hlp"_s));
}

// Enter in the request window is Conferma: an empty count is refused as
// Conferma refuses it.
void TestWindowKeys::enterConfirmsTheStatisticsRequest()
{
    Desk d;
    QWidget *w = d.open(u"mnuStatisticaAcquisti"_s, u"frmStaAcquistiGettoni"_s);
    QVERIFY(w);
    auto *count = w->findChild<QLineEdit *>(u"txtValori"_s);
    QCOMPARE(QApplication::focusWidget(), count);
    count->clear();
    QTest::keyClick(count, Qt::Key_Return);
    QCOMPARE(d.app.messages->shown.size(), 1);
    QCOMPARE(d.app.messages->last().text, d.app.ctx().Testo(267));
    QCOMPARE(d.app.messages->last().icon, MsgIcon::Exclamation);
}

void TestWindowKeys::menusHaveAccessKeys_data()
{
    QTest::addColumn<qint16>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    for (const qint16 language : { qint16(0), qint16(1000) }) {
        const char *name = language == 0 ? "italiano" : "english";
        QTest::addRow("%s main window", name) << language << ""
                                              << "";
        QTest::addRow("%s customers", name) << language << "cmdClienti"
                                            << "frmClienti";
        QTest::addRow("%s archive", name) << language << "cmdArchivio"
                                          << "frmArchivio";
        QTest::addRow("%s call desk", name) << language << "cmdTelefonata"
                                            << "frmHotLine";
        QTest::addRow("%s export", name) << language << "CreaFilePerInternet"
                                         << "frmFilePerInternet";
    }
}

// Every menu title and item carries an access key, one of its own letters,
// unique in its menu (or on the bar), and reads as before.
void TestWindowKeys::menusHaveAccessKeys()
{
    QFETCH(qint16, language);
    QFETCH(QString, control);
    QFETCH(QString, window);
    Desk d(language);
    QWidget *w = window.isEmpty() ? d.main.get() : d.open(control, window);
    QVERIFY(w);
    auto *bar = w->findChild<QMenuBar *>();
    QVERIFY(bar);
    QHash<QString, QSet<QChar>> used;
    int marked = 0;
    for (const auto &[menu, caption] : menuCaptions(bar)) {
        const QString shown = visibleCaption(caption);
        QVERIFY2(!shown.contains(u'&') || caption.contains(u"&&"_s), qPrintable(caption));
        if (shown == "?"_L1)
            continue; // no letter to give
        const QKeySequence key = QKeySequence::mnemonic(caption);
        QVERIFY2(!key.isEmpty(), qPrintable(caption));
        const int mark = caption.indexOf(u'&');
        const QChar letter = caption.at(mark + 1).toLower();
        QVERIFY2(!used[menu].contains(letter), qPrintable(menu + u" / "_s + caption));
        used[menu].insert(letter);
        ++marked;
    }
    QVERIFY(marked >= 2);
    if (window.isEmpty()) {
        QCOMPARE(visibleCaption(d.main->mnuFile->title()), d.app.ctx().Testo(40));
        QCOMPARE(visibleCaption(d.main->mnuStampeClienti->text()), d.app.ctx().Testo(41));
    }
}

void TestWindowKeys::altLetterOpensTheMenu_data()
{
    QTest::addColumn<qint16>("language");
    QTest::newRow("italiano") << qint16(0);
    QTest::newRow("english") << qint16(1000);
}

// Alt and the File menu's letter opens it; the letter of an item then chooses it.
void TestWindowKeys::altLetterOpensTheMenu()
{
    QFETCH(qint16, language);
    Desk d(language);
    const QString title = d.main->mnuFile->title();
    const QChar letter = title.at(title.indexOf(u'&') + 1);
    QTest::keyClick(d.main.get(), letter.toLower().toLatin1(), Qt::AltModifier);
    QTRY_VERIFY(d.main->mnuFile->isVisible());
    // "Esportazione archivi" by its letter: the export window opens.
    const QString item = d.main->CreaFilePerInternet->text();
    const QChar itemLetter = item.at(item.indexOf(u'&') + 1);
    QTest::keyClick(d.main->mnuFile, itemLetter.toLower().toLatin1());
    QTRY_VERIFY(WindowRegistry::of(d.app.ctx()).find(u"frmFilePerInternet"_s));
    QVERIFY(!d.main->mnuFile->isVisible());
}

void TestWindowKeys::ctrlQQuits()
{
    Desk d;
    QVERIFY(d.open(u"cmdClienti"_s, u"frmClienti"_s));
    d.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.main.get()));
    QTest::keyClick(d.main.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!WindowRegistry::of(d.app.ctx()).find(u"frmClienti"_s));
    QVERIFY(!d.main->isVisible());
}

// At the first start the language window shows where the keyboard is, and
// the arrow keys move the choice; Enter takes it.
void TestWindowKeys::languageWindowByKeyboard()
{
    TestApp app(QLocale(QLocale::Italian, QLocale::Italy), 1000);
    frmLingua w(app.ctx());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.optUSA->isChecked());
    QCOMPARE(QApplication::focusWidget(), w.optUSA);
    QVERIFY(w.testAttribute(Qt::WA_KeyboardFocusChange)); // the focus is drawn
    QTest::keyClick(w.optUSA, Qt::Key_Up);
    QVERIFY(w.optInglese->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QVERIFY(w.optItaliano->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(app.ctx().settings().read(u"LinguaCorrente"_s, u"MAI"_s), u"0"_s);
}

void TestWindowKeys::titleNamesTheLedger()
{
    Desk d;
    QCOMPARE(d.main->windowTitle(), u"Corvan - ledger.mdb"_s);
    // Another ledger chosen: the title follows.
    const QString other = d.app.createDatabase(QStringLiteral("altro.mdb"));
    d.app.files->names.enqueue(other);
    QVERIFY(triggerAction(*d.main, "mnuSeleziona"));
    QCOMPARE(d.main->windowTitle(), u"Corvan - altro.mdb"_s);
    // No ledger: the program's name alone.
    TestApp bare;
    bare.ctx().settings().write(u"LinguaCorrente"_s, u"1000"_s);
    frmCorvan w(bare.ctx());
    w.start();
    QCOMPARE(w.windowTitle(), u"Corvan"_s);
}

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
