// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says of itself and what it is told: its command line
// (`--version`, `--help`, a wrong one, the ledger to start on), the first three
// answered without a display; the same version in the About box, the icon on
// every window and the data folder found from the program's own folder.
#include "TestFixture.h"
#include "core/ConfigFile.h"
#include "core/ProgramInfo.h"
#include "data/Schema.h"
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
#include <QTemporaryDir>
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

// The folder the program is taken to start in (only read as text: nothing
// there is opened).
static QString startFolder() { return QDir(QDir::tempPath()).filePath("operator/ledgers"); }

class TestProgramInfo : public QObject {
    Q_OBJECT
private slots:
    void readsItsCommandLine_data();
    void readsItsCommandLine();
    void helpListsEveryOption();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
    void programStartsOnTheLedgerGiven();
    void versionIsTheAboutBoxVersion();
    void everyWindowHasTheProgramIcon();
    void reportsFoundFromTheProgramsFolder();
};

void TestProgramInfo::readsItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the program starts
    QTest::addColumn<QString>("text"); // what it prints (stderr when exitCode is 2)
    QTest::addColumn<QString>("ledger"); // the ledger it starts on
    const QString usage = usageText();
    const QString version = QString("Corvan ") + kVersionText + "\n";
    const QString here = startFolder();
    auto wrong = [&](const QString &problem) { return "corvan: " + problem + "\n\n" + usage; };
    QTest::newRow("none") << QStringList {} << -1 << QString() << QString();
    QTest::newRow("Qt's own") << QStringList { "-platform", "offscreen", "-reverse" } << -1
                              << QString() << QString();
    QTest::newRow("Qt's, with two hyphens or =")
        << QStringList { "--style", "fusion", "-stylesheet=a.qss", "--nograb" } << -1 << QString()
        << QString();
    const QString absolute = QDir(QDir::tempPath()).filePath("hotline.mdb");
    QTest::newRow("a ledger") << QStringList { absolute } << -1 << QString() << absolute;
    QTest::newRow("a relative ledger, from the folder started in")
        << QStringList { "-display", ":0", "../2024/hotline.mdb" } << -1 << QString()
        << QDir::cleanPath(here + "/../2024/hotline.mdb");
    QTest::newRow("a value of Qt's is no ledger")
        << QStringList { "-style", "fusion.mdb", "a.mdb" } << -1 << QString() << here + "/a.mdb";
    QTest::newRow("a server ledger")
        << QStringList { "postgresql://desk@db.example:5433/hotline" } << -1 << QString()
        << "postgresql://desk@db.example:5433/hotline";
    QTest::newRow("a file named like an option, after --")
        << QStringList { "--", "-old.mdb" } << -1 << QString() << here + "/-old.mdb";
    QTest::newRow("--version") << QStringList { "--version" } << 0 << version << QString();
    QTest::newRow("after Qt's") << QStringList { "-style", "fusion", "--version" } << 0 << version
                                << QString();
    QTest::newRow("--help") << QStringList { "--help" } << 0 << usage << QString();
    QTest::newRow("-h") << QStringList { "-h" } << 0 << usage << QString();
    QTest::newRow("the first wins")
        << QStringList { "--help", "--version" } << 0 << usage << QString();
    QTest::newRow("help wins over a wrong option")
        << QStringList { "--verbose", "-h" } << 0 << usage << QString();
    QTest::newRow("unknown option") << QStringList { "--verbose", "a.mdb" } << 2
                                    << wrong("unknown option --verbose") << QString();
    QTest::newRow("unknown short option")
        << QStringList { "a.mdb", "-x" } << 2 << wrong("unknown option -x") << QString();
    QTest::newRow("two ledgers") << QStringList { "a.mdb", "b.mdb" } << 2
                                 << wrong("one ledger at a time (given: a.mdb, b.mdb)")
                                 << QString();
    QTest::newRow("--help after -- is a file")
        << QStringList { "a.mdb", "--", "--help" } << 2
        << wrong("one ledger at a time (given: a.mdb, --help)") << QString();
    QTest::newRow("Qt's option without its value")
        << QStringList { "a.mdb", "-platform" } << 2 << wrong("option -platform needs a value")
        << QString();
    QTest::newRow("an empty name")
        << QStringList { "" } << 2 << wrong("an empty ledger name") << QString();
}

void TestProgramInfo::readsItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QFETCH(QString, ledger);
    const CommandLine line = readCommandLine(QStringList { "corvan" } + arguments, startFolder());
    QCOMPARE(line.answer.has_value(), exitCode >= 0);
    QCOMPARE(line.ledger, ledger);
    if (line.answer) {
        QCOMPARE(line.answer->text, text);
        QCOMPARE(line.answer->exitCode, exitCode);
        QCOMPARE(line.answer->toStandardError, exitCode == 2);
    }
}

// --help names every option the program takes, and each option it names
// (with a value where it shows one) is taken.
void TestProgramInfo::helpListsEveryOption()
{
    const QString usage = usageText();
    QVERIFY(usage.startsWith("Usage: corvan [OPTION]... [LEDGER]\n"));
    for (const char *own : { "  -h, --help ", "      --version ", "      -- " })
        QVERIFY2(usage.contains(QLatin1String(own)), own);
    const QRegularExpression option(
        "(?:^|[ ,])(-[a-z]+)(=[A-Z]+| [A-Z]+)?(?=[,.]|$)", QRegularExpression::MultilineOption);
    const QString qtPart = usage.section("Qt's options are accepted too:", 1);
    QStringList listed;
    for (const QRegularExpressionMatch &m : option.globalMatch(qtPart)) {
        listed << m.captured(1);
        QStringList arguments { "corvan" };
        if (m.captured(2).startsWith('='))
            arguments << m.captured(1) + "=x";
        else
            arguments << m.captured(1) << QString(m.captured(2).isEmpty() ? "" : "x");
        arguments.removeAll(QString());
        arguments << "a.mdb";
        const CommandLine line = readCommandLine(arguments, "/tmp");
        QVERIFY2(!line.answer, qPrintable(arguments.join(' ')));
        QCOMPARE(line.ledger, QString("/tmp/a.mdb"));
    }
    QCOMPARE(listed.size(), 22);
    for (const char *qt : { "-platform", "-display", "-style", "-geometry", "-reverse" })
        QVERIFY2(listed.contains(QLatin1String(qt)), qt);
}

void TestProgramInfo::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = usageText();
    QTest::newRow("--version") << QStringList { "--version" } << 0 << QString(versionLine() + "\n")
                               << QString();
    QTest::newRow("--help") << QStringList { "--help" } << 0 << usage << QString();
    QTest::newRow("-h") << QStringList { "-h" } << 0 << usage << QString();
    QTest::newRow("an unknown option") << QStringList { "--open", "ledger.mdb" } << 2 << QString()
                                       << QString("corvan: unknown option --open\n\n" + usage);
    QTest::newRow("two files") << QStringList { "a.mdb", "b.mdb" } << 2 << QString()
                               << QString("corvan: one ledger at a time (given: a.mdb, b.mdb)\n\n"
                                      + usage);
}

// Answered before Qt looks for a display: without one, a window could not
// even be tried, so the program ends at once with its answer and no other word.
void TestProgramInfo::programAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run run = runWithoutDisplay(arguments);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
}

// The real program, started from a file manager's command on a ledger named
// relative to its folder, makes that ledger current: database.ini, in the
// folder it was started in, names it from then on.
void TestProgramInfo::programStartsOnTheLedgerGiven()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir home(dir.path());
    QVERIFY(home.mkpath("ledgers") && home.mkpath("config/Corvan"));
    const QString usual = home.filePath("ledgers/usual.mdb");
    const QString given = home.filePath("ledgers/hot line.mdb");
    QVERIFY(Schema::createDatabaseFile(usual));
    QVERIFY(Schema::createDatabaseFile(given));
    QVERIFY(ConfigFile::writeOneLine(home.filePath("ledgers"), "database.ini", usual));
    writeFile(home.filePath("config/Corvan/Corvan.conf"), "[Parametri]\nLinguaCorrente=0\n");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.filePath("ledgers"));
    p.start(QStringLiteral(CORVAN_PROGRAM), { "hot line.mdb" });
    QVERIFY(p.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(
        readFile(home.filePath("ledgers/database.ini")), (given + "\r\n").toLocal8Bit(), 10000);
    QCOMPARE(p.state(), QProcess::Running); // started, and waits for the operator
    p.kill();
    p.waitForFinished();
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
