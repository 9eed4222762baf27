// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-installcheck: run from the bin folder of an installed tree (beside
// the installed corvan; scripts/install-smoke.sh puts it there), it checks
// that the program's own code finds what was installed, wherever the tree is:
// the report definitions (a list printed to PDF), the manual, the version.
#include "core/ProgramInfo.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportTestSupport.h"
#include "reports/StmElencoClienti.h"
#include "shell/CommandLine.h"
#include "shell/HelpWindow.h"

#include <QDirIterator>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

using namespace ReportTest;

namespace {

QString installedReports()
{
    // Builds the reports folder the test expects from the test binary's own folder, which sits in
    // the installed bin folder. It appends kDataDirFromProgram and then "/reports", and cleanPath
    // folds any "." or ".." segments so the result can be compared with the program's own lookup.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/")
        + QLatin1String(kDataDirFromProgram) + QStringLiteral("/reports"));
}

} // namespace

class InstallCheck : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and closes any report previews still open, so the next test
    // starts without them.
    void cleanup() { closePreviews(); }
    void findsTheInstalledReports();
    void printsTheCustomerListToPdf();
    void opensTheManual_data();
    void opensTheManual();
    void installedProgramSaysItsVersion();
};

// The program's own lookup (no folder set) lands in the installed tree, and
// every definition there loads.
void InstallCheck::findsTheInstalledReports()
{
    TestApp app;
    // An empty folder makes the context fall back to its own lookup. Canonical paths are compared
    // so that symlinks or ".." segments cannot make the same folder look different.
    app.ctx().setProgramReportsDir(QString());
    QCOMPARE(QDir(app.ctx().programReportsDir()).canonicalPath(),
        QDir(installedReports()).canonicalPath());
    QStringList loaded;
    // Every .rpt file found must load. A failure names the file and the reason that load gave.
    QDirIterator it(installedReports(), { QStringLiteral("*.rpt") }, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        ReportDefinition def;
        QString why;
        QVERIFY2(ReportDefinition::load(path, &def, &why), qPrintable(path + u": "_s + why));
        loaded << QFileInfo(path).fileName();
    }
    // The five definitions checked by name must be among those loaded, so an install that drops
    // one fails even when every file present loads.
    for (const char *name : { "Cli1.rpt", "Cli1_en.rpt", "mov.rpt", "mov_en.rpt", "StaAcq.rpt" })
        QVERIFY2(loaded.contains(QLatin1String(name)), name);

    // A definition in the working folder still comes first.
    writeDefinition(app.dir(), QStringLiteral("Cli1.rpt"),
        "[Report]\nTitle = PROPRIO\nTable = Customers\n[Column]\nField = Codice\n");
    // With a Cli1.rpt written in the working folder, reportPath returns that copy. Cli2.rpt is not
    // written there, so it must resolve into the installed folder.
    QCOMPARE(reportPath(app.ctx(), QStringLiteral("Cli1.rpt")),
        QDir(app.dir()).absoluteFilePath(QStringLiteral("Cli1.rpt")));
    QCOMPARE(QFileInfo(reportPath(app.ctx(), QStringLiteral("Cli2.rpt"))).canonicalPath(),
        QDir(installedReports()).canonicalPath());
}

void InstallCheck::printsTheCustomerListToPdf()
{
    TestApp app;
    app.ctx().setProgramReportsDir(QString());
    app.createDatabase();
    {
        // Holding `rows` groups the inserts in one transaction. The block closes before printing,
        // so the report reads rows that are already written.
        const auto rows = app.rows();
        app.addCustomer(QStringLiteral("A01"), QStringLiteral("Alfa"), true);
        app.addCustomer(QStringLiteral("B02"), QStringLiteral("Beta"), false);
        // For A01, 10 in and 4 out give the balance of 6 expected in its printed row. B02 has no
        // movements, so its balance is 0.
        app.addMovement(QStringLiteral("A01"), QStringLiteral("2020-01-01"), 10, 0);
        app.addMovement(QStringLiteral("A01"), QStringLiteral("2020-01-02"), 0, 4);
    }
    const QString pdf = app.path(QStringLiteral("clienti.pdf"));
    ReportPrinter(app.ctx()).setOutputFileName(pdf);
    QList<ReportPage> printed;
    // Each page the report produces is collected, so the printed rows can be checked apart from
    // the PDF.
    setReportPageObserver(app.ctx(), [&](const ReportPage &p) { printed << p; });
    StmElencoClienti w(app.ctx());
    w.show();
    // Chooses opt1 and presses cmdStampa as a user would.
    w.findChild<QRadioButton *>(QStringLiteral("opt1"))->click();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdStampa")), Qt::LeftButton);
    QVERIFY2(app.messages->shown.isEmpty(), qPrintable(app.messages->last().text));
    // Each printed row is code|name|active flag as Sì or No|balance.
    QCOMPARE(rows(printed), (QStringList { u"A01|Alfa|Sì|6"_s, u"B02|Beta|No|0"_s }));
    QCOMPARE(pdfPageCount(pdf), 1);
}

void InstallCheck::opensTheManual_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Italian") << QStringLiteral("corvan.hlp");
    QTest::newRow("English") << QStringLiteral("corvan_en.hlp");
}

void InstallCheck::opensTheManual()
{
    QFETCH(QString, file);
    // Opens the manual at context 8. The window must be visible, keep context 8, hold more than
    // 1000 characters of text, and carry a title other than the bare file name.
    HelpWindow *viewer = HelpWindow::showFile(nullptr, file, 8);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->currentContext(), 8);
    QVERIFY(viewer->browser()->toPlainText().size() > 1000);
    QVERIFY2(viewer->windowTitle() != file, qPrintable(viewer->windowTitle()));
    viewer->close();
}

void InstallCheck::installedProgramSaysItsVersion()
{
    QProcess p;
    // Starts the installed program that sits beside this binary. It must finish within 10 s, exit
    // with 0 and print exactly versionLine() followed by a newline.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvan"),
        { QStringLiteral("--version") });
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()), versionLine() + QLatin1Char('\n'));
}

QTEST_MAIN(InstallCheck)
#include "installcheck.moc"
