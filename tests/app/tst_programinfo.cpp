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

using namespace Qt::StringLiterals;

namespace {

// Runs the built program with `arguments` where no display can be reached:
// only an answer given before Qt looks for one gets through.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the built program with DISPLAY and WAYLAND_DISPLAY removed and the xcb platform forced,
// so reaching Qt's display set-up fails instead of falling back to another platform. Waits up to
// 10 s; on a timeout it kills the process and returns exitCode -1 with a note in err.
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
    // A crash or kill counts as -1, so it can never match the expected 0 or 2.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err += QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

// The folder the program is taken to start in (only read as text: nothing
// there is opened).
static QString startFolder() { return QDir(QDir::tempPath()).filePath(u"operator/ledgers"_s); }

// Half of the cases call readCommandLine and usageText in-process; the other half start the real
// program through CORVAN_PROGRAM and read its output and exit code.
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
    // Expected texts are built from usageText() itself, so these rows check which answer is
    // chosen, not the wording of the help.
    const QString usage = usageText();
    const QString version = u"Corvan "_s + QString::fromUtf8(kVersionText) + u"\n"_s;
    const QString here = startFolder();
    // Every refusal has the same shape: "corvan: ", the problem, a blank line, then the full
    // usage.
    auto wrong = [&](const QString &problem) -> QString {
        return u"corvan: "_s + problem + u"\n\n"_s + usage;
    };
    // With no arguments there is no answer (the program goes on to start) and no ledger.
    QTest::newRow("none") << QStringList {} << -1 << QString() << QString();
    // Qt's own options, with or without a value, are skipped and are not taken as a ledger.
    QTest::newRow("Qt's own") << QStringList { u"-platform"_s, u"offscreen"_s, u"-reverse"_s } << -1
                              << QString() << QString();
    QTest::newRow("Qt's, with two hyphens or =")
        << QStringList { u"--style"_s, u"fusion"_s, u"-stylesheet=a.qss"_s, u"--nograb"_s } << -1
        << QString() << QString();
    const QString absolute = QDir(QDir::tempPath()).filePath(u"hotline.mdb"_s);
    QTest::newRow("a ledger") << QStringList { absolute } << -1 << QString() << absolute;
    // A relative name is joined to the folder passed as start folder, not the test's working
    // folder, and cleaned. For example, here + "/../2024/hotline.mdb" drops the last folder of
    // startFolder(). "-display :0" is consumed as a Qt option with its value first.
    QTest::newRow("a relative ledger, from the folder started in")
        << QStringList { u"-display"_s, u":0"_s, u"../2024/hotline.mdb"_s } << -1 << QString()
        << QDir::cleanPath(here + u"/../2024/hotline.mdb"_s);
    // "fusion.mdb" is eaten as -style's value even though it ends in .mdb, so only a.mdb is the
    // ledger.
    QTest::newRow("a value of Qt's is no ledger") << QStringList { u"-style"_s, u"fusion.mdb"_s,
        u"a.mdb"_s } << -1 << QString() << here + u"/a.mdb"_s;
    QTest::newRow("a server ledger")
        << QStringList { u"postgresql://desk@db.example:5433/hotline"_s } << -1 << QString()
        << "postgresql://desk@db.example:5433/hotline";
    // After "--", a leading hyphen no longer marks an option.
    QTest::newRow("a file named like an option, after --")
        << QStringList { u"--"_s, u"-old.mdb"_s } << -1 << QString() << here + u"/-old.mdb"_s;
    QTest::newRow("--version") << QStringList { u"--version"_s } << 0 << version << QString();
    // Qt options before --version are skipped, and the version is still answered.
    QTest::newRow("after Qt's") << QStringList { u"-style"_s, u"fusion"_s, u"--version"_s } << 0
                                << version << QString();
    QTest::newRow("--help") << QStringList { u"--help"_s } << 0 << usage << QString();
    QTest::newRow("-h") << QStringList { u"-h"_s } << 0 << usage << QString();
    // With both --help and --version, the one given first decides.
    QTest::newRow("the first wins")
        << QStringList { u"--help"_s, u"--version"_s } << 0 << usage << QString();
    // An unknown option does not stop a later -h from being answered with exit code 0.
    QTest::newRow("help wins over a wrong option")
        << QStringList { u"--verbose"_s, u"-h"_s } << 0 << usage << QString();
    // Refusals use exit code 2, and line.ledger stays empty.
    QTest::newRow("unknown option") << QStringList { u"--verbose"_s, u"a.mdb"_s } << 2
                                    << wrong(u"unknown option --verbose"_s) << QString();
    QTest::newRow("unknown short option")
        << QStringList { u"a.mdb"_s, u"-x"_s } << 2 << wrong(u"unknown option -x"_s) << QString();
    QTest::newRow("two ledgers") << QStringList { u"a.mdb"_s, u"b.mdb"_s } << 2
                                 << wrong(u"one ledger at a time (given: a.mdb, b.mdb)"_s)
                                 << QString();
    // "--help" after "--" is a second ledger name, so this is a refusal rather than help.
    QTest::newRow("--help after -- is a file")
        << QStringList { u"a.mdb"_s, u"--"_s, u"--help"_s } << 2
        << wrong(u"one ledger at a time (given: a.mdb, --help)"_s) << QString();
    // A Qt option that needs a value, placed last, is refused rather than ignored.
    QTest::newRow("Qt's option without its value")
        << QStringList { u"a.mdb"_s, u"-platform"_s } << 2
        << wrong(u"option -platform needs a value"_s) << QString();
    QTest::newRow("an empty name")
        << QStringList { u""_s } << 2 << wrong(u"an empty ledger name"_s) << QString();
}

// The program name is put in front as argv[0], as the real program receives it. An answer is
// expected exactly when exitCode is not -1.
void TestProgramInfo::readsItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QFETCH(QString, ledger);
    const CommandLine line
        = readCommandLine(QStringList { u"corvan"_s } + arguments, startFolder());
    QCOMPARE(line.answer.has_value(), exitCode >= 0);
    QCOMPARE(line.ledger, ledger);
    if (line.answer) {
        QCOMPARE(line.answer->text, text);
        QCOMPARE(line.answer->exitCode, exitCode);
        // Only refusals (code 2) go to standard error; help and version go to standard output.
        QCOMPARE(line.answer->toStandardError, exitCode == 2);
    }
}

// --help names every option the program takes, and each option it names
// (with a value where it shows one) is taken.
void TestProgramInfo::helpListsEveryOption()
{
    const QString usage = usageText();
    QVERIFY(usage.startsWith(u"Usage: corvan [OPTION]... [LEDGER]\n"_s));
    for (const char *own : { "  -h, --help ", "      --version ", "      -- " })
        QVERIFY2(usage.contains(QLatin1String(own)), own);
    // Captures a one-hyphen lowercase option after a line start, space or comma, with an optional
    // "=VALUE" or " VALUE" in capitals, ending before a comma, period or line end. For example,
    // "-platform NAME," gives "-platform" and " NAME". Two-hyphen forms do not match.
    const QRegularExpression option(
        u"(?:^|[ ,])(-[a-z]+)(=[A-Z]+| [A-Z]+)?(?=[,.]|$)"_s, QRegularExpression::MultilineOption);
    // Only the text after the Qt heading is searched, so the program's own options are not
    // counted.
    const QString qtPart = usage.section(u"Qt's options are accepted too:"_s, 1);
    QStringList listed;
    for (const QRegularExpressionMatch &m : option.globalMatch(qtPart)) {
        listed << m.captured(1);
        QStringList arguments { u"corvan"_s };
        // An "=VALUE" option is passed as one argument, "-opt=x"; a " VALUE" option is passed as
        // two. An option without a value adds an empty string, which the next line removes.
        if (m.captured(2).startsWith(u'='))
            arguments << m.captured(1) + u"=x"_s;
        else
            arguments << m.captured(1) << QString(m.captured(2).isEmpty() ? u""_s : u"x"_s);
        arguments.removeAll(QString());
        arguments << u"a.mdb"_s;
        // With /tmp as the start folder, a ledger of /tmp/a.mdb proves the option and its value
        // were consumed and not taken as the ledger.
        const CommandLine line = readCommandLine(arguments, u"/tmp"_s);
        QVERIFY2(!line.answer, qPrintable(arguments.join(u' ')));
        QCOMPARE(line.ledger, u"/tmp/a.mdb"_s);
    }
    // Help text that gains or loses a Qt option changes this count and fails here.
    QCOMPARE(listed.size(), 22);
    for (const char *qt : { "-platform", "-display", "-style", "-geometry", "-reverse" })
        QVERIFY2(listed.contains(QLatin1String(qt)), qt);
}

// Rows for running the real program: each expects one stream filled and the other empty.
void TestProgramInfo::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = usageText();
    QTest::newRow("--version") << QStringList { u"--version"_s } << 0
                               << QString(versionLine() + u"\n"_s) << QString();
    QTest::newRow("--help") << QStringList { u"--help"_s } << 0 << usage << QString();
    QTest::newRow("-h") << QStringList { u"-h"_s } << 0 << usage << QString();
    // A refusal writes nothing to standard output; all of it goes to standard error.
    QTest::newRow("an unknown option")
        << QStringList { u"--open"_s, u"ledger.mdb"_s } << 2 << QString()
        << QString(u"corvan: unknown option --open\n\n"_s + usage);
    QTest::newRow("two files") << QStringList { u"a.mdb"_s, u"b.mdb"_s } << 2 << QString()
                               << QString(
                                      u"corvan: one ledger at a time (given: a.mdb, b.mdb)\n\n"_s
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
    // Standard error is compared first, so a timeout note or Qt's complaint about the display
    // shows up as the failure.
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
    // HOME and XDG_CONFIG_HOME are later pointed into this temporary folder, so the program reads
    // only these settings and not the user's own.
    QVERIFY(home.mkpath(u"ledgers"_s) && home.mkpath(u"config/Corvan"_s));
    const QString usual = home.filePath(u"ledgers/usual.mdb"_s);
    // The space in the name checks that the argument reaches the program as one name.
    const QString given = home.filePath(u"ledgers/hot line.mdb"_s);
    QVERIFY(Schema::createDatabaseFile(usual));
    QVERIFY(Schema::createDatabaseFile(given));
    // database.ini first names usual.mdb, so seeing it change to the given ledger proves the
    // command line won.
    QVERIFY(ConfigFile::writeOneLine(home.filePath(u"ledgers"_s), u"database.ini"_s, usual));
    writeFile(home.filePath(u"config/Corvan/Corvan.conf"_s), "[Parametri]\nLinguaCorrente=0\n");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"HOME"_s, dir.path());
    p.setProcessEnvironment(env);
    // The working folder is the ledgers folder, so the relative "hot line.mdb" resolves there.
    p.setWorkingDirectory(home.filePath(u"ledgers"_s));
    p.start(QStringLiteral(CORVAN_PROGRAM), { u"hot line.mdb"_s });
    QVERIFY(p.waitForStarted());
    // Polls for up to 10 s. The expected content is the full path with a CR LF ending, in the
    // local 8-bit encoding.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.filePath(u"ledgers/database.ini"_s)),
        (given + u"\r\n"_s).toLocal8Bit(), 10000);
    // Still running means the ledger was accepted and the program did not quit on an error.
    QCOMPARE(p.state(), QProcess::Running); // started, and waits for the operator
    // The program never ends on its own here, so it is killed to free the temporary folder.
    p.kill();
    p.waitForFinished();
}

// The version the program prints is the one its About box shows, as the main
// window sets it at start-up.
void TestProgramInfo::versionIsTheAboutBoxVersion()
{
    const Run run = runWithoutDisplay({ u"--version"_s });
    QCOMPARE(run.exitCode, 0);
    // Takes the text after the first space of the printed line, the same shape as the version line
    // at row 87.
    const QString printed = run.out.trimmed().section(u' ', 1);
    QVERIFY2(!printed.isEmpty(), qPrintable(run.out));

    TestApp app(QLocale(QLocale::English, QLocale::UnitedStates), 1000);
    app.ctx().settings().write(u"LinguaCorrente"_s, u"1000"_s);
    app.ctx().setNumeroVersione(0);
    app.createDatabase();
    // database.ini names the test ledger, so start() opens it and the menu can open the About box.
    ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, app.ctx().NomeDatabase());
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    QVERIFY(triggerAction(w, "mnuInfo"));
    auto *about = qobject_cast<frmInformazioniSu *>(
        WindowRegistry::of(app.ctx()).find(u"frmInformazioniSu"_s));
    QVERIFY(about);
    const QString text = about->lblInformazioni->text();
    // The About text must hold the printed version followed by two spaces.
    QVERIFY2(text.contains(u"Corvan. Version "_s + printed + u"  "_s), qPrintable(text));
    // The main window is closed through its own menu action.
    QVERIFY(triggerAction(w, "mnuFine"));
}

void TestProgramInfo::everyWindowHasTheProgramIcon()
{
    applyProgramIcon();
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // Each listed size must be present as a square image, so every size Qt asks for is drawn from
    // a real bitmap.
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    // At 256 px the centre pixel is fully opaque and the corner fully transparent.
    QCOMPARE(icon.pixmap(256).toImage().pixelColor(128, 128).alpha(), 255);
    QCOMPARE(icon.pixmap(256).toImage().pixelColor(0, 0).alpha(), 0); // round: corners clear
    QCOMPARE(QGuiApplication::desktopFileName(), u"io.github.corvan.Corvan"_s);

    TestApp app;
    app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
    frmCorvan w(app.ctx());
    w.start();
    w.show();
    QVERIFY(triggerAction(w, "mnuInfo"));
    QWidget *about = WindowRegistry::of(app.ctx()).find(u"frmInformazioniSu"_s);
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
    // With no folder set, programReportsDir() has to derive the folder from the program's own
    // location.
    app.ctx().setProgramReportsDir(QString());
    const QDir program(QCoreApplication::applicationDirPath());
    // Nothing named reports sits beside the test binary, so the answer cannot come from that
    // folder.
    QVERIFY(!program.exists(u"reports"_s));
    // The derived path is the program folder plus "../share/corvan/reports", cleaned, so it lands
    // beside the bin folder.
    QCOMPARE(app.ctx().programReportsDir(),
        QDir::cleanPath(program.filePath(QString::fromUtf8(kDataDirFromProgram) + u"/reports"_s)));
    QCOMPARE(QString::fromUtf8(kDataDirFromProgram), u"../share/corvan"_s);
}

QTEST_MAIN(TestProgramInfo)
#include "tst_programinfo.moc"
