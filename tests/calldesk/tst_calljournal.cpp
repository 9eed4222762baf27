// SPDX-License-Identifier: GPL-3.0-or-later
// The call desk's journal as the operators meet it: one per desk, even with
// several copies of the program in one folder; read with care at start-up,
// where a damaged one is reported once and moved aside and a call with
// impossible times is asked about with its times shown, never charged.
#include "TestFixture.h"
#include "calldesk/CallJournal.h"
#include "calldesk/frmHotLine.h"
#include "core/ConfigFile.h"
#include "data/Database.h"
#include "shell/frmCorvan.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QDate kToday(2026, 12, 13);
// The moment of every start-up below, unless a test says otherwise.
const QDateTime kRestart(kToday, QTime(11, 30));

// A journal as a desk writes it.
QByteArray journalText(const QString &ledger, const QString &customer, const QString &date,
    const QString &start, const QDateTime &written, const QString &description = u"Rete ferma"_s)
{
    QJsonObject o;
    o.insert(u"ledger"_s, ledger);
    o.insert(u"customer"_s, customer);
    o.insert(u"description"_s, description);
    o.insert(u"date"_s, date);
    o.insert(u"start"_s, start);
    o.insert(u"operator"_s, u"Anna"_s);
    o.insert(u"written"_s, written.toString(Qt::ISODate));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// One working folder with its ledger, as the program finds it at a start.
struct Office {
    Office()
    {
        app.createDatabase();
        {
            const auto rows = app.rows();
            app.addCustomer(u"ROSSI"_s, u"Rossi Mario Srl"_s);
            app.addCustomer(u"VERDI"_s, u"Verdi S.p.A."_s);
            app.addCustomer(u"BIANCHI"_s, u"Bianchi & C."_s);
            app.addMovement(u"ROSSI"_s, u"2026-01-10"_s, 100, 0);
        }
        app.clock->current = kRestart;
    }
    ~Office() { delete desk(); }

    QString ledger() { return app.ctx().NomeDatabase(); }
    QString journal(int place) const { return CallJournal::journalPath(app.dir(), place); }
    void putJournal(int place, const QByteArray &bytes) { writeFile(journal(place), bytes); }
    void putCall(int place, const QString &customer, const QDateTime &written)
    {
        putJournal(place, journalText(ledger(), customer, u"13/12/2026"_s, u"10:00"_s, written));
    }

    // The program started again from this folder on this ledger.
    void start()
    {
        main.reset();
        app.ctx().settings().write(u"LinguaCorrente"_s, u"0"_s);
        QVERIFY(ConfigFile::writeOneLine(app.dir(), u"database.ini"_s, ledger()));
        main = std::make_unique<frmCorvan>(app.ctx());
        main->start();
    }

    frmHotLine *desk() { return WindowRegistry::of(app.ctx()).find<frmHotLine>(u"frmHotLine"_s); }
    frmHotLine *openDesk()
    {
        AppContext &ctx = app.ctx();
        return qobject_cast<frmHotLine *>(WindowRegistry::of(ctx).open(u"frmHotLine"_s,
            WindowRegistry::Mode::Modeless, [&ctx] { return new frmHotLine(ctx); }));
    }
    template<class T> T *deskChild(const char *name)
    {
        T *c = desk() ? desk()->findChild<T *>(QString::fromUtf8(name)) : nullptr;
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QLineEdit *edit(const char *name) { return deskChild<QLineEdit>(name); }
    void click(const char *name) { deskChild<QPushButton>(name)->click(); }

    // The calls written into the archive: "customer start-end tokens".
    QStringList calls()
    {
        auto db = app.open();
        Statement q = db->select(
            u"SELECT RifCliente, Dalle, Alle, TokenMinus FROM History WHERE Tipo = 'T' "
            "ORDER BY Indice"_s);
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2-%3 %4")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString());
        return rows;
    }

    TestApp app;
    std::unique_ptr<frmCorvan> main;
};

QString customerIn(const QString &journal)
{
    return QJsonDocument::fromJson(readFile(journal)).object().value(u"customer"_s).toString();
}

bool heldByARunningDesk(const QString &journal)
{
    QLockFile lock(journal + u".lock"_s);
    lock.setStaleLockTime(0);
    return !lock.tryLock(0);
}

// The peak of this process's resident memory, in KiB (0 when not known).
qint64 peakMemoryKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Another copy of the program timing a call in the same folder: this test
// program run again on its "timingDesk" function. It says when its journal
// is kept and then waits until it is killed.
class OtherCopy {
public:
    OtherCopy(const QString &dir, const QString &ledger, const QString &customer)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CORVAN_TEST_DESK_DIR"_s, dir);
        env.insert(u"CORVAN_TEST_DESK_LEDGER"_s, ledger);
        env.insert(u"CORVAN_TEST_DESK_CUSTOMER"_s, customer);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(), { u"timingDesk"_s });
    }
    ~OtherCopy() { kill(); }

    // The journal the copy keeps, once it says so; empty when it never does.
    QString waitForJournal()
    {
        QByteArray out;
        const QByteArray mark("journal kept: ");
        while (!out.contains(mark) || out.indexOf('\n', out.indexOf(mark)) < 0) {
            if (!m_process.waitForReadyRead(30000))
                return QString();
            out += m_process.readAll();
        }
        const qsizetype at = out.indexOf(mark) + mark.size();
        return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
};

// A pipe put where a journal belongs. While the test runs, its writing end is
// opened and closed again every few seconds: a reader that waits on it gets
// its end of file, so a program that opens the pipe fails the test instead of
// hanging it.
class PipeInThePlace {
public:
    explicit PipeInThePlace(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this] { unblockReaders(); });
    }
    ~PipeInThePlace()
    {
        {
            const std::lock_guard<std::mutex> hold(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool made() const { return m_made; }

private:
    void unblockReaders()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        while (!m_wake.wait_for(hold, std::chrono::seconds(3), [this] { return m_done; })) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }

    QByteArray m_path;
    bool m_made = false;
    bool m_done = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace

class TestCallJournal : public QObject {
    Q_OBJECT
private slots:
    void everyDeskKeepsItsOwnJournal_data();
    void everyDeskKeepsItsOwnJournal();
    void timingDesk();
    void aDeskNeverWritesOverAnotherEntry_data();
    void aDeskNeverWritesOverAnotherEntry();
    void unprotectedCallIsToldBeforeTheClock_data();
    void unprotectedCallIsToldBeforeTheClock();
    void leftCallsAreOfferedInTurn();
    void damagedJournalIsReportedOnceAndMovedAside_data();
    void damagedJournalIsReportedOnceAndMovedAside();
    void journalSizeLimit_data();
    void journalSizeLimit();
    void impossibleTimesAreAskedAndNotCharged_data();
    void impossibleTimesAreAskedAndNotCharged();
};

// Two copies of the program in two processes time a call each from the same
// folder: each keeps its own journal. When one dies, the next start offers
// exactly its call; the other's stays in its hands.
void TestCallJournal::everyDeskKeepsItsOwnJournal_data()
{
    QTest::addColumn<int>("killed");
    QTest::newRow("first copy dies") << 1;
    QTest::newRow("second copy dies") << 2;
}

void TestCallJournal::everyDeskKeepsItsOwnJournal()
{
    QFETCH(int, killed);
    Office o;
    const QString customers[] = { u"ROSSI"_s, u"VERDI"_s };
    OtherCopy first(o.app.dir(), o.ledger(), customers[0]);
    QCOMPARE(first.waitForJournal(), o.journal(1));
    OtherCopy second(o.app.dir(), o.ledger(), customers[1]);
    QCOMPARE(second.waitForJournal(), o.journal(2));
    QCOMPARE(customerIn(o.journal(1)), customers[0]);
    QCOMPARE(customerIn(o.journal(2)), customers[1]);

    // A start while both run offers nothing.
    o.start();
    QVERIFY(o.app.messages->shown.isEmpty());

    (killed == 1 ? first : second).kill();
    const int survivor = 3 - killed;
    const QByteArray kept = readFile(o.journal(survivor));
    o.app.messages->answers.enqueue(MsgAnswer::Yes);
    o.start();
    QCOMPARE(o.app.messages->shown.size(), 1);
    QCOMPARE(o.app.messages->last().text,
        o.app.ctx().Testo(540).arg(customers[killed - 1], u"10:00"_s, u"13/12/2026"_s, u"10:07"_s));
    QVERIFY(o.desk());
    QCOMPARE(o.edit("txtCliente")->text(), customers[killed - 1]);
    QCOMPARE(o.edit("txtGettoni")->text(), QStringLiteral("2"));
    // The desk goes on in the dead copy's place; the other is untouched.
    QVERIFY(heldByARunningDesk(o.journal(killed)));
    QCOMPARE(customerIn(o.journal(killed)), customers[killed - 1]);
    QCOMPARE(readFile(o.journal(survivor)), kept);
    QVERIFY(heldByARunningDesk(o.journal(survivor)));
    QVERIFY(!QFile::exists(o.journal(3)));
}

// The other copy of everyDeskKeepsItsOwnJournal (does nothing when run on its own).
void TestCallJournal::timingDesk()
{
    const QString dir = qEnvironmentVariable("CORVAN_TEST_DESK_DIR");
    if (dir.isEmpty())
        return;
    TestApp app;
    QVERIFY(QDir::setCurrent(dir));
    app.ctx().setDirectoryIniziale(dir); // a program started there
    app.ctx().setNomeDatabase(qEnvironmentVariable("CORVAN_TEST_DESK_LEDGER"));
    app.clock->current = QDateTime(kToday, QTime(10, 0, 10));
    frmHotLine w(app.ctx());
    w.show();
    w.findChild<QLineEdit *>(u"txtCliente"_s)
        ->setText(qEnvironmentVariable("CORVAN_TEST_DESK_CUSTOMER"));
    w.findChild<QPlainTextEdit *>(u"txtDescrizione"_s)->setPlainText(u"In corso"_s);
    w.findChild<QPushButton *>(u"cmdInizio"_s)->click();
    QVERIFY(app.messages->shown.isEmpty()); // protected: nothing to tell
    app.clock->advance(7 * 60);
    w.Timer1_Timer();
    const QString customer = qEnvironmentVariable("CORVAN_TEST_DESK_CUSTOMER");
    for (int place = 1; place <= CallJournal::kPlaces; ++place) {
        const QString journal = CallJournal::journalPath(dir, place);
        if (customerIn(journal) == customer && heldByARunningDesk(journal))
            std::printf("journal kept: %s\n", qPrintable(journal));
    }
    std::fflush(stdout);
    // Until killed (or until the test that started it goes).
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        in.readLine();
}

// A place where something is already found is never written: a call not yet
// taken back, or anything that is not a plain file. The desk takes the next.
void TestCallJournal::aDeskNeverWritesOverAnotherEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("call of another ledger") << "call";
    QTest::newRow("link to another file") << "link";
    QTest::newRow("link to nothing") << "dangling";
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe") << "pipe";
}

void TestCallJournal::aDeskNeverWritesOverAnotherEntry()
{
    QFETCH(QString, entry);
    TestApp app;
    const QString first = CallJournal::journalPath(app.dir(), 1);
    const QString other = app.path(u"elsewhere.txt"_s);
    const QByteArray call = journalText(u"/altro/archivio.mdb"_s, u"ROSSI"_s, u"12/12/2026"_s,
        u"09:00"_s, QDateTime(QDate(2026, 12, 12), QTime(9, 5)));
    writeFile(other, "not a journal");
    if (entry == "call"_L1)
        writeFile(first, call);
    else if (entry == "link"_L1)
        QVERIFY(QFile::link(other, first));
    else if (entry == "dangling"_L1)
        QVERIFY(QFile::link(app.path(u"nothing-here"_s), first));
    else if (entry == "folder"_L1)
        QVERIFY(QDir(app.dir()).mkdir(u"running-call.json"_s));
    std::optional<PipeInThePlace> pipe;
    if (entry == "pipe"_L1) {
        pipe.emplace(first);
        QVERIFY(pipe->made());
    }
    const QFileInfo before(first);

    CallJournal desk(app.dir());
    JournalCall mine;
    mine.ledger = u"/archivio.mdb"_s;
    mine.customer = u"VERDI"_s;
    mine.written = QDateTime(kToday, QTime(10, 0));
    QVERIFY(desk.write(mine));
    QCOMPARE(desk.path(), CallJournal::journalPath(app.dir(), 2));
    QCOMPARE(customerIn(desk.path()), QStringLiteral("VERDI"));

    const QFileInfo after(first);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(readFile(other), QByteArray("not a journal"));
    QVERIFY(!QFile::exists(app.path(u"nothing-here"_s)));
    if (entry == "call"_L1)
        QCOMPARE(readFile(first), call);
    desk.remove();
    QVERIFY(!QFile::exists(CallJournal::journalPath(app.dir(), 2)));
    QVERIFY(QFileInfo(first).exists() || QFileInfo(first).isSymLink());
}

// When no journal can be kept the operator learns it, and why, before the
// clock starts; the call goes on and is saved as any other.
void TestCallJournal::unprotectedCallIsToldBeforeTheClock_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("every place held by a running desk") << "held";
    QTest::newRow("every place keeps a call not taken back") << "calls";
    QTest::newRow("working folder gone") << "gone";
    QTest::newRow("working folder read-only") << "read-only";
}

void TestCallJournal::unprotectedCallIsToldBeforeTheClock()
{
    QFETCH(QString, cause);
    Office o;
    QString folder = o.app.dir();
    std::vector<std::unique_ptr<QLockFile>> held;
    if (cause == "held"_L1) {
        for (int place = 1; place <= CallJournal::kPlaces; ++place) {
            held.push_back(std::make_unique<QLockFile>(o.journal(place) + u".lock"_s));
            QVERIFY(held.back()->tryLock(0));
        }
    } else if (cause == "calls"_L1) {
        for (int place = 1; place <= CallJournal::kPlaces; ++place)
            o.putJournal(place,
                journalText(u"/altro/archivio.mdb"_s, u"ALTRO"_s, u"12/12/2026"_s, u"09:00"_s,
                    QDateTime(QDate(2026, 12, 12), QTime(9, place))));
    } else {
        folder = o.app.path(u"desk"_s);
        QVERIFY(QDir(o.app.dir()).mkdir(u"desk"_s));
        QVERIFY(QDir::setCurrent(folder));
        o.app.ctx().setDirectoryIniziale(folder); // the program started there
    }
    o.openDesk();
    QVERIFY(QDir::setCurrent(o.app.dir()));
    if (cause == "gone"_L1) {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (cause == "read-only"_L1) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(folder + u"/probe"_s);
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this user writes into read-only folders");
    }
    const QString reason = cause == "held"_L1 || cause == "calls"_L1
        ? o.app.ctx().Testo(587).arg(CallJournal::kPlaces).arg(QDir::toNativeSeparators(folder))
        : o.app.ctx().Testo(586).arg(QDir::toNativeSeparators(folder));

    o.edit("txtCliente")->setText(u"ROSSI"_s);
    o.deskChild<QPlainTextEdit>("txtDescrizione")->setPlainText(u"Senza rete"_s);
    bool clockRan = true;
    o.app.messages->onShow = [&](const ShownMessage &) {
        clockRan
            = o.deskChild<QTimer>("Timer1")->isActive() || !o.edit("txtDalle")->text().isEmpty();
    };
    o.click("cmdInizio");
    QCOMPARE(o.app.messages->shown.size(), 1);
    QCOMPARE(o.app.messages->last().text, o.app.ctx().Testo(585).arg(reason));
    QCOMPARE(o.app.messages->last().icon, MsgIcon::Exclamation);
    QVERIFY(!clockRan);
    QVERIFY(o.deskChild<QTimer>("Timer1")->isActive());
    QCOMPARE(o.desk()->callState(), frmHotLine::CallState::Timing);

    // Told once a call: the clock stopped and started again says nothing more.
    o.click("Command1");
    o.click("cmdInizio");
    QCOMPARE(o.app.messages->shown.size(), 1);
    QVERIFY(!QFile::exists(o.journal(CallJournal::kPlaces + 1)));
    o.app.clock->advance(8 * 60);
    o.desk()->Timer1_Timer();
    o.click("Command1");
    o.click("cmdFine");
    QCOMPARE(o.app.messages->shown.size(), 1);
    QVERIFY(!o.desk() || !o.desk()->isVisible());
    QCOMPARE(o.calls(), QStringList { u"ROSSI 11:30:00-11:38:00 2"_s });
    if (cause == "held"_L1)
        QVERIFY(!QFile::exists(o.journal(1)));
    if (cause == "calls"_L1)
        QCOMPARE(customerIn(o.journal(1)), QStringLiteral("ALTRO"));
    if (cause == "read-only"_L1)
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Every call left behind on this ledger is asked about in the order of the
// places; one taken back goes to the desk and the rest wait for the next start.
void TestCallJournal::leftCallsAreOfferedInTurn()
{
    Office o;
    const QDateTime written(kToday, QTime(10, 7));
    o.putCall(1, u"ROSSI"_s, written);
    o.putJournal(
        2, journalText(u"/altro/archivio.mdb"_s, u"ROSSI"_s, u"13/12/2026"_s, u"10:00"_s, written));
    o.putCall(3, u"VERDI"_s, written);
    o.putJournal(4, "{ \"ledger\": ");
    o.putCall(5, u"BIANCHI"_s, written);
    const QByteArray other = readFile(o.journal(2));
    const QByteArray waiting = readFile(o.journal(5));

    o.app.messages->answers << MsgAnswer::No << MsgAnswer::Yes;
    o.start();
    const QString offer = o.app.ctx().Testo(540);
    QStringList texts;
    for (const ShownMessage &m : o.app.messages->shown)
        texts << m.text;
    QCOMPARE(texts,
        QStringList({ offer.arg(u"ROSSI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:07"_s),
            offer.arg(u"VERDI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:07"_s),
            o.app.ctx().Testo(589).arg(o.journal(4), o.app.ctx().Testo(592),
                o.journal(4) + u".damaged-20261213-113000"_s) }));
    QVERIFY(!QFile::exists(o.journal(1))); // discarded
    QCOMPARE(readFile(o.journal(2)), other); // another ledger's: waits
    QCOMPARE(o.edit("txtCliente")->text(), QStringLiteral("VERDI"));
    QVERIFY(heldByARunningDesk(o.journal(3)));
    QCOMPARE(readFile(o.journal(5)), waiting);

    // The operator saves the call taken back; the next start asks for the one that waited.
    o.click("cmdFine");
    QCOMPARE(o.calls(), QStringList { u"VERDI 10:00:00-10:07:00 2"_s });
    QVERIFY(!QFile::exists(o.journal(3)));
    o.app.messages->clear();
    o.app.messages->answers << MsgAnswer::No;
    o.start();
    QCOMPARE(o.app.messages->shown.size(), 1);
    QCOMPARE(o.app.messages->last().text,
        offer.arg(u"BIANCHI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:07"_s));
    QVERIFY(!QFile::exists(o.journal(5)));
    QCOMPARE(readFile(o.journal(2)), other);
}

// A journal that cannot be a call of ours is reported once, naming where it
// went, and moved aside under a dated name; it is never offered.
void TestCallJournal::damagedJournalIsReportedOnceAndMovedAside_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("kind"); // "file", "folder", "pipe" or "link"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("reason");
    const QByteArray whole = journalText(
        QString(), u"ROSSI"_s, u"13/12/2026"_s, u"10:00"_s, QDateTime(kToday, QTime(10, 7)));
    QByteArray noWritten = whole;
    noWritten.replace("\"written\"", "\"scritto\"");
    QByteArray badDate = whole;
    badDate.replace("2026-12-13T10:07:00", "2026-02-30T10:07:00");
    QByteArray numberCode = whole;
    numberCode.replace("\"ROSSI\"", "1234");

    QTest::newRow("cut short") << 1 << "file" << whole.left(whole.size() / 2) << 592;
    QTest::newRow("not JSON") << 1 << "file" << QByteArray("telefonata ROSSI 10:00") << 592;
    QTest::newRow("empty") << 1 << "file" << QByteArray() << 592;
    QTest::newRow("JSON array") << 1 << "file" << QByteArray("[\"ROSSI\", \"10:00\"]") << 592;
    QTest::newRow("no written") << 1 << "file" << noWritten << 592;
    QTest::newRow("invalid date") << 1 << "file" << badDate << 592;
    QTest::newRow("code not a text") << 1 << "file" << numberCode << 592;
    QTest::newRow("in another place") << 3 << "file" << whole.left(40) << 592;
    QTest::newRow("folder") << 1 << "folder" << QByteArray() << 591;
    QTest::newRow("pipe") << 1 << "pipe" << QByteArray() << 591;
    QTest::newRow("link to a journal") << 1 << "link" << whole << 591;
}

void TestCallJournal::damagedJournalIsReportedOnceAndMovedAside()
{
    QFETCH(int, place);
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, reason);
    Office o;
    const QString path = o.journal(place);
    const QString target = o.app.path(u"target.json"_s);
    std::optional<PipeInThePlace> pipe;
    if (kind == "file"_L1) {
        o.putJournal(place, bytes);
    } else if (kind == "folder"_L1) {
        QVERIFY(QDir(o.app.dir()).mkdir(QFileInfo(path).fileName()));
    } else if (kind == "pipe"_L1) {
        pipe.emplace(path);
        QVERIFY(pipe->made());
    } else {
        writeFile(target,
            journalText(o.ledger(), u"ROSSI"_s, u"13/12/2026"_s, u"10:00"_s,
                QDateTime(kToday, QTime(10, 7))));
        QVERIFY(QFile::link(target, path));
    }

    o.start();
    const QString moved = path + u".damaged-20261213-113000"_s;
    QCOMPARE(o.app.messages->shown.size(), 1);
    QCOMPARE(o.app.messages->last().text,
        o.app.ctx().Testo(589).arg(QDir::toNativeSeparators(path), o.app.ctx().Testo(reason),
            QDir::toNativeSeparators(moved)));
    QVERIFY(!o.desk());
    const QFileInfo aside(moved);
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    if (kind == "file"_L1)
        QCOMPARE(readFile(moved), bytes);
    else if (kind == "folder"_L1)
        QVERIFY(aside.isDir());
    else if (kind == "pipe"_L1)
        QVERIFY(!aside.isFile() && !aside.isDir() && aside.exists());
    else
        QVERIFY(aside.isSymLink());
    if (kind == "link"_L1)
        QVERIFY(QFile::exists(target)); // what it led to is left alone

    // Reported once: the next start says nothing.
    o.app.messages->clear();
    o.start();
    QVERIFY(o.app.messages->shown.isEmpty());
    QVERIFY(o.calls().isEmpty());
}

// A journal is refused by its size alone, before any of it is read.
void TestCallJournal::journalSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("offered");
    QTest::newRow("as large as a journal may be") << CallJournal::kMaxSize << true;
    QTest::newRow("one byte more") << CallJournal::kMaxSize + 1 << false;
    QTest::newRow("400 MB") << qint64(400) * 1024 * 1024 << false;
}

void TestCallJournal::journalSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, offered);
    Office o;
    const QString path = o.journal(1);
    if (size <= 1024 * 1024) {
        // A whole journal, padded with blanks after its end.
        QByteArray bytes = journalText(
            o.ledger(), u"ROSSI"_s, u"13/12/2026"_s, u"10:00"_s, QDateTime(kToday, QTime(10, 7)));
        bytes.append(QByteArray(size - bytes.size(), ' '));
        o.putJournal(1, bytes);
    } else {
        // A file of that size with nothing on the disk: only reading it costs memory.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    QCOMPARE(QFileInfo(path).size(), size);
    const qint64 peakBefore = peakMemoryKiB();

    o.app.messages->answers.enqueue(MsgAnswer::No);
    o.start();
    QCOMPARE(o.app.messages->shown.size(), 1);
    if (offered) {
        QCOMPARE(o.app.messages->last().text,
            o.app.ctx().Testo(540).arg(u"ROSSI"_s, u"10:00"_s, u"13/12/2026"_s, u"10:07"_s));
        QVERIFY(!QFile::exists(path)); // answered No: discarded
        return;
    }
    const QString moved = path + u".damaged-20261213-113000"_s;
    QCOMPARE(o.app.messages->last().text,
        o.app.ctx().Testo(589).arg(QDir::toNativeSeparators(path), o.app.ctx().Testo(590).arg(64),
            QDir::toNativeSeparators(moved)));
    QCOMPARE(QFileInfo(moved).size(), size);
    if (peakBefore > 0)
        QVERIFY2(peakMemoryKiB() - peakBefore < 32 * 1024,
            qPrintable(QString::number(peakMemoryKiB() - peakBefore)));
}

// A call whose last write cannot be the end of a real call is asked about with
// both moments shown; taken back, its end and tokens wait for the operator.
void TestCallJournal::impossibleTimesAreAskedAndNotCharged_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QDateTime>("written");
    QTest::addColumn<QDateTime>("restart");
    QTest::addColumn<bool>("believable");
    QTest::newRow("last written three days later")
        << "10:00" << QDateTime(kToday.addDays(3), QTime(23, 0)) << kRestart.addDays(4) << false;
    QTest::newRow("last written in the future")
        << "10:00" << QDateTime(kToday, QTime(10, 40)) << QDateTime(kToday, QTime(10, 10)) << false;
    QTest::newRow("half a day later, same date")
        << "09:00" << QDateTime(kToday, QTime(23, 0)) << kRestart.addDays(1) << false;
    QTest::newRow("start typed after the last write")
        << "10:30" << QDateTime(kToday, QTime(10, 5)) << kRestart << false;
    QTest::newRow("a long call is still a call")
        << "10:00" << QDateTime(kToday, QTime(13, 59)) << kRestart.addSecs(3 * 3600) << true;
    QTest::newRow("call past midnight")
        << "23:50" << QDateTime(kToday.addDays(1), QTime(0, 20)) << kRestart.addDays(1) << true;
}

void TestCallJournal::impossibleTimesAreAskedAndNotCharged()
{
    QFETCH(QString, start);
    QFETCH(QDateTime, written);
    QFETCH(QDateTime, restart);
    QFETCH(bool, believable);
    Office o;
    const QByteArray journal
        = journalText(o.ledger(), u"ROSSI"_s, u"13/12/2026"_s, start, written, u"Chiamata lunga"_s);
    o.putJournal(1, journal);
    o.app.clock->current = restart;
    o.app.messages->answers.enqueue(MsgAnswer::Yes);
    o.start();
    QCOMPARE(o.app.messages->shown.size(), 1);
    const QString end = written.time().toString(u"HH:mm"_s);
    AppContext &ctx = o.app.ctx();
    QCOMPARE(o.app.messages->last().text,
        believable ? ctx.Testo(540).arg(u"ROSSI"_s, start, u"13/12/2026"_s, end)
                   : ctx.Testo(588).arg(
                       u"ROSSI"_s, start, u"13/12/2026"_s, end, written.toString(u"dd/MM/yyyy"_s)));
    QCOMPARE(o.app.messages->last().buttons, MsgButtons::YesNo);
    QVERIFY(o.desk());
    QCOMPARE(o.edit("txtDalle")->text(), start);
    if (believable) {
        QCOMPARE(o.edit("txtAlle")->text(), end);
        QVERIFY(!o.edit("txtGettoni")->text().isEmpty());
        return;
    }
    QVERIFY(o.edit("txtAlle")->text().isEmpty());
    QVERIFY(o.edit("txtGettoni")->text().isEmpty());
    // The journal keeps the moments it had: another crash asks the same.
    QCOMPARE(
        QJsonDocument::fromJson(readFile(o.journal(1))).object().value(u"written"_s).toString(),
        written.toString(Qt::ISODate));

    // Nothing is charged until the operator says how much.
    o.app.messages->clear();
    o.click("cmdFine");
    QCOMPARE(o.app.messages->shown.size(), 1);
    QCOMPARE(o.app.messages->last().text, ctx.Testo(249));
    QVERIFY(o.calls().isEmpty());
    o.edit("txtAlle")->setText(u"10:40"_s);
    o.edit("txtGettoni")->setText(u"4"_s);
    o.click("cmdFine");
    QCOMPARE(o.calls(), QStringList { u"ROSSI "_s + start + u":00-10:40:00 4"_s });
    QVERIFY(!QFile::exists(o.journal(1)));
}

QTEST_MAIN(TestCallJournal)
#include "tst_calljournal.moc"
