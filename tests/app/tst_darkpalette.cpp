// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the windows that colour some of theirs stays readable with a
// dark palette as with a light one, and when the palette changes while the
// window is open: each label and box that shows a text is read against what
// is painted behind it, with the contrast ratio WCAG asks of ordinary text.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "calldesk/frmHotLine.h"
#include "core/ConfigFile.h"
#include "data/Database.h"
#include "data/LedgerSettings.h"
#include "export/frmFilePerInternet.h"
#include "records/frmArchivio.h"
#include "records/frmClienti.h"
#include "reports/StmElencoMovimenti.h"
#include "shell/frmCorvan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A dark scheme as desktop themes give one (qt6ct's "darker"): light text on
// a near-black window, boxes a little lighter than the window.
QPalette darkPalette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const char *colour) {
        p.setColor(role, QColor(QLatin1String(colour)));
    };
    set(QPalette::WindowText, "#ffffff");
    set(QPalette::Button, "#424245");
    set(QPalette::Light, "#979797");
    set(QPalette::Midlight, "#5e5c5b");
    set(QPalette::Dark, "#302f2e");
    set(QPalette::Mid, "#4a4947");
    set(QPalette::Text, "#ffffff");
    set(QPalette::BrightText, "#ffffff");
    set(QPalette::ButtonText, "#ffffff");
    set(QPalette::Base, "#3d3d3d");
    set(QPalette::Window, "#222020");
    set(QPalette::Shadow, "#e7e4e0");
    set(QPalette::Highlight, "#12608a");
    set(QPalette::HighlightedText, "#f9f9f9");
    set(QPalette::Link, "#0986d3");
    set(QPalette::LinkVisited, "#a70b06");
    set(QPalette::AlternateBase, "#5c5b5a");
    set(QPalette::ToolTipBase, "#3f3f36");
    set(QPalette::ToolTipText, "#ffffff");
    set(QPalette::PlaceholderText, "#80ffffff");
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

QPalette lightPalette() { return QApplication::style()->standardPalette(); }

QPalette paletteNamed(const QString &name)
{
    return name == QLatin1String("dark") ? darkPalette() : lightPalette();
}

// WCAG 2 relative luminance and contrast ratio, computed here on their own.
double luminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    const auto lin
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is painted behind a control's text: a box's own base; for a label the
// fill of the nearest widget that paints its background (the window at last).
QColor backgroundOf(QWidget *w, QPalette::ColorGroup group)
{
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        return w->palette().color(group, QPalette::Base);
    for (QWidget *p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(group, p->backgroundRole());
    return w->palette().color(group, QPalette::Window);
}

QColor textColourOf(QWidget *w, QPalette::ColorGroup group)
{
    w->ensurePolished(); // a style sheet's colour reaches the palette here
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        return w->palette().color(group, QPalette::Text);
    return w->palette().color(group, w->foregroundRole());
}

QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    return {};
}

// Every label and box of `window` that shows a text (enabled: greyed-out text
// need not read) and reads below 4.5:1, with its colours; empty when all read.
QStringList unreadable(QWidget *window)
{
    QStringList out;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        const QString text = textOf(w).trimmed();
        if (text.isEmpty() || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            const QColor fg = textColourOf(w, group);
            const QColor bg = backgroundOf(w, group);
            const double ratio = contrast(fg, bg);
            if (ratio < 4.5) {
                out << QStringLiteral("%1 \"%2\": %3 on %4 = %5:1")
                           .arg(w->objectName(), text.left(30), fg.name(), bg.name())
                           .arg(ratio, 0, 'f', 2);
                break;
            }
        }
    }
    return out;
}

#define QVERIFY_READABLE(window, when)                                                             \
    do {                                                                                           \
        const QStringList bad_ = unreadable(window);                                               \
        QVERIFY2(bad_.isEmpty(), qPrintable(QStringLiteral(when ": ") + bad_.join(u"; "_s)));      \
    } while (false)

template<class T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// A customer whose balance is `balance` tokens.
void addCustomerWithBalance(TestApp &app, const QString &code, int balance)
{
    app.addCustomer(code, QStringLiteral("Cliente ") + code);
    app.addMovement(code, QStringLiteral("2026-01-10"), 100, 100 - balance);
}

} // namespace

class TestDarkPalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void mainWindow_data();
    void mainWindow();
    void customersWindow_data();
    void customersWindow();
    void archiveAndLookup_data();
    void archiveAndLookup();
    void callDesk_data();
    void callDesk();
    void exportAndMovementList_data();
    void exportAndMovementList();

private:
    void palettes();
    // Sets the palette a row opens its window with; `later` the one it
    // changes to while the window is open.
    void openWith()
    {
        QFETCH(QString, first);
        QApplication::setPalette(paletteNamed(first));
    }
    void changePalette()
    {
        QFETCH(QString, later);
        QApplication::setPalette(paletteNamed(later));
        settle();
    }
    QPalette m_original;
};

void TestDarkPalette::initTestCase()
{
    m_original = QApplication::palette();
    // The dark palette must be dark and the light one light, or the test
    // proves nothing.
    QVERIFY(luminance(darkPalette().color(QPalette::Window)) < 0.05);
    QVERIFY(luminance(lightPalette().color(QPalette::Window)) > 0.7);
}

void TestDarkPalette::cleanup() { QApplication::setPalette(m_original); }

void TestDarkPalette::palettes()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::newRow("dark, then light") << "dark"
                                      << "light";
    QTest::newRow("light, then dark") << "light"
                                      << "dark";
}

void TestDarkPalette::mainWindow_data() { palettes(); }

void TestDarkPalette::mainWindow()
{
    openWith();
    TestApp app;
    const QString path = app.createDatabase(QStringLiteral("ledger.cdb"));
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, path));
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    QVERIFY(!child<QLabel>(&w, "Label1")->text().isEmpty()); // the blue title
    QVERIFY_READABLE(&w, "opened");
    changePalette();
    QVERIFY_READABLE(&w, "palette changed");
}

void TestDarkPalette::customersWindow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::addColumn<int>("balance");
    QTest::addColumn<int>("note");
    for (const auto &[first, later] : { std::pair { "dark", "light" }, { "light", "dark" } }) {
        const QString pair = QStringLiteral("%1, then %2, ")
                                 .arg(QString::fromUtf8(first), QString::fromUtf8(later));
        QTest::newRow(qPrintable(pair + u"no tokens"_s)) << first << later << 0 << 542;
        QTest::newRow(qPrintable(pair + u"few tokens"_s)) << first << later << 3 << 541;
        QTest::newRow(qPrintable(pair + u"enough"_s)) << first << later << 50 << 0;
    }
}

void TestDarkPalette::customersWindow()
{
    QFETCH(int, balance);
    QFETCH(int, note);
    openWith();
    TestApp app;
    app.createDatabase();
    {
        const auto rows = app.rows();
        addCustomerWithBalance(app, QStringLiteral("RS1"), balance);
    }
    frmClienti w(app.ctx());
    w.show();
    QTRY_COMPARE(child<QLabel>(&w, "lblTotale")->text(), QString::number(balance));
    QCOMPARE(child<QLabel>(&w, "lblBalanceNote")->text(), note ? app.ctx().Testo(note) : QString());
    QVERIFY_READABLE(&w, "first customer");
    // The purple instruction line, then the green size of what a search found.
    QTest::mouseClick(child<QPushButton>(&w, "cmdRicerca"), Qt::LeftButton);
    QVERIFY(!child<QLabel>(&w, "lblIstruzioni")->text().isEmpty());
    QVERIFY_READABLE(&w, "searching");
    QTest::mouseClick(child<QPushButton>(&w, "cmdConferma"), Qt::LeftButton);
    QVERIFY(!child<QLabel>(&w, "lblInformaRecord")->text().isEmpty());
    QVERIFY_READABLE(&w, "found");
    changePalette();
    QVERIFY_READABLE(&w, "palette changed");
}

void TestDarkPalette::archiveAndLookup_data() { palettes(); }

void TestDarkPalette::archiveAndLookup()
{
    openWith();
    TestApp app;
    app.createDatabase();
    {
        const auto rows = app.rows();
        addCustomerWithBalance(app, QStringLiteral("RS1"), 10);
        app.addCustomer(QStringLiteral("RS2"), QStringLiteral("Secondo"));
    }
    frmArchivio w(app.ctx());
    w.show();
    // A purchase: the type in words on its box, tokens added (blue) and used (red).
    QTRY_VERIFY(!child<QLabel>(&w, "lblDecodTipo")->text().isEmpty());
    QVERIFY_READABLE(&w, "first movement");
    QTest::mouseClick(child<QPushButton>(&w, "cmdAdd"), Qt::LeftButton);
    QVERIFY(!child<QLabel>(&w, "lblIstruzioni")->text().isEmpty());
    QVERIFY_READABLE(&w, "adding");
    // The code lookup's count of rows found (dark blue).
    QVERIFY_MODAL(
        QStringLiteral("frmHelp"),
        [&] { QTest::mouseClick(child<QPushButton>(&w, "AiutoCli"), Qt::LeftButton); },
        [&](QWidget *lookup) {
            QTest::mouseClick(child<QPushButton>(lookup, "cmdAvvia"), Qt::LeftButton);
            QVERIFY(!child<QLabel>(lookup, "lblResoconto")->text().isEmpty());
            QVERIFY_READABLE(lookup, "lookup");
            changePalette();
            QVERIFY_READABLE(lookup, "lookup, palette changed");
            child<QPushButton>(lookup, "cmdAnnulla")->click();
        });
    QVERIFY_READABLE(&w, "palette changed");
}

void TestDarkPalette::callDesk_data() { customersWindow_data(); }

void TestDarkPalette::callDesk()
{
    QFETCH(int, balance);
    QFETCH(int, note);
    openWith();
    TestApp app;
    app.createDatabase();
    {
        const auto rows = app.rows();
        addCustomerWithBalance(app, QStringLiteral("RS1"), balance);
        addCustomerWithBalance(app, QStringLiteral("RICH"), 80);
    }
    frmHotLine w(app.ctx());
    w.show();
    child<QPushButton>(&w, "cmdInizio")->click();
    QVERIFY(!child<QLabel>(&w, "lblTempo")->text().isEmpty()); // the red clock
    auto *customer = child<QLineEdit>(&w, "txtCliente");
    customer->setText(QStringLiteral("RS1"));
    auto *total = child<QLabel>(&w, "lblTotale");
    QCOMPARE(total->text(), QString::number(balance));
    QCOMPARE(child<QLabel>(&w, "lblBalanceNote")->text(), note ? app.ctx().Testo(note) : QString());
    QVERIFY_READABLE(&w, "customer typed");
    changePalette();
    QVERIFY_READABLE(&w, "palette changed");
    // A customer with tokens to spare: the balance in the palette's own colour.
    customer->setText(QStringLiteral("RICH"));
    QCOMPARE(total->text(), QStringLiteral("80"));
    QCOMPARE(total->palette().color(QPalette::WindowText), w.palette().color(QPalette::WindowText));
}

void TestDarkPalette::exportAndMovementList_data() { palettes(); }

void TestDarkPalette::exportAndMovementList()
{
    openWith();
    TestApp app;
    app.createDatabase();
    {
        const auto rows = app.rows();
        addCustomerWithBalance(app, QStringLiteral("RS1"), 10);
    }
    frmFilePerInternet exportWindow(app.ctx());
    exportWindow.show();
    QVERIFY(!child<QLabel>(&exportWindow, "lblTitolo")->text().isEmpty()); // red title
    QVERIFY_READABLE(&exportWindow, "export");

    StmElencoMovimenti list(app.ctx());
    list.show();
    list.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QTest::mouseClick(child<QRadioButton>(&list, "opt2"), Qt::LeftButton);
    auto *code = child<QLineEdit>(&list, "txtCliente");
    code->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(code, QStringLiteral("RS1"));
    QTest::keyClick(code, Qt::Key_Tab); // leaving the box names the customer
    QVERIFY(!child<QLabel>(&list, "lblDecodCliente")->text().isEmpty()); // dark red
    QVERIFY_READABLE(&list, "movement list");

    changePalette();
    QVERIFY_READABLE(&exportWindow, "export, palette changed");
    QVERIFY_READABLE(&list, "movement list, palette changed");
}

QTEST_MAIN(TestDarkPalette)
#include "tst_darkpalette.moc"
