// What the program says of itself: `--version` and `--help` answered without
// a display, the same version in the About box, the icon on every window and
// the data folder found from the program's own folder.
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "core/ProgramInfo.h"
#include "shell/CommandLine.h"
#include "shell/ProgramIcon.h"
#include "shell/frmCorvan.h"
#include "shell/frmInformazioniSu.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the built program with `arguments` where no display can be reached:
// only an answer given before Qt looks for one gets through.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runWithoutDisplay(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVAN_PROGRAM), arguments);
    Run run;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("still running after 10 s");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err += QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

class TestProgramInfo : public QObject {
    Q_OBJECT
private slots:
    void answersOnlyItsOwnOptions_data();
    void answersOnlyItsOwnOptions();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
    void versionIsTheAboutBoxVersion();
    void everyWindowHasTheProgramIcon();
    void reportsFoundFromTheProgramsFolder();
};

void TestProgramInfo::answersOnlyItsOwnOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    const QString usage = "Usage: corvan [--version | --help]\n";
    const QString version = QString("Corvan ") + kVersionText + "\n";
    QTest::newRow("none") << QStringList {} << false << QString();
    QTest::newRow("Qt's own") << QStringList { "-platform", "offscreen" } << false << QString();
    QTest::newRow("unknown, as before") << QStringList { "--verbose" } << false << QString();
    QTest::newRow("a value, not an option") << QStringList { "version" } << false << QString();
    QTest::newRow("--version") << QStringList { "--version" } << true << version;
    QTest::newRow("after Qt's") << QStringList { "-style", "fusion", "--version" } << true
                                << version;
    QTest::newRow("--help") << QStringList { "--help" } << true << usage;
    QTest::newRow("-h") << QStringList { "-h" } << true << usage;
    QTest::newRow("the first wins") << QStringList { "--help", "--version" } << true << usage;
}

void TestProgramInfo::answersOnlyItsOwnOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, answered);
    QFETCH(QString, text);
    const auto answer = answerCommandLine(QStringList { "corvan" } + arguments);
    QCOMPARE(answer.has_value(), answered);
    if (answer) {
        QCOMPARE(answer->text, text);
        QCOMPARE(answer->exitCode, 0);
    }
}

void TestProgramInfo::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("--version") << "--version"
                               << "^Corvan [0-9]+\\.[0-9][0-9]\\n$";
    QTest::newRow("--help") << "--help"
                            << "^Usage: corvan \\[--version \\| --help\\]\\n$";
}

void TestProgramInfo::programAnswersWithoutADisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, pattern);
    const Run run = runWithoutDisplay({ option });
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QRegularExpression(pattern).match(run.out).hasMatch(), qPrintable(run.out));
}

// The version the program prints is the one its About box shows, as the main
// window sets it at start-up.
void TestProgramInfo::versionIsTheAboutBoxVersion()
{
    const Run run = runWithoutDisplay({ "--version" });
    QCOMPARE(run.exitCode, 0);
    const QString printed = run.out.trimmed().section(' ', 1);
    QVERIFY2(!printed.isEmpty(), qPrintable(run.out));

    TestApp app(QLocale(QLocale::English, QLocale::UnitedStates), 1000);
    app.ctx().settings().write("LinguaCorrente", "1000");
    app.ctx().setNumeroVersione(0);
    app.createDatabase();
    ConfigFile::writeOneLine(app.dir(), "database.ini", app.ctx().NomeDatabase());
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    QVERIFY(triggerAction(w, "mnuInfo"));
    auto *about = qobject_cast<frmInformazioniSu *>(
        WindowRegistry::of(app.ctx()).find("frmInformazioniSu"));
    QVERIFY(about);
    const QString text = about->lblInformazioni->text();
    QVERIFY2(text.contains("Corvan. Version " + printed + "  "), qPrintable(text));
    QVERIFY(triggerAction(w, "mnuFine"));
}

void TestProgramInfo::everyWindowHasTheProgramIcon()
{
    applyProgramIcon();
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QCOMPARE(icon.pixmap(256).toImage().pixelColor(128, 128).alpha(), 255);
    QCOMPARE(icon.pixmap(256).toImage().pixelColor(0, 0).alpha(), 0); // round: corners clear
    QCOMPARE(QGuiApplication::desktopFileName(), QString("io.github.corvan.Corvan"));

    TestApp app;
    app.ctx().settings().write("LinguaCorrente", "0");
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    QVERIFY(triggerAction(w, "mnuInfo"));
    QWidget *about = WindowRegistry::of(app.ctx()).find("frmInformazioniSu");
    QVERIFY(about);
    for (QWidget *window : { static_cast<QWidget *>(&w), about })
        QCOMPARE(window->windowIcon().cacheKey(), icon.cacheKey());
    QVERIFY(triggerAction(w, "mnuFine"));
}

// Installed, the definitions are in share/corvan/reports beside bin, wherever
// the tree was put; the test's own folder plays the installed bin.
void TestProgramInfo::reportsFoundFromTheProgramsFolder()
{
    TestApp app;
    app.ctx().setProgramReportsDir(QString());
    const QDir program(QCoreApplication::applicationDirPath());
    QVERIFY(!program.exists("reports"));
    QCOMPARE(app.ctx().programReportsDir(),
        QDir::cleanPath(program.filePath(QString(kDataDirFromProgram) + "/reports")));
    QCOMPARE(QString(kDataDirFromProgram), QString("../share/corvan"));
}

QTEST_MAIN(TestProgramInfo)
#include "tst_programinfo.moc"
