#include "core/Error.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Guard.h"
#include "toolkit/Timer.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace qunut;

class TestTimer : public QObject {
    Q_OBJECT

private slots:
    void init() { Application::Initialize(); }

    void enableStartsFullIntervalOnce();
    void settingSameValueChangesNothing_data();
    void settingSameValueChangesNothing();
    void disablingStops();
    void ticksOnlyFromAnEventLoop();
    void ticksInsideNestedModalRun();
    void throwingHandlerIsReportedAndTimerGoesOn();
};

void TestTimer::enableStartsFullIntervalOnce()
{
    int ticks = 0;
    Timer t(nullptr, 3000, false);
    t.OnTimer = [&] { ++ticks; };
    QVERIFY(!t.Enabled());
    QCOMPARE(t.remainingTime(), -1);
    t.SetEnabled(true);
    QVERIFY(t.Enabled());
    QVERIFY(t.remainingTime() > 2900);
    QCOMPARE(ticks, 0);
}

void TestTimer::settingSameValueChangesNothing_data()
{
    QTest::addColumn<bool>("viaInterval");
    QTest::newRow("Enabled on again") << false;
    QTest::newRow("same Interval again") << true;
}

void TestTimer::settingSameValueChangesNothing()
{
    QFETCH(bool, viaInterval);
    Timer t(nullptr, 5000, false);
    t.SetEnabled(true);
    QTest::qWait(60);
    const int before = t.remainingTime();
    QVERIFY(before < 5000);
    if (viaInterval)
        t.SetInterval(5000);
    else
        t.SetEnabled(true);
    // A restarted countdown would be back at the full interval.
    QVERIFY(t.remainingTime() <= before);
    QVERIFY(t.Enabled());
}

void TestTimer::disablingStops()
{
    int ticks = 0;
    Timer t(nullptr, 5, true);
    t.OnTimer = [&] { ++ticks; };
    QTRY_VERIFY(ticks >= 2); // periodic
    t.SetEnabled(false);
    const int stoppedAt = ticks;
    QTest::qWait(50);
    QCOMPARE(ticks, stoppedAt);
    QCOMPARE(t.remainingTime(), -1);
}

void TestTimer::ticksOnlyFromAnEventLoop()
{
    int ticks = 0;
    Timer t(nullptr, 1, false);
    t.OnTimer = [&] { ++ticks; };
    t.SetEnabled(true);
    QThread::msleep(30); // a handler busy for many intervals
    QCOMPARE(ticks, 0);
    QTRY_VERIFY(ticks > 0);
}

void TestTimer::ticksInsideNestedModalRun()
{
    Form modal(QStringLiteral("mainf"));
    int ticks = 0;
    Timer t(nullptr, 5, false);
    t.OnTimer = [&] {
        if (++ticks == 3)
            modal.Close();
    };
    t.SetEnabled(true);
    modal.ShowModal();
    QCOMPARE(ticks, 3);
}

void TestTimer::throwingHandlerIsReportedAndTimerGoesOn()
{
    QStringList reports;
    ErrorReporter previous = setErrorReporter([&](const QString& text) { reports << text; });
    int ticks = 0;
    Timer t(nullptr, 5, true);
    t.OnTimer = [&] {
        if (++ticks == 1)
            throw Error(QStringLiteral("Cannot create file 5.rtf"));
    };
    QTRY_VERIFY(ticks >= 3);
    setErrorReporter(previous);
    QCOMPARE(reports, QStringList {QStringLiteral("Cannot create file 5.rtf")});
}

QTEST_MAIN(TestTimer)
#include "tst_timer.moc"
