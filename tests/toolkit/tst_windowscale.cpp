// The scale the windows are drawn at where the desktop's is too large for the screen.

#include "toolkit/WindowScale.h"

#include <QtTest>

#include <cmath>

using namespace qunut;

class TestWindowScale : public QObject {
    Q_OBJECT

private slots:
    void largestScaleThatFits_data();
    void largestScaleThatFits();
    void factorForQt_data();
    void factorForQt();
};

namespace {

const QSize Largest(800, 600);

} // namespace

void TestWindowScale::largestScaleThatFits_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("desktop");
    QTest::addColumn<double>("scale");
    QTest::newRow("2x on 1024x768") << QSize(1024, 768) << 2.0 << 1.278;
    QTest::newRow("2x on 1280x1024: the width decides") << QSize(1280, 1024) << 2.0 << 1.598;
    QTest::newRow("1.5x under a 28 px panel: the height decides") << QSize(1366, 740) << 1.5 << 1.231;
    QTest::newRow("2x on 1600x1200: fits exactly") << QSize(1600, 1200) << 2.0 << 2.0;
    QTest::newRow("1x on 1024x740: fits") << QSize(1024, 740) << 1.0 << 1.0;
    QTest::newRow("1x on 640x480: smaller than designed") << QSize(640, 480) << 1.0 << 0.798;
    QTest::newRow("no screen size known") << QSize() << 2.0 << 2.0;
}

void TestWindowScale::largestScaleThatFits()
{
    QFETCH(QSize, available);
    QFETCH(double, desktop);
    QFETCH(double, scale);
    const double fitting = fittingScale(available, desktop, Largest);
    QCOMPARE(fitting, scale);
    // The largest window at that scale lies inside the area, a pixel to spare for Qt's rounding
    // of its edges where the scale is not whole.
    if (!available.isEmpty()) {
        const int spare = fitting == std::floor(fitting) ? 0 : 1;
        QVERIFY(std::ceil(Largest.width() * fitting) + spare <= available.width());
        QVERIFY(std::ceil(Largest.height() * fitting) + spare <= available.height());
    }
}

void TestWindowScale::factorForQt_data()
{
    QTest::addColumn<QSize>("available"); // in Qt's pixels at the desktop's scale
    QTest::addColumn<double>("desktop");
    QTest::addColumn<QByteArray>("startedWith");
    QTest::addColumn<QByteArray>("factor"); // empty: none needed
    QTest::newRow("QT_SCALE_FACTOR=2 on 1024x768")
        << QSize(512, 384) << 2.0 << QByteArray("2") << QByteArray("1.278");
    // Xft.dpi at 192 gives the 2 itself; QT_SCALE_FACTOR multiplies into it.
    QTest::newRow("2 from the desktop on 1024x768")
        << QSize(512, 384) << 2.0 << QByteArray() << QByteArray("0.639");
    QTest::newRow("1.5 from the desktop, QT_SCALE_FACTOR=2")
        << QSize(455, 256) << 3.0 << QByteArray("2") << QByteArray("0.852");
    QTest::newRow("an unreadable QT_SCALE_FACTOR counts as none")
        << QSize(512, 384) << 2.0 << QByteArray("big") << QByteArray("0.639");
    QTest::newRow("fits at 2") << QSize(960, 600) << 2.0 << QByteArray("2") << QByteArray();
    QTest::newRow("fits at 1") << QSize(1024, 740) << 1.0 << QByteArray() << QByteArray();
}

void TestWindowScale::factorForQt()
{
    QFETCH(QSize, available);
    QFETCH(double, desktop);
    QFETCH(QByteArray, startedWith);
    QFETCH(QByteArray, factor);
    const std::optional<QByteArray> got = scaleFactorToFit(available, desktop, startedWith, Largest);
    QCOMPARE(got.has_value(), !factor.isEmpty());
    if (got)
        QCOMPARE(*got, factor);
}

QTEST_GUILESS_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
