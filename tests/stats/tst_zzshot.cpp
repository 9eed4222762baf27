/*
 * Opens frmGraficoGettoni windows, fills them, shows them and saves screenshots of them, so the
 * chart's look can be checked by eye rather than asserted. zero() builds a three-customer database
 * with a positive, a zero and a negative RiepilogoGettoni, and logs every text item of the chart
 * scene. shots() copies the database named by SHOT_DB and writes its period totals. For each of
 * two language values it then renders the chart at three counts, logging fill and show times and
 * saving a capture of the top and, when the view scrolls, of the bottom.
 */
#include "TestFixture.h"
#include "stats/PeriodTotals.h"
#include "stats/frmGraficoGettoni.h"
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QGraphicsTextItem>

class Shot : public QObject
{
    Q_OBJECT
private slots:
    void zero()
    {
        TestApp app;
        app.createDatabase();
        app.addCustomer("A", "Alfa"); app.addCustomer("B", "Beta"); app.addCustomer("C", "Gamma");
        // The CASE gives A 5, B 0 and every other code -3, so the chart must place a positive, a
        // zero and a negative bar.
        app.exec("UPDATE Customers SET RiepilogoGettoni = CASE Codice WHEN 'A' THEN 5 WHEN 'B' THEN 0 ELSE -3 END");
        frmGraficoGettoni w(app.ctx(), TipoStatistica::Uso);
        QVERIFY(w.Riempi(5, "01/01/2024", "31/12/2024"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(200);
        // Text, visibility and scene rectangle of each label go to the log, so overlapping or
        // hidden labels show up without opening the image.
        for (QGraphicsItem *item : w.Graph1->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                qInfo() << t->toPlainText() << t->isVisible() << t->sceneBoundingRect();
        w.grab().save("/tmp/shot_zero.png");
    }
    void shots()
    {
        const QString src = qEnvironmentVariable("SHOT_DB", "/tmp/s.mdb");
        const QString prefix = qEnvironmentVariable("SHOT_PREFIX", "/tmp/shot");
        // Language 0 and language 1000 are both rendered; a nonzero language also switches the
        // chart to TipoStatistica::Acquisti further down.
        for (qint16 lingua : { qint16(0), qint16(1000) }) {
            TestApp app(QLocale(QLocale::Italian, QLocale::Italy), lingua);
            QFile::copy(src, app.path("s.mdb"));
            app.ctx().setNomeDatabase(app.path("s.mdb"));
            // With SHOT_EMPTY set, the totals are written for a one-day period and only the first
            // count is rendered, which gives the chart with no data.
            const bool empty = qEnvironmentVariableIsSet("SHOT_EMPTY");
            QVERIFY(PeriodTotals::write(app.ctx().NomeDatabase(), TipoStatistica::Uso,
                empty ? QDate(1990, 1, 1) : QDate(1900, 1, 1), empty ? QDate(1990, 1, 2) : QDate(2100, 1, 1)) == PeriodTotals::Outcome::Written);
            for (int count : { 5, 30, 32767 }) {
                QElapsedTimer t;
                t.start();
                frmGraficoGettoni w(app.ctx(), lingua ? TipoStatistica::Acquisti : TipoStatistica::Uso);
                QVERIFY(w.Riempi(qint16(count), "01/01/1900", "01/01/2100"));
                // fill holds the time Riempi took alone; the "shown ms" logged below also includes
                // showing the window and the 200 ms wait.
                const qint64 fill = t.elapsed();
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QTest::qWait(200);
                qInfo() << "count" << count << "fill ms" << fill << "shown ms" << t.elapsed();
                // For example, language 1000 and count 30 give prefix_1000_30_top.png and
                // prefix_1000_30_end.png.
                const QString name = QString("%1_%2_%3").arg(prefix).arg(lingua).arg(count);
                w.grab().save(name + "_top.png");
                auto *sa = w.findChild<QScrollArea *>();
                // The end capture is taken only when the scroll area can scroll; a maximum of 0
                // means everything already fits in the top capture.
                if (sa->verticalScrollBar()->maximum() > 0) {
                    sa->verticalScrollBar()->setValue(sa->verticalScrollBar()->maximum());
                    QTest::qWait(100);
                    w.grab().save(name + "_end.png");
                }
                if (empty)
                    break;
            }
        }
    }
};
QTEST_MAIN(Shot)
#include "tst_zzshot.moc"
