// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFixture.h"
#include "core/InputRoutines.h"
#include "data/Database.h"
#include "data/DecodificaCodice.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Exercises the input helpers on their own: date checking and rewriting, the digits-only test, the
// reading of two-digit years, and the lookup of one field by a key.
class TestInputRoutines : public QObject {
    Q_OBJECT
private slots:
    void verificaData_data();
    void verificaData();
    void soloNumeri_data();
    void soloNumeri();
    void twoDigitYears_data();
    void twoDigitYears();
    void decodificaCodice();
};

// Each row gives the regional locale, the typed text, whether VerificaData accepts it, the text it
// writes to its output, and the date regionalDate reads back from that output; a refused row still
// states the output, which shows how far the rewriting went.
void TestInputRoutines::verificaData_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QDate>("date");

    const QDate feb1(1997, 2, 1);
    QTest::newRow("six digits") << "it_IT"
                                << "010297" << true << "01/02/97" << feb1;
    QTest::newRow("eight digits") << "it_IT"
                                  << "01021997" << true << "01/02/1997" << feb1;
    QTest::newRow("slashes, two-digit year") << "it_IT"
                                             << "01/02/97" << true << "01/02/97" << feb1;
    QTest::newRow("slashes, four-digit year") << "it_IT"
                                              << "01/02/1997" << true << "01/02/1997" << feb1;
    // Six digits get a slash after the day and after the month, so "310297" is rewritten as
    // "31/02/97" before the date is judged, and February has no 31st.
    QTest::newRow("31 february, six digits") << "it_IT"
                                             << "310297" << false << "31/02/97" << QDate();
    // Five, seven and nine characters fit neither a bare six- or eight-digit date nor a separated
    // one, so the output equals the input.
    QTest::newRow("five characters") << "it_IT"
                                     << "01297" << false << "01297" << QDate();
    QTest::newRow("seven characters") << "it_IT"
                                      << "0102997" << false << "0102997" << QDate();
    QTest::newRow("nine characters") << "it_IT"
                                     << "01/2/1997" << false << "01/2/1997" << QDate();
    // Eight characters without separators in the third and sixth places are taken as bare digits:
    // a slash goes after the first two and after the next two, "1/" + "/" + "2/" + "/" + "1997",
    // and the result is refused.
    QTest::newRow("8 chars with separators elsewhere")
        << "it_IT"
        << "1/2/1997" << false << "1//2//1997" << QDate();
    QTest::newRow("letters") << "it_IT"
                             << "ab/cd/ef" << false << "ab/cd/ef" << QDate();
    QTest::newRow("empty") << "it_IT"
                           << "" << false << "" << QDate();
    QTest::newRow("29 february leap year")
        << "it_IT"
        << "29022024" << true << "29/02/2024" << QDate(2024, 2, 29);
    QTest::newRow("29 february other year") << "it_IT"
                                            << "290223" << false << "29/02/23" << QDate();
    // The locale decides the order: under en_US "020197" is month 02, day 01, the same 1 February
    // as the Italian "010297".
    QTest::newRow("US month first") << "en_US"
                                    << "020197" << true << "02/01/97" << feb1;
    QTest::newRow("US 13th month refused") << "en_US"
                                           << "130197" << false << "13/01/97" << QDate();
    // Separators that stand in their places are kept as typed, dashes included, not replaced by
    // slashes.
    QTest::newRow("dashes") << "it_IT"
                            << "01-02-1997" << true << "01-02-1997" << feb1;
}

// Besides the result, checks that VerificaData writes only through its out pointer, and that an
// accepted rewrite reads back as the expected date under the same locale.
void TestInputRoutines::verificaData()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, rewritten);
    QFETCH(QDate, date);
    const QLocale regional(locale);
    QString out;
    const QString copy = text;
    QCOMPARE(VerificaData(text, regional, &out), valid);
    QCOMPARE(text, copy); // the caller's text is never changed
    QCOMPARE(out, rewritten);
    // Only accepted rows are read back; a refused output such as "31/02/97" has no date to
    // compare.
    if (valid)
        QCOMPARE(regionalDate(out, regional), date);
}

// Only the ASCII digits 0 to 9 count; the empty text counts as all digits, while signs, blanks,
// points, letters and digits of other scripts each make the answer false.
void TestInputRoutines::soloNumeri_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("digits") << "0123456789" << true;
    QTest::newRow("blank") << "12 3" << false;
    QTest::newRow("minus") << "-4" << false;
    QTest::newRow("plus") << "+4" << false;
    QTest::newRow("decimal point") << "1.5" << false;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("١٢") << false;
}

void TestInputRoutines::soloNumeri()
{
    QFETCH(QString, text);
    QFETCH(bool, digits);
    QCOMPARE(SoloNumeri(text), digits);
}

// Two-digit years split at 30: 00 to 29 fall in the 2000s, 30 to 99 in the 1900s, so "01/01/29" is
// 2029 and "01/01/30" is 1930.
void TestInputRoutines::twoDigitYears_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::newRow("00") << "01/01/00" << 2000;
    QTest::newRow("29") << "01/01/29" << 2029;
    QTest::newRow("30") << "01/01/30" << 1930;
    QTest::newRow("99") << "01/01/99" << 1999;
}

void TestInputRoutines::twoDigitYears()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    QCOMPARE(regionalDate(text, QLocale(QLocale::Italian, QLocale::Italy)).year(), year);
}

// DecodificaCodice is given a database, a table, the key field, the field wanted and the key
// value, and returns the wanted field of the matching row, or empty text when no row matches, no
// database is given or the key field cannot be compared.
void TestInputRoutines::decodificaCodice()
{
    TestApp app;
    app.createDatabase();
    app.addCustomer(u"ROSSI"_s, u"Rossi Mario"_s);
    app.addCustomer(u"A\"B'C"_s, u"Quote & Co"_s);
    auto db = app.open();
    const QString c = u"Customers"_s;
    QCOMPARE(DecodificaCodice(db.get(), c, u"Codice"_s, u"RagioneSociale"_s, u"ROSSI"_s),
        u"Rossi Mario"_s);
    QCOMPARE(
        DecodificaCodice(db.get(), c, u"Codice"_s, u"RagioneSociale"_s, u"NOBODY"_s), QString());
    // A code holding quotes is simply looked up.
    QCOMPARE(DecodificaCodice(db.get(), c, u"Codice"_s, u"RagioneSociale"_s, u"A\"B'C"_s),
        u"Quote & Co"_s);
    // A numeric key is matched from its text: "1" finds the row whose Indice is 1, here the first
    // customer added.
    QCOMPARE(DecodificaCodice(db.get(), c, u"Indice"_s, u"Codice"_s, u"1"_s), u"ROSSI"_s);
    QCOMPARE(DecodificaCodice(nullptr, c, u"Codice"_s, u"RagioneSociale"_s, u"ROSSI"_s), QString());
    // A key field that is neither text nor a number gives empty text.
    QCOMPARE(DecodificaCodice(db.get(), c, u"ClienteAttivo"_s, u"Codice"_s, u"1"_s), QString());
    // ok starts true so that its false can only come from the call, which cannot turn "x1" into a
    // number for the Indice key.
    bool ok = true;
    QCOMPARE(DecodificaCodice(db.get(), c, u"Indice"_s, u"Codice"_s, u"x1"_s, &ok), QString());
    QVERIFY(!ok);
}

QTEST_MAIN(TestInputRoutines)
#include "tst_inputroutines.moc"
