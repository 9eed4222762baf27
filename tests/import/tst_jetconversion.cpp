// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a Jet ledger into a ledger of the program's own: both
// real ledgers converted and compared row by row, field by field, with the
// list of what was written; the Jet file left as it was; the rules' refusals
// fed to the writing step directly; cancel, a damaged file and a file without
// a ledger leave no file behind.
#include "data/Database.h"
#include "data/DatabaseCheck.h"
#include "data/Schema.h"
#include "import/JetConversion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers the list-of-rows type with Qt's meta-type system.
Q_DECLARE_METATYPE(QList<QVariantList>)

namespace {

using Table = LedgerSource::Table;

// Fixture files live in the folder the build passes in as CORVAN_TEST_JET_DIR.
QString fixture(const QString &name)
{
    return QDir(QStringLiteral(CORVAN_TEST_JET_DIR)).filePath(name);
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SHA-256 of the whole file. It is compared before and after a conversion to show the source was
// never written to.
QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256);
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file in the folder, hidden ones (a .part file) included.
QStringList filesIn(const QString &dir)
{
    // Sorted so the list compares equal whatever order the file system gives.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// The field order of the ledger's tables. The data rows index values by position: field 1 of
// Customers is RagioneSociale, and field 9 of History is Autore.
const QStringList kCustomerFields
    = { u"Indice"_s, u"RagioneSociale"_s, u"Codice"_s, u"ClienteAttivo"_s, u"RiepilogoGettoni"_s };
const QStringList kMovementFields
    = { u"Indice"_s, u"RifCliente"_s, u"Descrizione"_s, u"Data"_s, u"Dalle"_s, u"Alle"_s,
          u"TokenPlus"_s, u"TokenMinus"_s, u"Tipo"_s, u"Autore"_s, u"NumeroRapportino"_s };

// A value of the row list as the ledger stores it.
QVariant storedForm(const QJsonValue &json)
{
    // JSON null and a missing key both give a null value, so a field absent from a listed row is
    // expected as null in the ledger.
    if (json.isNull() || json.isUndefined())
        return {};
    // Booleans become 0 or 1 and numbers become 64-bit integers. Everything else, dates and times
    // included, stays text. For example, true becomes qint64(1).
    if (json.isBool())
        return qint64(json.toBool() ? 1 : 0);
    if (json.isDouble())
        return qint64(json.toInteger());
    return json.toString();
}

QString describe(const QVariant &v)
{
    // Gives the type and the value, such as QString(12), so a failure tells a text 12 apart from
    // an integer 12.
    return v.isNull()
        ? QStringLiteral("null")
        : QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// Rows listed by hand, in the order of the ledger's own fields.
class ListSource final : public LedgerSource {
public:
    // The rows as listed. readRows hands them over in list order, stops as soon as the callback
    // returns false, and never reports a read error.
    QList<QVariantList> customers;
    QList<QVariantList> movements;
    QStringList fields(Table table) override
    {
        return table == Table::Customers ? kCustomerFields : kMovementFields;
    }
    qint64 rowCount(Table table) override
    {
        return table == Table::Customers ? customers.size() : movements.size();
    }
    bool readRows(Table table, const RowFunction &onRow) override
    {
        for (const QVariantList &row : table == Table::Customers ? customers : movements)
            if (!onRow(row))
                break;
        return true;
    }
    QString errorText() const override { return {}; }
};

// Rows made one at a time, never held: `movements` calls spread over `codes` customers.
class GeneratedSource final : public LedgerSource {
public:
    // Each call builds its rows again from the two counts alone. The customer count must not be
    // zero, since every code is taken modulo it.
    GeneratedSource(int codes, int movements) : m_codes(codes), m_movements(movements) { }
    QStringList fields(Table table) override
    {
        return table == Table::Customers ? kCustomerFields : kMovementFields;
    }
    qint64 rowCount(Table table) override
    {
        return table == Table::Customers ? m_codes : m_movements;
    }
    bool readRows(Table table, const RowFunction &onRow) override
    {
        QVariantList row;
        const int count = table == Table::Customers ? m_codes : m_movements;
        for (int i = 0; i < count; ++i) {
            // Row i gets the code i modulo the customer count, five digits wide. With 1000 codes,
            // movement 1234 goes to C00234, and customer 7 is C00007.
            const QString code = QStringLiteral("C%1").arg(i % m_codes, 5, 10, QLatin1Char('0'));
            if (table == Table::Customers)
                row = { qint64(i + 1), QStringLiteral("Cliente %1").arg(i), code, true,
                    QVariant() };
            else
                row = { qint64(i + 1), code, QStringLiteral("Telefonata\r\nnumero %1").arg(i),
                    QDate(2000, 1, 1).addDays(i % 9000), QTime(9, 0).addSecs(i % 3600),
                    QTime(10, 0).addSecs(i % 3600), qint64(0), qint64(i % 7), QStringLiteral("T"),
                    QStringLiteral("Mario"), QVariant() };
            // Stops making rows as soon as the conversion says to stop, as it does on cancel.
            if (!onRow(row))
                break;
        }
        return true;
    }
    QString errorText() const override { return {}; }

private:
    int m_codes;
    int m_movements;
};

QVariantList customer(qint64 indice, const QString &code)
{
    // A customer that passes every rule: active, with a summary of 5, named Cliente followed by
    // its code.
    return { indice, QString(QStringLiteral("Cliente ") + code), code, true, qint64(5) };
}

QVariantList movement(qint64 indice, const QString &code)
{
    // A movement that passes every rule: dated on the leap day 2020-02-29, ending after midnight
    // at a time earlier than its start, with no tokens added, 7 taken and no report number.
    return { indice, code, QStringLiteral("Telefonata"), QDate(2020, 2, 29), QTime(23, 47, 6),
        QTime(0, 28, 6), qint64(0), qint64(7), QStringLiteral("T"), QStringLiteral("Anna Maria"),
        QVariant() };
}

// "C0 EmptyField RagioneSociale": table, position, reason and field of a refused row.
QString brief(const RefusedRow &row)
{
    // Indexed by the reason's enum value, so these names must stay in the enum's order.
    static const char *const reasons[] = { "EmptyField", "TooLong", "BadValue", "DuplicateCode",
        "MissingCustomer", "CustomerNotConverted", "RefusedByEngine" };
    // Each arg fills the lowest marker left. trimmed drops the trailing space when the refusal
    // names no field, which gives H40 RefusedByEngine.
    return QStringLiteral("%1%2 %3 %4")
        .arg(row.table == Table::Customers ? u"C"_s : u"H"_s)
        .arg(row.row)
        .arg(QLatin1String(reasons[int(row.reason)]), row.field)
        .trimmed();
}

// "History, Indice 12, C0025: Data 1850-06-15 12:30:00": a refused row, the
// field and the value as read.
QString refusal(const RefusedRow &row)
{
    // Matches the strings in convertsEveryRowAsWritten_data, with the value as it was read from
    // the source.
    return QStringLiteral("%1, Indice %2, %3: %4 %5")
        .arg(row.table == Table::Customers ? u"Customers"_s : u"History"_s, row.indice.toString(),
            row.code, row.field, row.value);
}

// Returns -1 when the file will not open or the count gives no row, a value no real count can
// equal.
qint64 rowsIn(const QString &path, const QString &table)
{
    auto db = Database::open(path);
    if (!db)
        return -1;
    Statement q = db->select(QStringLiteral("SELECT COUNT(*) FROM ") + Database::quoted(table));
    return q.next() ? q.int64(0) : -1;
}

} // namespace

// Each slot converts a source into a new ledger in a temporary folder, either a fixture file
// through convertFile or rows given in code through convert. It then checks the outcome, the
// counts, the refused rows and the files left behind.
class TestJetConversion : public QObject {
    Q_OBJECT

private slots:
    void convertsEveryRowAsWritten_data();
    void convertsEveryRowAsWritten();
    void convertsDatesOfAnotherWriter();
    void refusesRowsTheRulesRefuse_data();
    void refusesRowsTheRulesRefuse();
    void keepsWhatTheRulesAllow();
    void refusesSingleRowsOfAGroup();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void unreadableFilesLeaveNoFile_data();
    void unreadableFilesLeaveNoFile();
    void twentyThousandMovementsConvertWhole();
    void convertedLedgerIsLikeANewOne();
    void engineJudgesWhatTheRulesCannot_data();
    void engineJudgesWhatTheRulesCannot();
};

void TestJetConversion::convertsEveryRowAsWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("older");
    // refused holds the rows a first pass refuses; a second pass leaves each of them out.
    QTest::addColumn<QStringList>("refused"); // the rows refused, then left out
    QTest::newRow("current layout") << QStringLiteral("ledger-jet4.mdb") << false << QStringList();
    QTest::newRow("older layout") << QStringLiteral("ledger-older-jet4.mdb") << true
                                  << QStringList();
    // Dates back to the year 100 and up to 9999 arrive exactly; a date with a
    // time, a start time that is a date and a day count beyond Jet's years are
    // refused rows.
    QTest::newRow("dates before day zero")
        << QStringLiteral("ledger-dates-jet4.mdb") << false
        << QStringList { u"History, Indice 12, C0025: Data 1850-06-15 12:30:00"_s,
               u"History, Indice 18, C0038: Dalle 1899-12-29 06:00:00"_s,
               u"History, Indice 19, C0031: Data 10000000"_s };
}

void TestJetConversion::convertsEveryRowAsWritten()
{
    QFETCH(QString, file);
    QFETCH(bool, older);
    QFETCH(QStringList, refused);
    const QString jet = fixture(file);
    const QByteArray before = checksum(jet);
    // QTemporaryDir removes the folder and everything in it when the test ends.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("converted.mdb"));

    JetConversion::Options options;
    JetConversion::Result result = JetConversion::convertFile(jet, target, options);
    QStringList got;
    QSet<qint64> leftOut;
    for (const RefusedRow &r : result.refused) {
        got << refusal(r);
        // Collects every refused Indice. In these rows only History rows are refused, and only
        // History rows are skipped when the written list is read.
        leftOut.insert(r.indice.toLongLong());
    }
    QCOMPARE(got, refused);
    // With refused rows, the first pass must write nothing. The second pass, with leaveOutRefused,
    // writes the rest and lists the same refusals again.
    if (!refused.isEmpty()) {
        QCOMPARE(result.outcome, JetConversion::Outcome::Refused);
        QVERIFY(filesIn(dir.path()).isEmpty());
        options.leaveOutRefused = true;
        result = JetConversion::convertFile(jet, target, options);
        QCOMPARE(int(result.refused.size()), refused.size());
    }
    QVERIFY2(result.outcome == JetConversion::Outcome::Done, qPrintable(result.error));
    QCOMPARE(result.customers, qint64(40));
    // Each fixture holds 40 customers and 600 movements, so the dates fixture, with three
    // movements left out, expects 597.
    QCOMPARE(result.movements, qint64(600 - refused.size()));
    QCOMPARE(checksum(jet), before);
    // The folder holds only the new ledger: no .part or other temporary file is left.
    QCOMPARE(filesIn(dir.path()), QStringList { u"converted.mdb"_s });

    // What was written, by table and Indice.
    QHash<QString, QHash<qint64, QJsonObject>> written;
    // The .jsonl file beside each fixture lists what was written into it, one JSON object per
    // line, with the table under "table" and the fields by name.
    for (const QByteArray &line : contents(jet + QStringLiteral(".jsonl")).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonObject row = QJsonDocument::fromJson(line).object();
        const QString table = row.take(QStringLiteral("table")).toString();
        const qint64 indice = row.value(QStringLiteral("Indice")).toInteger();
        if (table == QLatin1String("History") && leftOut.contains(indice))
            continue;
        written[table].insert(indice, row);
    }

    {
        auto db = Database::open(target);
        QVERIFY(db);
        for (const QString &table : { QStringLiteral("Customers"), QStringLiteral("History") }) {
            const QStringList fields = table == "Customers"_L1 ? kCustomerFields : kMovementFields;
            QStringList present;
            // The columns must come in the ledger's own order, not merely under the right names.
            for (const FieldInfo &f : Schema::fields(*db, table))
                present << f.name;
            QCOMPARE(present, fields);

            QHash<qint64, QJsonObject> expected = written.value(table);
            const int rows = table == "Customers"_L1 ? 40 : 600 - int(leftOut.size());
            // Keyed by Indice, so each row read takes its expected row out. A row read twice fails
            // the contains check, and a row never read is left behind in expected.
            QCOMPARE(expected.size(), rows);
            Statement q = db->select(
                QStringLiteral("SELECT * FROM %1 ORDER BY Indice").arg(Database::quoted(table)));
            int count = 0;
            while (q.next()) {
                ++count;
                const qint64 indice = q.int64(0);
                QVERIFY2(expected.contains(indice), qPrintable(QString::number(indice)));
                const QJsonObject want = expected.take(indice);
                for (const QString &field : fields) {
                    // The older layout's rows arrive as the upgrade leaves them.
                    const bool upgraded = older && table == "Customers"_L1
                        && (field == "ClienteAttivo"_L1 || field == "RiepilogoGettoni"_L1);
                    // The older layout's list lacks the two upgraded fields, and storedForm turns
                    // a missing value into null, so those two fields must arrive null.
                    QVERIFY(upgraded != want.contains(field));
                    const QVariant wanted = storedForm(want.value(field));
                    const QVariant got = q.value(field);
                    // The type must match as well as the value, so a number stored as text, or a
                    // date stored as a number, fails here.
                    QVERIFY2(got.isNull() == wanted.isNull() && got.metaType() == wanted.metaType()
                            && got == wanted,
                        qPrintable(QStringLiteral("%1 %2 %3: got %4, expected %5")
                                       .arg(table)
                                       .arg(indice)
                                       .arg(field, describe(got), describe(wanted))));
                }
            }
            QCOMPARE(count, rows);
            QVERIFY(expected.isEmpty());
        }
        // The relation and the engine's own checks hold in the result.
        QVERIFY(!db->select(QStringLiteral("PRAGMA foreign_key_check")).next());
        Statement check = db->select(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.string(0), QStringLiteral("ok"));
        // A new customer gets the Indice after the last one kept.
        QVERIFY(db->exec(QStringLiteral(
            "INSERT INTO Customers (RagioneSociale, Codice) VALUES ('Nuovo', 'NUOVO')")));
        Statement last = db->select(QStringLiteral("SELECT MAX(Indice) FROM Customers"));
        QVERIFY(last.next());
        // With customers 1 to 40 kept, the new row takes 41, one past the highest Indice.
        QCOMPARE(last.int64(0), qint64(41));
    }
    // The program's own database check must report the result as Ready.
    QCOMPARE(DatabaseCheck::run(target).result, DatabaseCheck::Result::Ready);
}

// A ledger another Jet writer made with dates before 30 December 1899.
void TestJetConversion::convertsDatesOfAnotherWriter()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("converted.mdb"));
    const JetConversion::Result result = JetConversion::convertFile(
        fixture(QStringLiteral("ledger-old-dates-jet4.mdb")), target, JetConversion::Options());
    QVERIFY2(result.outcome == JetConversion::Outcome::Done, qPrintable(result.error));
    QCOMPARE(result.customers, qint64(40));
    QCOMPARE(result.movements, qint64(600));
    auto db = Database::open(target);
    QVERIFY(db);
    Statement q = db->select(
        QStringLiteral("SELECT Data FROM History WHERE Indice BETWEEN 1 AND 7 ORDER BY Indice"));
    QStringList dates;
    while (q.next())
        dates << q.string(0);
    // Dates read back as year-month-day text with four-digit years, so year 100 reads 0100. The
    // list follows Indice 1 to 7.
    QCOMPARE(dates,
        QStringList({ u"1899-12-30"_s, u"1899-12-29"_s, u"1850-03-01"_s, u"1753-01-01"_s,
            u"0100-01-02"_s, u"1900-01-01"_s, u"1899-01-01"_s }));
}

void TestJetConversion::refusesRowsTheRulesRefuse_data()
{
    // Two customers ÀAA and BBB with one movement each; one value changed.
    QTest::addColumn<int>("table"); // 0 Customers, 1 History
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    // value replaces that one field, and refused lists the brief form of every refusal in row
    // order.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("refused");

    // 256 letters, one more than the longest description keepsWhatTheRulesAllow writes.
    const QString longText(256, QLatin1Char('x'));
    // Field 1 of customer 0 is RagioneSociale. The empty name refuses that customer, and movement
    // 0, whose code is ÀAA, is refused in turn because its customer was not converted.
    QTest::newRow("empty name") << 0 << 0 << 1 << QVariant(u""_s)
                                << QStringList { u"C0 EmptyField RagioneSociale"_s,
                                       u"H0 CustomerNotConverted RifCliente"_s };
    QTest::newRow("name missing") << 0 << 1 << 1 << QVariant()
                                  << QStringList { u"C1 EmptyField RagioneSociale"_s,
                                         u"H1 CustomerNotConverted RifCliente"_s };
    QTest::newRow("name too long")
        << 0 << 0 << 1 << QVariant(QString(41, QLatin1Char('n')))
        << QStringList { u"C0 TooLong RagioneSociale"_s, u"H0 CustomerNotConverted RifCliente"_s };
    // With no code, the customer has nothing a movement could match, so the movement's reason is
    // MissingCustomer rather than CustomerNotConverted.
    QTest::newRow("code missing") << 0 << 0 << 2 << QVariant()
                                  << QStringList { u"C0 EmptyField Codice"_s,
                                         u"H0 MissingCustomer RifCliente"_s };
    QTest::newRow("code too long")
        << 0 << 0 << 2 << QVariant(u"AAAAAAAA"_s)
        << QStringList { u"C0 TooLong Codice"_s, u"H0 MissingCustomer RifCliente"_s };
    // Customer 1's code becomes Àaa, equal to ÀAA apart from case, so both customers are refused.
    // Movement 1 still names BBB, which no customer has any more.
    QTest::newRow("codes equal but for the case of a letter A-Z")
        << 0 << 1 << 2 << QVariant(u"Àaa"_s)
        << QStringList { u"C0 DuplicateCode Codice"_s, u"C1 DuplicateCode Codice"_s,
               u"H0 CustomerNotConverted RifCliente"_s, u"H1 MissingCustomer RifCliente"_s };
    QTest::newRow("codes equal but for the case of an accented letter")
        << 0 << 1 << 2 << QVariant(u"àAA"_s)
        << QStringList { u"C0 DuplicateCode Codice"_s, u"C1 DuplicateCode Codice"_s,
               u"H0 CustomerNotConverted RifCliente"_s, u"H1 MissingCustomer RifCliente"_s };
    QTest::newRow("active neither yes nor no")
        << 0 << 0 << 3 << QVariant(qint64(2))
        << QStringList { u"C0 BadValue ClienteAttivo"_s, u"H0 CustomerNotConverted RifCliente"_s };
    QTest::newRow("summary a fraction") << 0 << 1 << 4 << QVariant(2.5)
                                        << QStringList { u"C1 BadValue RiepilogoGettoni"_s,
                                               u"H1 CustomerNotConverted RifCliente"_s };
    QTest::newRow("movement of a missing customer")
        << 1 << 1 << 1 << QVariant(u"CCC"_s) << QStringList { u"H1 MissingCustomer RifCliente"_s };
    // The engine ties a movement to its customer without regard to the case of A-Z only.
    QTest::newRow("movement naming the code with an accented letter in other case")
        << 1 << 0 << 1 << QVariant(u"àAA"_s) << QStringList { u"H0 MissingCustomer RifCliente"_s };
    QTest::newRow("empty description")
        << 1 << 0 << 2 << QVariant(u""_s) << QStringList { u"H0 EmptyField Descrizione"_s };
    QTest::newRow("description too long")
        << 1 << 0 << 2 << QVariant(longText) << QStringList { u"H0 TooLong Descrizione"_s };
    QTest::newRow("no date") << 1 << 1 << 3 << QVariant()
                             << QStringList { u"H1 EmptyField Data"_s };
    QTest::newRow("date with a time")
        << 1 << 0 << 3 << QVariant(QDateTime(QDate(2001, 5, 3), QTime(10, 0)))
        << QStringList { u"H0 BadValue Data"_s };
    QTest::newRow("date a time of day")
        << 1 << 0 << 3 << QVariant(QTime(10, 0)) << QStringList { u"H0 BadValue Data"_s };
    QTest::newRow("start a date") << 1 << 0 << 4 << QVariant(QDate(2001, 5, 3))
                                  << QStringList { u"H0 BadValue Dalle"_s };
    QTest::newRow("end a date and time")
        << 1 << 1 << 5 << QVariant(QDateTime(QDate(1899, 12, 31), QTime(0, 28)))
        << QStringList { u"H1 BadValue Alle"_s };
    QTest::newRow("tokens missing")
        << 1 << 0 << 7 << QVariant() << QStringList { u"H0 EmptyField TokenMinus"_s };
    // 3000000000 is above 2147483647, the largest signed 32-bit value.
    QTest::newRow("tokens beyond 32 bits") << 1 << 0 << 6 << QVariant(qint64(3000000000))
                                           << QStringList { u"H0 BadValue TokenPlus"_s };
    QTest::newRow("tokens a text")
        << 1 << 0 << 6 << QVariant(u"3"_s) << QStringList { u"H0 BadValue TokenPlus"_s };
    // Tipo takes one letter, so T is written and TR is refused.
    QTest::newRow("type of two letters")
        << 1 << 1 << 8 << QVariant(u"TR"_s) << QStringList { u"H1 TooLong Tipo"_s };
    // Sixteen letters are refused here, while engineJudgesWhatTheRulesCannot writes fifteen.
    QTest::newRow("author too long") << 1 << 0 << 9 << QVariant(QString(16, QLatin1Char('a')))
                                     << QStringList { u"H0 TooLong Autore"_s };
    QTest::newRow("report number a fraction")
        << 1 << 0 << 10 << QVariant(1.5) << QStringList { u"H0 BadValue NumeroRapportino"_s };
    // Only the engine knows that two movements cannot share an Indice.
    QTest::newRow("Indice twice") << 1 << 1 << 0 << QVariant(qint64(1))
                                  << QStringList { u"H1 RefusedByEngine"_s };
}

void TestJetConversion::refusesRowsTheRulesRefuse()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QVariant, value);
    QFETCH(QStringList, refused);

    ListSource source;
    source.customers = { customer(1, u"ÀAA"_s), customer(2, u"BBB"_s) };
    source.movements = { movement(1, u"ÀAA"_s), movement(2, u"BBB"_s) };
    (table == 0 ? source.customers : source.movements)[row][field] = value;

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.mdb"));
    JetConversion::Options options;
    // With leaveOutRefused off, any refused row makes the whole conversion Refused.
    JetConversion::Result result = JetConversion::convert(source, false, target, options);
    QCOMPARE(result.outcome, JetConversion::Outcome::Refused);
    QStringList got;
    for (const RefusedRow &r : result.refused)
        got << brief(r);
    QCOMPARE(got, refused);
    // Nothing written at all.
    QVERIFY(filesIn(dir.path()).isEmpty());
    QCOMPARE(result.customers, qint64(0));

    // Left out, the other rows are written.
    options.leaveOutRefused = true;
    result = JetConversion::convert(source, false, target, options);
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);
    QCOMPARE(int(result.refused.size()), refused.size());
    // The rows left are two minus those refused, counted by the C or H at the front of each brief
    // form. In the duplicate-code rows, that leaves no customer and no movement.
    const qint64 customersLeft = 2 - got.filter(QRegularExpression(u"^C"_s)).size();
    const qint64 movementsLeft = 2 - got.filter(QRegularExpression(u"^H"_s)).size();
    QCOMPARE(result.customers, customersLeft);
    QCOMPARE(result.movements, movementsLeft);
    QCOMPARE(filesIn(dir.path()), QStringList { u"new.mdb"_s });
    QCOMPARE(rowsIn(target, u"Customers"_s), customersLeft);
    QCOMPARE(rowsIn(target, u"History"_s), movementsLeft);
}

// Values at the edges of the rules arrive exactly as they were.
void TestJetConversion::keepsWhatTheRulesAllow()
{
    ListSource source;
    const QString wide
        = QString::fromUtf8("\xF0\x9D\x94\xB8").repeated(40); // 40 letters of 2 units
    // Customers are listed out of Indice order, and the ledger returns them by Indice: 5, 7, then
    // 1000. ClienteAttivo false, true and empty arrive as 0, 1 and null. The summary 12.0 arrives
    // as the integer 12, and -3 as it is.
    source.customers = { { qint64(1000), wide, u"ÀB"_s, false, 12.0 },
        { qint64(5), u"l'\"ultimo\""_s, u"OROL'"_s, true, QVariant() },
        { qint64(7), u"Minuscolo"_s, u"ABC"_s, QVariant(), qint64(-3) } };
    // A time of 00:00 given as Data arrives as the date 1899-12-30, an empty Tipo stays an empty
    // text, and a null one stays null. Year 100 arrives as 0100-01-01, and 255 letters is the
    // longest description written.
    source.movements = {
        { qint64(3), u"abc"_s, u"riga 1\r\nriga 2 | fine"_s, QTime(0, 0), QTime(0, 0), QVariant(),
            qint64(0), qint64(1), u""_s, u""_s, qint64(100) },
        { qint64(9), u"Àb"_s, QString(255, QChar(0x00e8)), QDate(100, 1, 1), QTime(23, 59, 59),
            QTime(0, 0, 1), qint64(30), qint64(0), QVariant(), QVariant(), QVariant() },
    };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.mdb"));
    const JetConversion::Result result
        = JetConversion::convert(source, false, target, JetConversion::Options());
    QStringList refused;
    for (const RefusedRow &r : result.refused)
        refused << brief(r);
    QCOMPARE(refused, QStringList());
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);

    auto db = Database::open(target);
    QVERIFY(db);
    auto rows = [&db](const QString &sql) {
        QList<QVariantList> out;
        Statement q = db->select(sql);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.columnCount(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    };
    const QList<QVariantList> customers = rows(u"SELECT * FROM Customers ORDER BY Indice"_s);
    QCOMPARE(customers,
        (QList<QVariantList> { { qint64(5), u"l'\"ultimo\""_s, u"OROL'"_s, qint64(1), QVariant() },
            { qint64(7), u"Minuscolo"_s, u"ABC"_s, QVariant(), qint64(-3) },
            { qint64(1000), wide, u"ÀB"_s, qint64(0), qint64(12) } }));
    const QList<QVariantList> movements = rows(u"SELECT * FROM History ORDER BY Indice"_s);
    QCOMPARE(movements,
        (QList<QVariantList> {
            { qint64(3), u"abc"_s, u"riga 1\r\nriga 2 | fine"_s, u"1899-12-30"_s, u"00:00:00"_s,
                QVariant(), qint64(0), qint64(1), u""_s, u""_s, qint64(100) },
            { qint64(9), u"Àb"_s, QString(255, QChar(0x00e8)), u"0100-01-01"_s, u"23:59:59"_s,
                u"00:00:01"_s, qint64(30), qint64(0), QVariant(), QVariant(), QVariant() } }));
    // A text of no characters stays one; an empty field stays empty.
    QVERIFY(!movements.at(0).at(9).isNull());
    QVERIFY(movements.at(1).at(9).isNull());
}

// Movements go to the engine in groups: a row it refuses in a full group
// stays out alone, and the refused rows are listed in the rows' order.
void TestJetConversion::refusesSingleRowsOfAGroup()
{
    ListSource source;
    source.customers = { customer(1, u"AAA"_s), customer(2, u"BBB"_s) };
    // Odd-numbered movements go to AAA and even-numbered ones to BBB, with Indice 1 to 150.
    for (int i = 0; i < 150; ++i)
        source.movements << movement(i + 1, i % 2 ? u"AAA"_s : u"BBB"_s);
    // Movement 40 would have Indice 41. With 3 it repeats movement 2's Indice, so only the engine
    // refuses it, while the rules refuse movements 66 and 130.
    source.movements[40][0] = qint64(3); // the Indice of another movement, in a full group
    source.movements[66][1] = u"ZZZ"_s; // no such customer
    source.movements[130][2] = u""_s; // no description
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.mdb"));
    JetConversion::Options options;
    options.leaveOutRefused = true;
    const JetConversion::Result result = JetConversion::convert(source, false, target, options);
    QStringList refused;
    for (const RefusedRow &r : result.refused)
        refused << brief(r);
    // The refusals come in the rows' order, even though the engine's refusal is found only when
    // its group is written.
    QCOMPARE(refused,
        QStringList({ u"H40 RefusedByEngine"_s, u"H66 MissingCustomer RifCliente"_s,
            u"H130 EmptyField Descrizione"_s }));
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);
    // 150 movements minus the three refused.
    QCOMPARE(result.movements, qint64(147));
    auto db = Database::open(target);
    QVERIFY(db);
    Statement q = db->select(QStringLiteral("SELECT Indice FROM History ORDER BY Indice"));
    QList<qint64> kept;
    while (q.next())
        kept << q.int64(0);
    QList<qint64> expected;
    // The missing Indice values are 41, 67 and 131, one above each refused row's position. Indice
    // 3 stays, since it belongs to movement 2.
    for (qint64 i = 1; i <= 150; ++i)
        if (i != 41 && i != 67 && i != 131)
            expected << i;
    QCOMPARE(kept, expected);
}

void TestJetConversion::cancelLeavesNoFile_data()
{
    QTest::addColumn<int>("at"); // the progress call that cancels
    QTest::addColumn<bool>("existing"); // a file of the target's name was there before
    QTest::newRow("while the codes are read") << 1 << false;
    QTest::newRow("while the movements are written") << 4 << false;
    QTest::newRow("an older file stays") << 4 << true;
}

void TestJetConversion::cancelLeavesNoFile()
{
    QFETCH(int, at);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.mdb"));
    if (existing)
        QVERIFY(writeFile(target, "older"));
    // 1000 customers and 3000 movements. The conversion reports a total of 5000 to the callback,
    // and any other total cancels at once and fails the count check below.
    GeneratedSource source(1000, 3000);
    int calls = 0;
    qint64 lastDone = 0;
    JetConversion::Options options;
    // Returns false, which cancels, on the call numbered at. With at set to 4, calls 1 to 3 go on
    // and the fourth stops the run.
    options.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        return total == 5000 && ++calls < at;
    };
    const JetConversion::Result result = JetConversion::convert(source, false, target, options);
    QCOMPARE(result.outcome, JetConversion::Outcome::Cancelled);
    QCOMPARE(calls, at);
    // Each call reports 500 more rows done, so with at set to 4 the last call reports 2000.
    QCOMPARE(lastDone, qint64(at * 500));
    // A file that was there before keeps its name and bytes; otherwise the folder stays empty.
    QCOMPARE(filesIn(dir.path()), existing ? QStringList { u"new.mdb"_s } : QStringList());
    if (existing)
        QCOMPARE(contents(target), QByteArray("older"));

    // The same on a real ledger, from the first progress step on.
    const QString jet = fixture(QStringLiteral("ledger-jet4.mdb"));
    // Cancels on the very first progress call.
    options.progress = [](qint64, qint64) { return false; };
    QCOMPARE(JetConversion::convertFile(jet, target, options).outcome,
        JetConversion::Outcome::Cancelled);
    QCOMPARE(filesIn(dir.path()), existing ? QStringList { u"new.mdb"_s } : QStringList());
}

void TestJetConversion::unreadableFilesLeaveNoFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("zerosFrom"); // bytes from here to the end zeroed; -1 none
    QTest::addColumn<JetReader::Error>("error");
    QTest::newRow("last pages zeroed")
        << "ledger-jet4.mdb" << qint64(40 * 4096) << JetReader::Error::Damaged;
    QTest::newRow("older layout, last pages zeroed")
        << "ledger-older-jet4.mdb" << qint64(45 * 4096) << JetReader::Error::Damaged;
    QTest::newRow("not a ledger") << "not-a-ledger-jet4.mdb" << qint64(-1)
                                  << JetReader::Error::NotLedger;
}

void TestJetConversion::unreadableFilesLeaveNoFile()
{
    QFETCH(QString, file);
    QFETCH(qint64, zerosFrom);
    QFETCH(JetReader::Error, error);
    QTemporaryDir dir;
    QByteArray bytes = contents(fixture(file));
    QVERIFY(!bytes.isEmpty());
    // Overwrites everything from zerosFrom to the end with zero bytes, keeping the file's size.
    if (zerosFrom >= 0)
        bytes.replace(zerosFrom, bytes.size() - zerosFrom, QByteArray(bytes.size() - zerosFrom, 0));
    // The damaged bytes go into a copy in the temporary folder, so the fixture itself stays
    // intact.
    const QString jet = dir.filePath(QStringLiteral("copy.mdb"));
    QVERIFY(writeFile(jet, bytes));
    const QByteArray before = checksum(jet);

    const JetConversion::Result result = JetConversion::convertFile(
        jet, dir.filePath(QStringLiteral("new.mdb")), JetConversion::Options());
    QCOMPARE(result.outcome, JetConversion::Outcome::SourceFailed);
    QCOMPARE(result.sourceError, error);
    // The error starts with the source's file name, not its whole path.
    QVERIFY(result.error.startsWith(QLatin1String("copy.mdb: ")));
    // Only the copy is left: no new ledger and no temporary file.
    QCOMPARE(filesIn(dir.path()), QStringList { u"copy.mdb"_s });
    QCOMPARE(checksum(jet), before);
}

// A ledger of some size converts whole (its speed is corvan-bench import-jet's).
void TestJetConversion::twentyThousandMovementsConvertWhole()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.mdb"));
    // 2000 customers with ten movements each.
    GeneratedSource source(2000, 20000);
    const JetConversion::Result result
        = JetConversion::convert(source, false, target, JetConversion::Options());
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);
    QCOMPARE(result.movements, qint64(20000));
    QCOMPARE(rowsIn(target, u"History"_s), qint64(20000));
}

// The file a conversion makes has the tables, indexes, rules and settings of
// a ledger the program makes new, in the same order, and its rules hold.
void TestJetConversion::convertedLedgerIsLikeANewOne()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.mdb"));
    // A ledger the program makes new, used as the reference layout.
    QVERIFY(Schema::createDatabaseFile(fresh));
    const QString target = dir.filePath(QStringLiteral("converted.mdb"));
    // 30 customers, C00000 to C00029, and 700 movements.
    GeneratedSource source(30, 700);
    const JetConversion::Result result
        = JetConversion::convert(source, false, target, JetConversion::Options());
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);

    auto layout = [](const QString &path) {
        QStringList out;
        // The journal the file says it has (bytes 18 and 19 of its header),
        // before a connection chooses one.
        const QByteArray header = contents(path).left(20);
        // In the SQLite file header these two bytes are the write and read format versions, where
        // 2 means a write-ahead log.
        out << QStringLiteral("journal %1 %2").arg(int(header.at(18))).arg(int(header.at(19)));
        auto db = Database::open(path);
        if (!db)
            return QStringList { QStringLiteral("cannot open") };
        // Schema objects in creation order with their SQL text, so a missing index or a reordered
        // table shows up.
        Statement q = db->select(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.string(0), q.string(1), q.string(2), q.string(3));
        for (const char *pragma : { "page_size", "auto_vacuum", "encoding", "user_version",
                 "application_id", "freelist_count" }) {
            Statement p = db->select(QStringLiteral("PRAGMA ") + QLatin1String(pragma));
            out << QLatin1String(pragma) + QLatin1Char(' ') + (p.next() ? p.string(0) : QString());
        }
        return out;
    };
    const QStringList expected = layout(fresh);
    QCOMPARE(expected.size(), 16);
    QCOMPARE(layout(target), expected);

    // Every rule holds on the converted rows and on new ones.
    auto db = Database::open(target);
    QVERIFY(db);
    QVERIFY(!db->select(QStringLiteral("PRAGMA foreign_key_check")).next());
    Statement check = db->select(QStringLiteral("PRAGMA integrity_check"));
    QVERIFY(check.next());
    QCOMPARE(check.string(0), QStringLiteral("ok"));
    const QString insert = QStringLiteral(
        "INSERT INTO History (RifCliente, Descrizione, Data, TokenPlus, TokenMinus) VALUES ");
    QVERIFY(db->exec(insert + QStringLiteral("('C00001', 'ok', '2024-01-02', 1, 0)")));
    // 30 February does not exist, so the date rule refuses the row.
    QVERIFY(!db->exec(insert + QStringLiteral("('C00001', 'no date', '2024-02-30', 1, 0)")));
    // No customer has the code NOBODY, so the relation refuses the row.
    QVERIFY(!db->exec(insert + QStringLiteral("('NOBODY', 'no customer', '2024-01-02', 1, 0)")));
    // Found through its index, as the program looks a customer's movements up.
    Statement plan = db->select(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT SUM(TokenPlus) FROM History WHERE RifCliente = 'C00001'"));
    QVERIFY(plan.next());
    // The plan's detail must name History_ChiaveSuRifCli.
    QVERIFY2(plan.value(QStringLiteral("detail"))
                 .toString()
                 .contains(QLatin1String("History_ChiaveSuRifCli")),
        qPrintable(plan.value(QStringLiteral("detail")).toString()));
}

void TestJetConversion::engineJudgesWhatTheRulesCannot_data()
{
    // A lone half of a UTF-16 pair: the rules count no letter for it, the
    // engine one (the binder stores a replacement letter).
    const QString lone(QChar(0xdc00));
    QTest::addColumn<int>("table"); // 0 Customers, 1 History
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("refused");
    // Fifteen a's and the lone half. The rules count 15 letters, within the limit, but the engine
    // counts 16, so only the engine refuses the row.
    QTest::newRow("author one letter too long for the engine")
        << 1 << 9 << (QString(15, QLatin1Char('a')) + lone)
        << QStringList { u"H1 RefusedByEngine"_s };
    // Forty n's and the lone half. The engine counts 41 and refuses customer 1, and movement 1,
    // the only one naming BBB, goes with it.
    QTest::newRow("name one letter too long for the engine")
        << 0 << 1 << (QString(40, QLatin1Char('n')) + lone)
        << QStringList { u"C1 RefusedByEngine"_s, u"H1 CustomerNotConverted RifCliente"_s };
    // Fourteen a's and the lone half make 15 for the engine, so nothing is refused.
    QTest::newRow("author within the engine's count")
        << 1 << 9 << (QString(14, QLatin1Char('a')) + lone) << QStringList();
}

// Such a value is refused exactly as the engine's own checks refuse it, and a
// row they let through is written as it was.
void TestJetConversion::engineJudgesWhatTheRulesCannot()
{
    QFETCH(int, table);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QStringList, refused);
    ListSource source;
    source.customers = { customer(1, u"AAA"_s), customer(2, u"BBB"_s) };
    // 200 movements, all for AAA except movement 1, which names BBB, so a refused customer 1 takes
    // exactly one movement with it.
    for (int i = 0; i < 200; ++i)
        source.movements << movement(i + 1, i == 1 ? u"BBB"_s : u"AAA"_s);
    (table == 0 ? source.customers : source.movements)[1][field] = value;

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.mdb"));
    JetConversion::Options options;
    options.leaveOutRefused = true;
    const JetConversion::Result result = JetConversion::convert(source, false, target, options);
    QStringList got;
    for (const RefusedRow &r : result.refused)
        got << brief(r);
    QCOMPARE(got, refused);
    QCOMPARE(result.outcome, JetConversion::Outcome::Done);
    // 202 rows in all, two customers and 200 movements, less those refused.
    QCOMPARE(result.customers + result.movements, qint64(202 - refused.size()));
    QCOMPARE(rowsIn(target, u"History"_s), result.movements);
    auto db = Database::open(target);
    QVERIFY(db);
    Statement check = db->select(QStringLiteral("PRAGMA integrity_check"));
    QVERIFY(check.next());
    QCOMPARE(check.string(0), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestJetConversion)
#include "tst_jetconversion.moc"
