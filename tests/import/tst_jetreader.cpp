// SPDX-License-Identifier: GPL-3.0-or-later
// The Jet reader against real Jet 4 ledgers: every row of both tables compared
// field by field with the list of what was written, the file left as it was,
// a database without a ledger, and files it must refuse (damaged, encrypted,
// not Jet at all) without crashing or hanging.
#include "import/JetReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the path of a fixture inside the directory compiled in as CORVAN_TEST_JET_DIR, so the
// tests find the ledgers wherever the build runs them.
QString fixture(const QString &name)
{
    return QDir(QStringLiteral(CORVAN_TEST_JET_DIR)).filePath(name);
}

// Hashes the whole file with SHA-256. It returns an empty array only when the file cannot be
// opened. Comparing the hash taken before reading with the one taken after proves the reader left
// the file as it was.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Returns the whole file, or an empty array when it cannot be opened. A missing fixture then fails
// the size check that follows instead of crashing.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns true only when the file opened and every byte went out. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A value of the row list as the reader should hand it over.
QVariant expectedValue(const QString &field, const QJsonValue &json)
{
    // Only these three fields are compared as dates or times. Every other field gets the plain
    // conversions below.
    const bool dateTime = field == QLatin1String("Data") || field == QLatin1String("Dalle")
        || field == QLatin1String("Alle");
    // A JSON null becomes an invalid QVariant, which the comparison sees through isNull().
    if (json.isNull())
        return {};
    if (json.isBool())
        return json.toBool();
    // A date/time field's number: a day count beyond Jet's years, handed over as stored.
    if (json.isDouble())
        return dateTime ? QVariant(json.toDouble()) : QVariant(qint64(json.toInteger()));
    // A non-date string is compared as text as it stands.
    const QString text = json.toString();
    if (!dateTime)
        return text;
    // A 19-character text is a date and a time. For "2024-01-31T09:07:59", left(10) gives
    // 2024-01-31 and mid(11) gives 09:07:59, whatever the separator at index 10 is. The result is
    // expected in UTC.
    if (text.size() == 19)
        return QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
            QTime::fromString(text.mid(11), Qt::ISODate), Qt::UTC);
    // Jet keeps no date apart from a time of day on 30 December 1899: that
    // day itself reads as midnight.
    if (text == QLatin1String("1899-12-30"))
        return QTime(0, 0);
    // Ten characters is a date alone. Anything else is parsed as a time alone, for example
    // "09:00:00".
    if (text.size() == 10)
        return QDate::fromString(text, Qt::ISODate);
    return QTime::fromString(text, Qt::ISODate);
}

// Gives the type name with the value, for example "QString(Toner)", so a failure shows a type
// mismatch even when both texts read the same.
QString describe(const QVariant &v)
{
    return v.isNull()
        ? QStringLiteral("null")
        : QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

} // namespace

// Each row-driven slot pairs with its _data slot, which supplies the fixture, the expected values
// and the expected error.
class TestJetReader : public QObject {
    Q_OBJECT

private slots:
    void readsEveryRowAsWritten_data();
    void readsEveryRowAsWritten();
    void tellsADatabaseWithoutLedger();
    void stopsWhenAsked();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesEncryptedFiles_data();
    void refusesEncryptedFiles();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
};

// Each row names a fixture and the layout the reader must detect for it.
void TestJetReader::readsEveryRowAsWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<JetReader::Layout>("layout");
    QTest::newRow("current") << QStringLiteral("ledger-jet4.mdb") << JetReader::Layout::Current;
    QTest::newRow("older") << QStringLiteral("ledger-older-jet4.mdb") << JetReader::Layout::Older;
    // Dates before 30 December 1899 back to the year 100, the last day Jet
    // takes, a time of day field holding a date and time, a day count beyond
    // Jet's years.
    QTest::newRow("dates before day zero")
        << QStringLiteral("ledger-dates-jet4.mdb") << JetReader::Layout::Current;
}

void TestJetReader::readsEveryRowAsWritten()
{
    QFETCH(QString, file);
    QFETCH(JetReader::Layout, layout);
    // The .jsonl list of written rows sits beside the fixture under the same name.
    const QString path = fixture(file);
    // An empty hash means the fixture could not be opened.
    const QByteArray before = checksum(path);
    QVERIFY(!before.isEmpty());

    // What was written, table by table, in order.
    QHash<QString, QList<QJsonObject>> written;
    // Each non-blank line holds one JSON row with a "table" key. take() removes that key, so the
    // keys left are exactly the row's fields.
    const QList<QByteArray> lines = contents(path + QStringLiteral(".jsonl")).split('\n');
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonObject row = QJsonDocument::fromJson(line).object();
        const QString table = row.take(QStringLiteral("table")).toString();
        written[table].append(row);
    }
    // These counts check the list itself, so a truncated .jsonl cannot pass as a match.
    QCOMPARE(written.value(QStringLiteral("Customers")).size(), 40);
    QCOMPARE(written.value(QStringLiteral("History")).size(), 600);

    {
        // The reader lives in its own block so it is destroyed, and the file released, before the
        // final checksum.
        JetReader reader;
        QVERIFY2(reader.openLedger(path), qPrintable(reader.errorText()));
        QCOMPARE(reader.format(), JetReader::Format::Jet4);
        QCOMPARE(reader.tables(), QStringList({ u"Customers"_s, u"History"_s }));
        QVERIFY(reader.isLedger());
        QCOMPARE(reader.layout(), layout);

        for (const QString &table : { QStringLiteral("Customers"), QStringLiteral("History") }) {
            // Rows may be stored in another order than they were written;
            // Indice tells them apart.
            QHash<qint64, QJsonObject> expected;
            for (const QJsonObject &row : written.value(table))
                expected.insert(row.value(QStringLiteral("Indice")).toInteger(), row);
            QCOMPARE(reader.rowCount(table), qint64(expected.size()));

            int count = 0;
            QString mismatch;
            // The callback returns false at the first difference and records it in mismatch.
            // stopsWhenAsked shows that readRows still returns true when stopped this way, so ok
            // alone cannot reveal a difference.
            const bool ok = reader.readRows(table, [&](const JetRow &row) {
                ++count;
                const qint64 indice = row.value(QStringLiteral("Indice")).toLongLong();
                // take() removes the row it finds. A second row with the same Indice, or an Indice
                // missing from the list, therefore gets an empty object.
                const QJsonObject want = expected.take(indice);
                if (want.isEmpty()) {
                    mismatch = QStringLiteral("%1: unexpected Indice %2").arg(table).arg(indice);
                    return false;
                }
                // Both lists are sorted because the order of row.fields() is not the order of the
                // JSON keys.
                QStringList keys = want.keys();
                QStringList fields = row.fields();
                keys.sort();
                fields.sort();
                if (keys != fields) {
                    mismatch = QStringLiteral("%1 %2: fields %3, expected %4")
                                   .arg(table)
                                   .arg(indice)
                                   .arg(fields.join(u','), keys.join(u','));
                    return false;
                }
                for (const QString &field : keys) {
                    const QVariant want1 = expectedValue(field, want.value(field));
                    const QVariant got = row.value(field);
                    // The null and type checks come before equality because QVariant equality can
                    // convert between types. A qint64 5 would equal a double 5.0, or an empty text
                    // a null one, without these checks.
                    if (got.isNull() != want1.isNull() || got.metaType() != want1.metaType()
                        || got != want1) {
                        mismatch = QStringLiteral("%1 %2 %3: got %4, expected %5")
                                       .arg(table)
                                       .arg(indice)
                                       .arg(field, describe(got), describe(want1));
                        return false;
                    }
                }
                return true;
            });
            // The mismatch is checked before ok, since a stop caused by a difference still leaves
            // ok true.
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            QVERIFY2(ok, qPrintable(reader.errorText()));
            // The count and the empty map together show that every written row was read exactly
            // once.
            QCOMPARE(count, written.value(table).size());
            QVERIFY(expected.isEmpty());
        }
    }
    // The hash is unchanged after the reader is gone, so reading never wrote to the file.
    QCOMPARE(checksum(path), before);
}

// open() accepts any Jet 4 database, while openLedger() also needs the ledger tables. The same
// file passes the first and fails the second.
void TestJetReader::tellsADatabaseWithoutLedger()
{
    const QString path = fixture(QStringLiteral("not-a-ledger-jet4.mdb"));
    const QByteArray before = checksum(path);

    JetReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
    QCOMPARE(reader.format(), JetReader::Format::Jet4);
    QCOMPARE(reader.tables(), QStringList { u"Orders"_s });
    QVERIFY(!reader.isLedger());
    QCOMPARE(reader.layout(), JetReader::Layout::NotLedger);
    QVERIFY(!reader.readRows(QStringLiteral("Customers"), [](const JetRow &) { return true; }));
    QCOMPARE(reader.error(), JetReader::Error::NoSuchTable);

    QStringList items;
    // The lower-case name finds the table listed as "Orders", so names are matched regardless of
    // case.
    QVERIFY(reader.readRows(QStringLiteral("orders"), [&items](const JetRow &row) {
        items.append(row.value(QStringLiteral("Item")).toString());
        return true;
    }));
    QCOMPARE(items, QStringList({ u"Toner"_s, u"Carta A4"_s }));

    // A refused openLedger leaves the reader closed, and its error text names the tables the file
    // does have.
    QVERIFY(!reader.openLedger(path));
    QCOMPARE(reader.error(), JetReader::Error::NotLedger);
    QVERIFY(reader.errorText().contains(QLatin1String("Orders")));
    QVERIFY(!reader.isOpen());
    QCOMPARE(checksum(path), before);
}

// ++count < 5 is true for rows 1 to 4 and false on row 5, so exactly five rows are read. Stopping
// early counts as success, with no error.
void TestJetReader::stopsWhenAsked()
{
    JetReader reader;
    QVERIFY(reader.openLedger(fixture(QStringLiteral("ledger-jet4.mdb"))));
    int count = 0;
    QVERIFY(reader.readRows(
        QStringLiteral("History"), [&count](const JetRow &) { return ++count < 5; }));
    QCOMPARE(count, 5);
    QCOMPARE(reader.error(), JetReader::Error::None);
}

void TestJetReader::refusesDamagedFiles_data()
{
    // Rows with no truncation use -1 for keep. Rows with no overwrite use from = to = 0, so the
    // loop does not run.
    QTest::addColumn<qint64>("keep"); // bytes kept from the start; -1: all
    QTest::addColumn<qint64>("from"); // bytes overwritten with garbage
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("reason"); // part of the error text
    // The fixture is 62 pages of 4096 bytes. A keep of 123456 falls inside page 30, whereas 31 *
    // page cuts exactly at a boundary, where no page is half-read and only the row count shows the
    // loss.
    const qint64 page = 4096;
    QTest::newRow("cut in a page") << qint64(123456) << qint64(0) << qint64(0) << "cut short";
    QTest::newRow("cut after the catalogue")
        << 3 * page + 100 << qint64(0) << qint64(0) << "cut short";
    QTest::newRow("cut on a page boundary")
        << 31 * page << qint64(0) << qint64(0) << "of the 40 rows it counts";
    // Both rows overwrite the third page. The first spares its first 16 bytes.
    QTest::newRow("garbage over the catalogue")
        << qint64(-1) << 2 * page + 16 << 3 * page << "table catalogue";
    QTest::newRow("garbage over the whole catalogue page")
        << qint64(-1) << 2 * page << 3 * page << "table catalogue";
    // This row zeroes pages 40 to 61, the end of the file. Only the History count of 600 exposes
    // it.
    QTest::newRow("zeros over the last pages")
        << qint64(-1) << 40 * page << 62 * page << "of the 600 rows it counts";
}

void TestJetReader::refusesDamagedFiles()
{
    QFETCH(qint64, keep);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, reason);
    QByteArray bytes = contents(fixture(QStringLiteral("ledger-jet4.mdb")));
    // The size check guarantees that the from and to offsets stay inside the array.
    QCOMPARE(bytes.size(), 62 * 4096);
    if (keep >= 0)
        bytes.truncate(keep);
    quint32 noise = 12345;
    // The tag, not a data column, chooses zeros over random bytes.
    const bool zeros = QByteArray(QTest::currentDataTag()).startsWith("zeros");
    for (qint64 i = from; i < to; ++i) {
        // A linear congruential generator with a fixed seed writes the same garbage on every run,
        // so a failure repeats. char() keeps bits 16 to 23 of the state.
        noise = noise * 1103515245u + 12345u;
        bytes[i] = zeros ? '\0' : char(noise >> 16);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.mdb"));
    QVERIFY(writeFile(path, bytes));

    QElapsedTimer timer;
    timer.start();
    JetReader reader;
    bool ok = reader.openLedger(path);
    // Each table is read only while everything so far succeeded, so the first failure's error is
    // the one kept. Damage may surface at opening or while reading.
    for (const QString &table : { QStringLiteral("Customers"), QStringLiteral("History") }) {
        if (ok)
            ok = reader.readRows(table, [](const JetRow &) { return true; });
    }
    QVERIFY(!ok);
    QCOMPARE(reader.error(), JetReader::Error::Damaged);
    QVERIFY(reader.errorText().startsWith(QLatin1String("damaged.mdb: ")));
    QVERIFY2(reader.errorText().contains(reason), qPrintable(reader.errorText()));
    // The time bound catches a reader that loops on damaged links instead of failing.
    QVERIFY(timer.elapsed() < 5000);
}

void TestJetReader::refusesEncryptedFiles_data()
{
    // Page 0 keeps these under a fixed key, so flipping a stored bit flips it
    // in the value the reader sees.
    QTest::addColumn<int>("offset");
    QTest::newRow("database password") << 0x42;
    QTest::newRow("last character of a long password") << 0x42 + 39;
    QTest::newRow("encoding key") << 0x3e;
}

void TestJetReader::refusesEncryptedFiles()
{
    QFETCH(int, offset);
    QByteArray bytes = contents(fixture(QStringLiteral("ledger-jet4.mdb")));
    // XOR with 0x41 flips two bits of the stored byte, and so of the value the reader derives.
    bytes[offset] = char(bytes.at(offset) ^ 0x41);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.mdb"));
    QVERIFY(writeFile(path, bytes));

    JetReader reader;
    QVERIFY(!reader.openLedger(path));
    QCOMPARE(reader.error(), JetReader::Error::Encrypted);
    // The format is still reported, so the header was recognised before the refusal.
    QCOMPARE(reader.format(), JetReader::Format::Jet4);
    QVERIFY(!reader.isOpen());
}

void TestJetReader::refusesOtherFiles_data()
{
    // Unless alone is set, the bytes replace the start of a real ledger, so only the header
    // differs from a valid file.
    QTest::addColumn<QByteArray>("bytes"); // over the start of a real ledger; "-": missing file
    QTest::addColumn<bool>("alone"); // the bytes are the whole file
    QTest::addColumn<JetReader::Error>("error");
    QTest::addColumn<JetReader::Format>("format");
    QTest::newRow("missing") << QByteArray("-") << true << JetReader::Error::FileUnavailable
                             << JetReader::Format::Unknown;
    QTest::newRow("empty") << QByteArray() << true << JetReader::Error::NotJet
                           << JetReader::Format::Unknown;
    QTest::newRow("text") << QByteArray("Codice|Data|Descrizione\r\n") << true
                          << JetReader::Error::NotJet << JetReader::Format::Unknown;
    QTest::newRow("sqlite") << QByteArray("SQLite format 3\0", 16) << false
                            << JetReader::Error::NotJet << JetReader::Format::Unknown;
    QTest::newRow("access 2007") << QByteArray("\0\1\0\0Standard ACE DB\0\2", 21) << false
                                 << JetReader::Error::Unsupported << JetReader::Format::Unknown;
    QTest::newRow("later jet") << QByteArray("\0\1\0\0Standard Jet DB\0\3", 21) << false
                               << JetReader::Error::Unsupported << JetReader::Format::Unknown;
}

void TestJetReader::refusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, alone);
    QFETCH(JetReader::Error, error);
    QFETCH(JetReader::Format, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.mdb"));
    // With "-" no file is written at all, so the path is missing and open reports FileUnavailable.
    if (bytes != "-") {
        QByteArray file = alone ? bytes : contents(fixture(QStringLiteral("ledger-jet4.mdb")));
        // replace keeps the array's length, so the rest of the real ledger stays in place.
        file.replace(0, bytes.size(), bytes);
        QVERIFY(writeFile(path, file));
    }
    JetReader reader;
    // open(), not openLedger(), is used here, so the refusal happens at the format check rather
    // than at the ledger check.
    QVERIFY(!reader.open(path));
    QCOMPARE(reader.error(), error);
    QCOMPARE(reader.format(), format);
    QVERIFY(!reader.errorText().isEmpty());
    QVERIFY(!reader.isOpen());
}

// The reader needs no GUI, so the tests run with a console-only application.
QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jetreader.moc"
