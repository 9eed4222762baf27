// SPDX-License-Identifier: GPL-3.0-or-later
// The export file writer: the file byte for byte, the cut-off rules, a
// generated ledger against a plain computation from the database, and what
// happens to the target file when there is nothing to write or writing fails.
#include "ExportFixture.h"
#include "TestFixture.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "export/ArchiveExport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
#endif

namespace {

ArchiveExport::Settings settingsFor(TestApp &app, const QString &output, const QDate &cutoff = {})
{
    ArchiveExport::Settings s;
    s.databasePath = app.ctx().NomeDatabase();
    s.outputPath = output;
    s.cutoff = cutoff;
    s.today = app.clock->now().date();
    s.regional = app.ctx().regional();
    s.carriedForward = app.ctx().Testo(169);
    return s;
}

// Everything in the folder but the database and the settings file.
QStringList otherFiles(const TestApp &app)
{
    QStringList names
        = QDir(app.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(QStringLiteral("test.mdb"));
    // The engine's log and index beside a ledger that a desk has open.
    names.removeAll(QStringLiteral("test.mdb-wal"));
    names.removeAll(QStringLiteral("test.mdb-shm"));
    names.removeAll(QStringLiteral("settings.ini"));
    return names;
}

// The file as the rules read plainly: rows in the engine's order, one line
// each, with the carried-forward line before a customer's first movement on
// or after the cut-off when either earlier total is above 0.
QByteArray plainExport(TestApp &app, const QDate &cutoff)
{
    const QLocale &regional = app.ctx().regional();
    auto number = [](qint64 v) -> QString {
        return (v >= 0 ? QStringLiteral(" ") : QString()) + QString::number(v) + QLatin1Char(' ');
    };
    QStringList lines { systemShortDateText(app.clock->now().date(), regional) };
    auto db = app.open();
    Statement q = db->select(
        QStringLiteral("SELECT RifCliente, Data, Descrizione, TokenMinus, TokenPlus FROM History"
                       " ORDER BY RifCliente, Data, Indice"));
    QString previous;
    qint64 plus = 0, minus = 0;
    bool decided = false;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const QDate date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        const QString shown = systemShortDateText(date, regional);
        QString description = q.value(2).toString();
        description.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qint64 m = q.value(3).toLongLong(), p = q.value(4).toLongLong();
        if (code.compare(previous, Qt::CaseInsensitive) != 0) {
            plus = minus = 0;
            decided = false;
        }
        previous = code;
        if (cutoff.isValid()) {
            if (date < cutoff) {
                plus += p;
                minus += m;
                continue;
            }
            if (!decided) {
                decided = true;
                if (plus > 0 || minus > 0)
                    lines << QStringList { code, shown, app.ctx().Testo(169), number(minus),
                        number(plus) }
                                 .join(QLatin1Char('|'));
            }
        }
        lines << QStringList { code, shown, description, number(m), number(p) }.join(
            QLatin1Char('|'));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// A few thousand movements entered in no particular order, some under the
// customer code in small letters, descriptions with line breaks, bars and
// accents, a few negative numbers.
void addGeneratedLedger(TestApp &app, int customers, int movements)
{
    QRandomGenerator rng(20240601);
    auto db = app.open();
    Transaction transaction(*db);
    QStringList codes;
    for (int i = 0; i < customers; ++i) {
        const QString code = QStringLiteral("K%1").arg(i * 7919 % 100000, 5, 10, QLatin1Char('0'))
            + QChar(u'A' + i % 26);
        codes << code;
        QVERIFY(
            db->exec(QStringLiteral("INSERT INTO Customers (RagioneSociale, Codice) VALUES (?, ?)"),
                { QStringLiteral("Cliente %1").arg(i), code }));
    }
    const QStringList words = { QStringLiteral("Chiamata"), QStringLiteral("rapportino"),
        QStringLiteral("Perù"), QStringLiteral("a|b"), QStringLiteral("riga\r\nnuova"),
        QStringLiteral("solo\n"), QStringLiteral("\rinizio"), QStringLiteral("caffè") };
    const QDate first(2015, 1, 1);
    for (int m = 0; m < movements; ++m) {
        QString code = codes.at(int(rng.bounded(customers)));
        if (rng.bounded(10) == 0)
            code = code.toLower();
        QString description;
        for (int w = 0, n = 1 + int(rng.bounded(5)); w < n; ++w)
            description += words.at(int(rng.bounded(int(words.size())))) + QLatin1Char(' ');
        const int plus = rng.bounded(4) == 0 ? int(rng.bounded(100)) - 5 : 0;
        const int minus = plus == 0 ? int(rng.bounded(12)) - 1 : 0;
        QVERIFY(db->exec(
            QStringLiteral("INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, "
                           "TokenMinus, Tipo) VALUES (?, ?, ?, ?, ?, 'A')"),
            { code, description, first.addDays(rng.bounded(3650)).toString(Qt::ISODate), plus,
                minus }));
    }
    QVERIFY(transaction.commit());
}

// Field 5 minus field 4 summed per customer (codes taken without regard to case).
QHash<QString, qint64> sumsPerCustomer(const QByteArray &file)
{
    QHash<QString, qint64> sums;
    QList<QByteArray> lines = file.split('\n');
    lines.removeFirst();
    for (QByteArray line : lines) {
        if (line.isEmpty())
            continue;
        line.chop(1); // CR
        const QList<QByteArray> f = line.split('|');
        sums[QString::fromUtf8(f.first()).toUpper()] += f.at(f.size() - 1).trimmed().toLongLong()
            - f.at(f.size() - 2).trimmed().toLongLong();
    }
    return sums;
}

// The system's folder for temporary files, where the export keeps its
// batches, made `path` while it lives (made there when `make`).
class BatchFolder {
public:
    explicit BatchFolder(const QString &path, bool make = true) :
          m_path(path), m_before(qgetenv("TMPDIR"))
    {
        if (make)
            QDir().mkpath(path);
        qputenv("TMPDIR", path.toLocal8Bit());
    }
    ~BatchFolder()
    {
        if (m_before.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_before);
    }
    BatchFolder(const BatchFolder &) = delete;
    BatchFolder &operator=(const BatchFolder &) = delete;

    QStringList files() const
    {
        return QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QString m_path;
    QByteArray m_before;
};

} // namespace

class TestArchiveExport : public QObject {
    Q_OBJECT
private slots:
    void fileByteForByte_data();
    void fileByteForByte();
    void descriptionsOfEveryLength();
    void carriedForwardLine_data();
    void carriedForwardLine();
    void generatedLedgerAsComputedFromTheDatabase();
    void batchesGiveTheSameFile_data();
    void batchesGiveTheSameFile();
    void batchFilesAreRemoved();
    void emptyArchiveTouchesNoFile();
    void unwritableTargetIsReported_data();
    void unwritableTargetIsReported();
    void failedWriteLeavesTheEarlierFile();
    void databaseTargetIsRefused_data();
    void databaseTargetIsRefused();
    void unreadableTargetIsLeftAlone();
    void secondRunReplacesTheFirst();
    void missingDatabase();
    void cutoffText_data();
    void cutoffText();
    void datesReadBackUnderTheRegionalSettings_data();
    void datesReadBackUnderTheRegionalSettings();
    void cancelLeavesTheEarlierFile_data();
    void cancelLeavesTheEarlierFile();
    void closedFolderOverwritesTheFileInPlace();
};

void TestArchiveExport::fileByteForByte_data()
{
    QTest::addColumn<QLocale>("regional");
    QTest::addColumn<int>("language");
    QTest::addColumn<QDate>("cutoff");
    QTest::addColumn<QByteArray>("expected");
    const QLocale it(QLocale::Italian, QLocale::Italy), us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("italian, everything") << it << 0 << QDate() << expectedItalianFull();
    QTest::newRow("italian, cut-off") << it << 0 << QDate(2024, 6, 1) << expectedItalianCutoff();
    QTest::newRow("english, everything") << us << 1000 << QDate() << expectedEnglishFull();
    QTest::newRow("english, cut-off") << us << 1000 << QDate(2024, 6, 1) << expectedEnglishCutoff();
    // The C locale names the month in its short format; the file keeps digits.
    QTest::newRow("C locale, everything")
        << QLocale::c() << 1000 << QDate() << expectedItalianFull();
    QTest::newRow("C locale, cut-off")
        << QLocale::c() << 0 << QDate(2024, 6, 1) << expectedItalianCutoff();
}

void TestArchiveExport::fileByteForByte()
{
    QFETCH(QLocale, regional);
    QFETCH(int, language);
    QFETCH(QDate, cutoff);
    QFETCH(QByteArray, expected);
    TestApp app(regional, qint16(language));
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, out, cutoff));
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    QCOMPARE(readFile(out), expected);
    QCOMPARE(r.carriedLines, cutoff.isValid() ? 3 : 0);
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
}

void TestArchiveExport::descriptionsOfEveryLength()
{
    TestApp app;
    app.createDatabase();
    app.addCustomer(u"A1"_s, u"Alfa"_s);
    // Around the lengths the export keeps in one byte, in bytes and in
    // characters of two bytes; line breaks become blanks.
    const QStringList descriptions = { u"x"_s, QString(254, u'a'), QString(255, u'b'),
        QString(128, QChar(0x00e8)), QString(255, QChar(0x20ac)), u"due\r\nrighe\nqui"_s };
    for (const QString &d : descriptions)
        app.exec(u"INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus) "
                 "VALUES ('A1', ?, '2024-03-01', 0, 1)"_s,
            { d });
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status, ArchiveExport::Status::Done);
    const QList<QByteArray> lines = readFile(out).split('\n').mid(1, descriptions.size());
    QCOMPARE(lines.size(), descriptions.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('|');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(QString::fromUtf8(fields.at(2)),
            QString(descriptions.at(i)).replace(u'\r', u' ').replace(u'\n', u' '));
    }
}

void TestArchiveExport::carriedForwardLine_data()
{
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");
    QTest::addColumn<QByteArrayList>("expected");
    const QByteArray after = "U01|01/06/24|dopo| 1 | 0 ";
    QTest::newRow("tokens only used before")
        << 0 << 3 << QByteArrayList { "U01|01/06/24|Riporto periodo precedente| 3 | 0 ", after };
    QTest::newRow("tokens only bought before")
        << 5 << 0 << QByteArrayList { "U01|01/06/24|Riporto periodo precedente| 0 | 5 ", after };
    QTest::newRow("no tokens before") << 0 << 0 << QByteArrayList { after };
}

void TestArchiveExport::carriedForwardLine()
{
    QFETCH(int, plus);
    QFETCH(int, minus);
    QFETCH(QByteArrayList, expected);
    TestApp app;
    app.createDatabase();
    app.addCustomer(QStringLiteral("U01"), QStringLiteral("Cliente U01"));
    app.addMovement(QStringLiteral("U01"), QStringLiteral("2024-05-20"), plus, minus);
    app.addMovement(QStringLiteral("U01"), QStringLiteral("2024-06-01"), 0, 1, QStringLiteral("A"),
        QStringLiteral("dopo"));
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, out, QDate(2024, 6, 1)));
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    QCOMPARE(readFile(out), crlfLines(QByteArrayList { "13/12/26" } + expected));
    QCOMPARE(r.carriedLines, qint64(expected.size() - 1));
}

void TestArchiveExport::generatedLedgerAsComputedFromTheDatabase()
{
    TestApp app;
    app.createDatabase();
    // Big enough for the output buffer to be written out several times.
    addGeneratedLedger(app, 300, 40000);
    const QString out = app.path(QStringLiteral("export.txt"));

    QHash<QString, qint64> balances;
    {
        auto db = app.open();
        Statement q = db->select(
            QStringLiteral("SELECT c.Codice, SUM(h.TokenPlus) - SUM(h.TokenMinus) FROM Customers c"
                           " JOIN History h ON h.RifCliente = c.Codice GROUP BY c.Codice"));
        while (q.next())
            balances.insert(q.value(0).toString().toUpper(), q.value(1).toLongLong());
    }
    QCOMPARE(balances.size(), 300);

    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status, ArchiveExport::Status::Done);
    const QByteArray full = readFile(out);
    QVERIFY(full.size() > 3 * (1 << 19));
    QCOMPARE(full, plainExport(app, {}));
    QCOMPARE(sumsPerCustomer(full), balances);

    const QDate cutoff(2020, 3, 15);
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, out, cutoff));
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    const QByteArray cut = readFile(out);
    QCOMPARE(cut, plainExport(app, cutoff));
    // Every customer with a carried-forward line shows its balance.
    const QHash<QString, qint64> sums = sumsPerCustomer(cut);
    QSet<QString> carried;
    for (const QByteArray &line : cut.split('\n'))
        if (line.contains("|Riporto periodo precedente|"))
            carried.insert(QString::fromUtf8(line.left(line.indexOf('|'))).toUpper());
    QCOMPARE(qint64(carried.size()), r.carriedLines);
    QVERIFY(carried.size() > 250);
    for (const QString &code : carried)
        QCOMPARE(sums.value(code), balances.value(code));
}

// A small memory budget: the archive is put in order in batches kept in
// temporary files (which leave no name behind) and merged. The file is the same as with the whole
// archive in memory, wherever a batch ends: inside a customer's movements, among movements of one
// date (which stay in their order of entry), between the movements a carried-forward line adds up
// and the one it goes before. With more batches than files kept side by side, the files are merged
// on the way.
void TestArchiveExport::batchesGiveTheSameFile_data()
{
    QTest::addColumn<qulonglong>("budget");
    QTest::addColumn<QDate>("cutoff");
    QTest::addColumn<bool>("batches"); // temporary files are expected
    const QDate cutoff(2020, 3, 15);
    // Every movement takes some 40 to 100 bytes.
    QTest::newRow("whole archive in memory")
        << qulonglong(ArchiveExport::kMemoryBudget) << QDate() << false;
    QTest::newRow("one movement a batch") << 1ull << QDate() << true;
    QTest::newRow("one movement a batch, cut-off") << 1ull << cutoff << true;
    QTest::newRow("a few movements a batch") << 300ull << QDate() << true;
    QTest::newRow("a few movements a batch, cut-off") << 300ull << cutoff << true;
    QTest::newRow("two batches, cut-off") << 25000ull << cutoff << true;
}

void TestArchiveExport::batchesGiveTheSameFile()
{
    QFETCH(qulonglong, budget);
    QFETCH(QDate, cutoff);
    QFETCH(bool, batches);
    TestApp app;
    app.createDatabase();
    addGeneratedLedger(app, 6, 400);
    // One customer's movements of one date, entered among another's.
    app.addCustomer(QStringLiteral("SAME"), QStringLiteral("Cliente stesso giorno"));
    for (int i = 0; i < 30; ++i) {
        app.addMovement(i % 3 ? QStringLiteral("SAME") : QStringLiteral("same"),
            QStringLiteral("2020-03-15"), i % 4, i % 5, QStringLiteral("A"),
            QStringLiteral("stesso giorno %1").arg(i));
        app.addMovement(QStringLiteral("K00000A"), QStringLiteral("2020-03-14"), 1, 0);
    }
    const QString out = app.path(QStringLiteral("export.txt"));
    BatchFolder folder(app.path(QStringLiteral("tmp")));
    ArchiveExport::Settings s = settingsFor(app, out, cutoff);
    s.memoryBudget = std::size_t(budget);
    const ArchiveExport::Result r = ArchiveExport::run(s);
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    QCOMPARE(readFile(out), plainExport(app, cutoff));
    QCOMPARE(r.batches > 1, batches);
    QCOMPARE(folder.files(), QStringList());
}

// A cancel while the batches are merged leaves no file, neither the export
// nor a batch's; a folder for the batches that takes no file fails the run
// and leaves the earlier export as it was.
void TestArchiveExport::batchFilesAreRemoved()
{
    TestApp app;
    app.createDatabase();
    addGeneratedLedger(app, 40, 20000);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    ArchiveExport::Settings s = settingsFor(app, out);
    s.memoryBudget = 100000;
    {
        BatchFolder folder(app.path(QStringLiteral("tmp")));
        // In the middle of the lines.
        s.progress = [&](qint64 done, qint64 total) { return done * 4 < total * 3; };
        const ArchiveExport::Result r = ArchiveExport::run(s);
        QCOMPARE(r.status, ArchiveExport::Status::Cancelled);
        QVERIFY(r.batches > 2);
        QCOMPARE(folder.files(), QStringList());
        QVERIFY(!QFile::exists(out));
    }
    writeFile(out, "earlier export\r\n");
    s.progress = {};
    BatchFolder missing(app.path(QStringLiteral("tmp/missing")), false);
    const ArchiveExport::Result r = ArchiveExport::run(s);
    QCOMPARE(r.status, ArchiveExport::Status::FileError);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(readFile(out), QByteArray("earlier export\r\n"));
    QCOMPARE(
        otherFiles(app), (QStringList { QStringLiteral("StoriaGettoni"), QStringLiteral("tmp") }));
}

void TestArchiveExport::emptyArchiveTouchesNoFile()
{
    TestApp app;
    app.createDatabase();
    app.addCustomer(QStringLiteral("A01"), QStringLiteral("Senza movimenti"));
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status, ArchiveExport::Status::EmptyArchive);
    QVERIFY(!QFile::exists(out));
    writeFile(out, "earlier export\r\n");
    QCOMPARE(ArchiveExport::run(settingsFor(app, out, QDate(2024, 1, 1))).status,
        ArchiveExport::Status::EmptyArchive);
    QCOMPARE(readFile(out), QByteArray("earlier export\r\n"));
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
}

void TestArchiveExport::unwritableTargetIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ArchiveExport::Status>("status");
    using S = ArchiveExport::Status;
    QTest::newRow("empty name") << QString() << S::FileError;
    QTest::newRow("missing folder") << QStringLiteral("appo/StoriaGettoni") << S::FileError;
    QTest::newRow("a folder") << QStringLiteral("cartella") << S::TargetNotRegularFile;
    QTest::newRow("below a file") << QStringLiteral("file/StoriaGettoni") << S::FileError;
}

void TestArchiveExport::unwritableTargetIsReported()
{
    QFETCH(QString, name);
    QFETCH(ArchiveExport::Status, status);
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("cartella")));
    writeFile(app.path(QStringLiteral("file")), "x");
    const QStringList before = otherFiles(app);
    const ArchiveExport::Result r
        = ArchiveExport::run(settingsFor(app, name.isEmpty() ? QString() : app.path(name)));
    QCOMPARE(r.status, status);
    QCOMPARE(otherFiles(app), before);
    QVERIFY(QDir(app.path(QStringLiteral("cartella"))).isEmpty());
    QCOMPARE(readFile(app.path(QStringLiteral("file"))), QByteArray("x"));
}

void TestArchiveExport::failedWriteLeavesTheEarlierFile()
{
#ifdef Q_OS_LINUX
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "earlier export\r\n");
    // Another desk has the ledger open, as on a hot line: the engine's own
    // files beside it exist already, so only the output meets the full disk.
    auto otherDesk = app.open();
    // A disk that fills up half-way: no file may grow beyond 200 bytes.
    rlimit previous {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 200;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, out));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(r.status, ArchiveExport::Status::FileError);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(readFile(out), QByteArray("earlier export\r\n"));
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
#else
    QSKIP("file size limits are set this way on Linux only");
#endif
}

// Names that reach the ledger itself, and files that are databases of their
// own: the export refuses them all before it opens or writes anything.
void TestArchiveExport::databaseTargetIsRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("otherContent"); // written at `target` unless it is the ledger
    QTest::addColumn<QString>("linkTo"); // made a symbolic link to this when not empty
    const QByteArray none;
    QTest::newRow("the ledger") << QStringLiteral("test.mdb") << none << QString();
    QTest::newRow("relative name") << QStringLiteral("./sub/../test.mdb") << none << QString();
    QTest::newRow("other letter case") << QStringLiteral("TEST.Mdb") << none << QString();
    QTest::newRow("symbolic link")
        << QStringLiteral("StoriaGettoni") << none << QStringLiteral("test.mdb");
    QTest::newRow("linked folder")
        << QStringLiteral("cartella/test.mdb") << none << QStringLiteral(".");
    QTest::newRow("hard link") << QStringLiteral("hard") << none << QStringLiteral("hard");
    QTest::newRow("another SQLite file")
        << QStringLiteral("altro.db") << QByteArrayLiteral("SQLite format 3\0rest of the file")
        << QString();
    QTest::newRow("Jet file") << QStringLiteral("vecchio.mdb")
                              << QByteArrayLiteral("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00")
                              << QString();
    QTest::newRow("ACE file") << QStringLiteral("nuovo.accdb")
                              << QByteArrayLiteral("\x00\x01\x00\x00Standard ACE DB\x00\x02\x00")
                              << QString();
}

void TestArchiveExport::databaseTargetIsRefused()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, otherContent);
    QFETCH(QString, linkTo);
    TestApp app;
    app.createDatabase();
    if (app.onServer())
        QSKIP("about the ledger's own file");
    addExportFixture(app);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("sub")));
    const QString ledger = app.ctx().NomeDatabase();
    if (!otherContent.isEmpty())
        writeFile(app.path(target), otherContent);
    if (linkTo == QStringLiteral("hard")) {
#ifdef Q_OS_LINUX
        QCOMPARE(::link(QFile::encodeName(ledger).constData(),
                     QFile::encodeName(app.path(target)).constData()),
            0);
#else
        QSKIP("hard links are made this way on Linux only");
#endif
    } else if (!linkTo.isEmpty()) {
        const QString link = app.path(target.section(QLatin1Char('/'), 0, 0));
        QVERIFY(QFile::link(app.path(linkTo), link));
    }
    const QByteArray ledgerBefore = readFile(ledger);
    const QByteArray targetBefore = readFile(app.path(target));
    const QStringList before = otherFiles(app);

    // Relative names are taken from the current folder, the test's own.
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, target));
    QCOMPARE(r.status, ArchiveExport::Status::TargetIsDatabase);
    QCOMPARE(r.movementLines, 0);
    QCOMPARE(readFile(ledger), ledgerBefore);
    QCOMPARE(readFile(app.path(target)), targetBefore);
    QCOMPARE(otherFiles(app), before);
    QCOMPARE(
        ArchiveExport::inspectTarget(app.path(target), ledger), ArchiveExport::Target::Database);

    // With the cut-off, through the same writer, and with nothing to export.
    QCOMPARE(ArchiveExport::run(settingsFor(app, app.path(target), QDate(2024, 6, 1))).status,
        ArchiveExport::Status::TargetIsDatabase);
    app.exec(QStringLiteral("DELETE FROM History"));
    const QByteArray emptied = readFile(ledger);
    QCOMPARE(ArchiveExport::run(settingsFor(app, target)).status,
        ArchiveExport::Status::TargetIsDatabase);
    QCOMPARE(readFile(ledger), emptied);
    QCOMPARE(otherFiles(app), before);
}

void TestArchiveExport::unreadableTargetIsLeftAlone()
{
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "non leggibile");
    QVERIFY(QFile::setPermissions(out, QFileDevice::WriteOwner));
    QFile probe(out);
    if (probe.open(QIODevice::ReadOnly)) {
        QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSKIP("this user reads files whatever their permissions");
    }
    // A file that cannot be read might be a database in use: it is not replaced.
    const ArchiveExport::Result r = ArchiveExport::run(settingsFor(app, out));
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(r.status, ArchiveExport::Status::FileError);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(readFile(out), QByteArray("non leggibile"));
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
}

void TestArchiveExport::secondRunReplacesTheFirst()
{
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, QByteArray(100000, 'x')); // longer than the export
    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status, ArchiveExport::Status::Done);
    QCOMPARE(readFile(out), expectedItalianFull());
    QCOMPARE(ArchiveExport::run(settingsFor(app, out, QDate(2024, 6, 1))).status,
        ArchiveExport::Status::Done);
    QCOMPARE(readFile(out), expectedItalianCutoff());
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
}

void TestArchiveExport::missingDatabase()
{
    TestApp app;
    app.ctx().setNomeDatabase(app.path(QStringLiteral("nessuno.mdb")));
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status,
        ArchiveExport::Status::DatabaseUnavailable);
    QVERIFY(!QFile::exists(out));
}

void TestArchiveExport::cutoffText_data()
{
    QTest::addColumn<QLocale>("regional");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QDate>("cutoff");
    const QLocale it(QLocale::Italian, QLocale::Italy), us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("empty") << it << QString() << true << QDate();
    QTest::newRow("blanks") << it << QStringLiteral("   ") << true << QDate();
    QTest::newRow("slashes") << it << QStringLiteral("01/06/2024") << true << QDate(2024, 6, 1);
    QTest::newRow("six digits") << it << QStringLiteral("010624") << true << QDate(2024, 6, 1);
    QTest::newRow("eight digits") << it << QStringLiteral("01062024") << true << QDate(2024, 6, 1);
    QTest::newRow("two-digit year")
        << it << QStringLiteral("01/06/97") << true << QDate(1997, 6, 1);
    QTest::newRow("month first") << us << QStringLiteral("06/01/2024") << true << QDate(2024, 6, 1);
    QTest::newRow("no such day") << it << QStringLiteral("31/02/2024") << false << QDate();
    QTest::newRow("wrong length") << it << QStringLiteral("1/6/2024") << false << QDate();
    QTest::newRow("words") << it << QStringLiteral("domani") << false << QDate();
}

void TestArchiveExport::cutoffText()
{
    QFETCH(QLocale, regional);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QDate, cutoff);
    QDate got(1900, 1, 1);
    QCOMPARE(ArchiveExport::cutoffFromText(text, regional, &got), accepted);
    if (accepted)
        QCOMPARE(got, cutoff);
}

// Line 1 and every date field follow the system's short date format, which
// the file's readers parse with that same format (two-digit years read as
// 1930-2029); a format that names the month gives day/month/two-digit year.
void TestArchiveExport::datesReadBackUnderTheRegionalSettings_data()
{
    QTest::addColumn<QLocale>("regional");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("firstMovement"); // A01 on 15 January 2024
    QTest::newRow("C") << QLocale::c() << QStringLiteral("dd/MM/yy") << QByteArray("13/12/26")
                       << QByteArray("15/01/24");
    QTest::newRow("english, US") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QStringLiteral("M/d/yy") << QByteArray("12/13/26")
                                 << QByteArray("1/15/24");
    QTest::newRow("english, UK") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                 << QStringLiteral("dd/MM/yyyy") << QByteArray("13/12/2026")
                                 << QByteArray("15/01/2024");
    QTest::newRow("italian") << QLocale(QLocale::Italian, QLocale::Italy)
                             << QStringLiteral("dd/MM/yy") << QByteArray("13/12/26")
                             << QByteArray("15/01/24");
    QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("dd.MM.yy") << QByteArray("13.12.26")
                            << QByteArray("15.01.24");
}

void TestArchiveExport::datesReadBackUnderTheRegionalSettings()
{
    QFETCH(QLocale, regional);
    QFETCH(QString, format);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, firstMovement);
    TestApp app(regional);
    app.createDatabase();
    addExportFixture(app);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    QCOMPARE(ArchiveExport::run(settingsFor(app, out)).status, ArchiveExport::Status::Done);
    const QList<QByteArray> lines = readFile(out).split('\n');
    QCOMPARE(lines.first(), firstLine + "\r");
    QVERIFY2(lines.at(1).startsWith(QByteArray("A01|" + firstMovement + "|Acquisto | pacchetto|")),
        lines.at(1).constData());

    // A reader of the file: the format as the system gives it.
    auto readBack = [&](const QByteArray &text) {
        QDate d = QDate::fromString(QString::fromLatin1(text), format);
        if (d.isValid() && d.year() < 1930)
            d = d.addYears(100);
        return d;
    };
    QCOMPARE(readBack(firstLine), QDate(2026, 12, 13));
    QSet<QDate> dates;
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        const QByteArray field = lines.at(i).split('|').at(1);
        const QDate d = readBack(field);
        QVERIFY2(d.isValid(), field.constData());
        dates.insert(d);
    }
    QCOMPARE(dates.size(), 14);
    QVERIFY(dates.contains(QDate(2024, 1, 15)));
    QVERIFY(dates.contains(QDate(2023, 12, 31)));
}

// Cancelled while the rows are read, between reading and writing, while the
// lines are written and at the very end: no new file, the earlier one as it
// was. The steps come every few thousand rows, not per row.
void TestArchiveExport::cancelLeavesTheEarlierFile_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("reading") << 1;
    QTest::newRow("read") << 3;
    QTest::newRow("writing") << 5;
    QTest::newRow("written") << 7;
}

void TestArchiveExport::cancelLeavesTheEarlierFile()
{
    QFETCH(int, cancelAt);
    TestApp app;
    app.createDatabase();
    addGeneratedLedger(app, 40, 20000);
    const QString out = app.path(QStringLiteral("StoriaGettoni"));
    writeFile(out, "earlier export\r\n");

    // The whole run: 2 steps while reading, 1 after, 3 while writing, 1 at the end.
    QList<QPair<qint64, qint64>> steps;
    ArchiveExport::Settings s = settingsFor(app, out);
    s.progress = [&](qint64 done, qint64 total) {
        steps.append({ done, total });
        return true;
    };
    QCOMPARE(ArchiveExport::run(s).status, ArchiveExport::Status::Done);
    QCOMPARE(steps.size(), 7);
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(steps.at(i).first >= steps.at(i - 1).first);
    QCOMPARE(steps.last().first, steps.last().second);
    const QByteArray complete = readFile(out);
    QVERIFY(complete.size() > 500000);

    writeFile(out, "earlier export\r\n");
    int calls = 0;
    s.progress = [&](qint64, qint64) { return ++calls < cancelAt; };
    const ArchiveExport::Result r = ArchiveExport::run(s);
    QCOMPARE(r.status, ArchiveExport::Status::Cancelled);
    QCOMPARE(calls, cancelAt);
    QCOMPARE(readFile(out), QByteArray("earlier export\r\n"));
    QCOMPARE(otherFiles(app), QStringList { QStringLiteral("StoriaGettoni") });
}

// A folder that takes no new file beside the target: the file the user may
// overwrite is written in place, and the result says so; a file that is not
// there yet cannot be made; a cancel still leaves the earlier file.
void TestArchiveExport::closedFolderOverwritesTheFileInPlace()
{
    TestApp app;
    app.createDatabase();
    addExportFixture(app);
    QVERIFY(QDir(app.dir()).mkdir(QStringLiteral("chiusa")));
    const QString folder = app.path(QStringLiteral("chiusa"));
    const QString out = QDir(folder).filePath(QStringLiteral("StoriaGettoni"));
    writeFile(out, QByteArray(100000, 'x')); // longer than the export
    const QString missing = QDir(folder).filePath(QStringLiteral("Nuovo"));
    ClosedFolder closed(folder);
    if (!closed.closed())
        QSKIP("no way to close a folder to new files here");

    ArchiveExport::Settings s = settingsFor(app, out);
    s.progress = [](qint64, qint64) { return false; };
    ArchiveExport::Result r = ArchiveExport::run(s);
    QCOMPARE(r.status, ArchiveExport::Status::Cancelled);
    QVERIFY(!r.writtenInPlace);
    QCOMPARE(readFile(out), QByteArray(100000, 'x'));

    r = ArchiveExport::run(settingsFor(app, out));
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    QVERIFY(r.writtenInPlace);
    QCOMPARE(readFile(out), expectedItalianFull());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("StoriaGettoni") });

    r = ArchiveExport::run(settingsFor(app, missing));
    QCOMPARE(r.status, ArchiveExport::Status::FileError);
    QVERIFY(!r.writtenInPlace);
    QVERIFY(!QFile::exists(missing));

    // A folder that takes new files keeps the temporary file and the rename.
    r = ArchiveExport::run(settingsFor(app, app.path(QStringLiteral("StoriaGettoni"))));
    QCOMPARE(r.status, ArchiveExport::Status::Done);
    QVERIFY(!r.writtenInPlace);
}

QTEST_MAIN(TestArchiveExport)
#include "tst_ArchiveExport.moc"
