// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a Jet ledger as the person meets it: a ledger with dates
// back to the year 100 is converted, not called damaged; the rows the ledger
// cannot hold are listed in the refused-rows window with their values, and
// the rest arrives with its dates exactly.
#include "ModalDriver.h"
#include "TestFixture.h"
#include "data/Database.h"
#include "import/JetImport.h"
#include "import/RefusedRowsWindow.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString copyOfFixture(TestApp &app, const QString &name)
{
    const QString path = app.path(name);
    QFile::copy(QDir(QStringLiteral(CORVAN_TEST_JET_DIR)).filePath(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

} // namespace

class TestJetImport : public QObject {
    Q_OBJECT

private slots:
    void datesBeforeDayZeroConvert();
};

void TestJetImport::datesBeforeDayZeroConvert()
{
    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"1000"_s);
    QWidget parent;
    const QString jet = copyOfFixture(app, QStringLiteral("ledger-dates-jet4.mdb"));
    const QString target = app.path(QStringLiteral("converted.mdb"));
    app.files->names.enqueue(target);

    QString converted;
    QVERIFY_MODAL(
        u"RefusedRowsWindow"_s,
        [&] { converted = JetImport::convert(app.ctx(), &parent, jet, false); },
        [&](QWidget *shown) {
            auto *window = qobject_cast<RefusedRowsWindow *>(shown);
            QVERIFY(window);
            QCOMPARE(window->lblRows->text(), app.ctx().Testo(515).arg(3));
            // The list's model keeps the rules every view relies on.
            QAbstractItemModelTester tester(
                window->lstRows->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            QStringList lines;
            for (int i = 0; i < window->lstRows->model()->rowCount(); ++i)
                lines << window->lstRows->model()->index(i, 0).data().toString();
            QCOMPARE(lines,
                QStringList({ u"History, Indice 12, C0025: "_s
                        + app.ctx().Testo(523).arg(u"Data"_s, u"1850-06-15 12:30:00"_s),
                    u"History, Indice 18, C0038: "_s
                        + app.ctx().Testo(523).arg(u"Dalle"_s, u"1899-12-29 06:00:00"_s),
                    u"History, Indice 19, C0031: "_s
                        + app.ctx().Testo(523).arg(u"Data"_s, u"10000000"_s) }));
            window->cmdConvert->click();
        });
    QCOMPARE(converted, target);
    QCOMPARE(app.messages->last().text, app.ctx().Testo(506).arg(target, u"40"_s, u"597"_s));

    auto db = Database::open(target);
    QVERIFY(db);
    Statement q = db->select(QStringLiteral(
        "SELECT Indice, Data FROM History WHERE Indice BETWEEN 11 AND 19 ORDER BY Indice"));
    QStringList dates;
    while (q.next())
        dates << QStringLiteral("%1 %2").arg(q.int64(0)).arg(q.string(1));
    QCOMPARE(dates,
        QStringList({ u"11 1899-12-29"_s, u"13 1753-01-01"_s, u"14 0100-01-01"_s,
            u"15 2025-04-26"_s, u"16 9999-12-31"_s, u"17 1899-12-30"_s }));
}

QTEST_MAIN(TestJetImport)
#include "tst_jetimport.moc"
