// SPDX-License-Identifier: GPL-3.0-or-later
// The charging rule and the time texts on their own.
#include "calldesk/CallTimeText.h"
#include "calldesk/TokenRule.h"

#include <QTest>

// Data-driven checks: each test slot reads its rows from the matching _data slot, which QTest runs
// first and names by row tag.
class TestTokenRule : public QObject {
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void timeTexts_data();
    void timeTexts();
};

void TestTokenRule::tokens_data()
{
    // Each row holds two clock texts, the minutes from the first to the second and the tokens
    // charged. Every row fits one token per started six minutes, with at least one, so 13 minutes
    // gives 13 / 6 = 2.17, rounded up to 3.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("tokens");
    QTest::newRow("same minute") << "10:00"
                                 << "10:00" << 0LL << 1LL;
    QTest::newRow("1 minute") << "10:00"
                              << "10:01" << 1LL << 1LL;
    QTest::newRow("exactly 6") << "10:00"
                               << "10:06" << 6LL << 1LL;
    QTest::newRow("7") << "10:00"
                       << "10:07" << 7LL << 2LL;
    QTest::newRow("12") << "10:00"
                        << "10:12" << 12LL << 2LL;
    QTest::newRow("13") << "10:00"
                        << "10:13" << 13LL << 3LL;
    QTest::newRow("10:58 to 11:05") << "10:58"
                                    << "11:05" << 7LL << 2LL;
    // Across midnight the count wraps: 5 minutes up to 24:00 plus 7 after it gives 12, still two
    // tokens.
    QTest::newRow("23:55 to 00:07") << "23:55"
                                    << "00:07" << 12LL << 2LL;
    // An end earlier than the start is read as the next day: 1440 - 1 = 1439 minutes, and 1439 / 6
    // = 239.8 rounds up to 240.
    QTest::newRow("one minute short of a day") << "10:01"
                                               << "10:00" << 1439LL << 240LL;
    QTest::newRow("other separator") << "9.05"
                                     << "9.20" << 15LL << 3LL;
    QTest::newRow("blanks around") << " 9:05 "
                                   << "9:11" << 6LL << 1LL;
    QTest::newRow("seconds play no part") << "9:05:59"
                                          << "9:11:00" << 6LL << 1LL;
    // From here to the last row, missing or unreadable parts of a time are expected to count as
    // zero instead of making the call fail.
    QTest::newRow("empty start is 00:00") << ""
                                          << "0:07" << 7LL << 2LL;
    QTest::newRow("letters count as 0") << "x:y"
                                        << "ab:13" << 13LL << 3LL;
    QTest::newRow("one minute digit") << "10:5"
                                      << "10:11" << 6LL << 1LL;
    QTest::newRow("start beyond a day") << "99:00"
                                        << "10:00" << 0LL << 1LL;
    // An hour too long for any integer is expected to count as 0, so this row runs from 00:00 to
    // 00:06.
    QTest::newRow("absurd hour") << "99999999999999999999:00"
                                 << "0:06" << 6LL << 1LL;
}

void TestTokenRule::tokens()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(qint64, minutes);
    QFETCH(qint64, tokens);
    // For the "start beyond a day" row only the tokens are compared; its minutes column is not
    // checked.
    if (QTest::currentDataTag() != QByteArray("start beyond a day"))
        QCOMPARE(TokenRule::elapsedMinutes(from, to), minutes);
    QCOMPARE(TokenRule::tokensBetween(from, to), tokens);
}

void TestTokenRule::timeTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("hourMinute");
    QTest::addColumn<QString>("withSeconds");
    // The rows expect hourMinute in 24-hour form for every locale, the US one included, while
    // withSeconds takes the locale's own separator and clock, as "9:05:07 PM" and "0.30.00" show.
    QTest::newRow("italian") << QLocale(QLocale::Italian, QLocale::Italy) << QTime(9, 5, 7)
                             << "09:05"
                             << "09:05:07";
    QTest::newRow("US") << QLocale(QLocale::English, QLocale::UnitedStates) << QTime(21, 5, 7)
                        << "21:05"
                        << "9:05:07 PM";
    QTest::newRow("finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << QTime(0, 30, 0)
                             << "00.30"
                             << "0.30.00";
}

void TestTokenRule::timeTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, hourMinute);
    QFETCH(QString, withSeconds);
    QCOMPARE(CallTimeText::hourMinute(time, locale), hourMinute);
    QCOMPARE(CallTimeText::withSeconds(time, locale), withSeconds);
}

QTEST_MAIN(TestTokenRule)
#include "tst_tokenrule.moc"
