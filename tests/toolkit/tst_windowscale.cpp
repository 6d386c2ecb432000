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
    QTest::newRow("2x on 1024x768") << QSize(1024, 768) << 2.0 << 1.28;
    QTest::newRow("2x on 1280x1024: the width decides") << QSize(1280, 1024) << 2.0 << 1.6;
    QTest::newRow("1.5x under a 28 px panel: the height decides") << QSize(1366, 740) << 1.5 << 1.23;
    QTest::newRow("2x under a 27 px panel: an odd height") << QSize(1024, 741) << 2.0 << 1.235;
    QTest::newRow("2x on 1600x1200: fits exactly") << QSize(1600, 1200) << 2.0 << 2.0;
    QTest::newRow("1x on 1024x740: fits") << QSize(1024, 740) << 1.0 << 1.0;
    QTest::newRow("1x on 640x480: smaller than designed") << QSize(640, 480) << 1.0 << 0.8;
    QTest::newRow("no screen size known") << QSize() << 2.0 << 2.0;
}

void TestWindowScale::largestScaleThatFits()
{
    QFETCH(QSize, available);
    QFETCH(double, desktop);
    QFETCH(double, scale);
    const double fitting = fittingScale(available, desktop, Largest);
    QCOMPARE(fitting, scale);
    // The largest window at that scale is whole screen pixels, whichever way Qt rounds its
    // edges, and lies inside the area.
    if (!available.isEmpty()) {
        const QSizeF pixels = QSizeF(Largest) * fitting;
        QVERIFY(std::abs(pixels.width() - std::round(pixels.width())) < 1e-6);
        QVERIFY(std::abs(pixels.height() - std::round(pixels.height())) < 1e-6);
        QVERIFY(std::round(pixels.width()) <= available.width());
        QVERIFY(std::round(pixels.height()) <= available.height());
    }
}

void TestWindowScale::factorForQt_data()
{
    QTest::addColumn<QSize>("available"); // in Qt's pixels at the desktop's scale
    QTest::addColumn<QSize>("screen");    // the screen pixels that Qt rounded to available
    QTest::addColumn<double>("desktop");
    QTest::addColumn<QByteArray>("startedWith");
    QTest::addColumn<QByteArray>("factor"); // empty: none needed
    // 512 at 2 may be 1023 screen pixels as well as 1024: the book counts on 1023.
    QTest::newRow("QT_SCALE_FACTOR=2 on 1024x768")
        << QSize(512, 384) << QSize(1024, 768) << 2.0 << QByteArray("2") << QByteArray("1.275");
    // Xft.dpi at 192 gives the 2 itself; QT_SCALE_FACTOR multiplies into it.
    QTest::newRow("2 from the desktop on 1024x768")
        << QSize(512, 384) << QSize(1024, 768) << 2.0 << QByteArray() << QByteArray("0.6375");
    QTest::newRow("1.5 from the desktop, QT_SCALE_FACTOR=2")
        << QSize(455, 256) << QSize(1366, 768) << 3.0 << QByteArray("2") << QByteArray("0.85");
    // 371 at 2 is 741 or 742 screen pixels: at 742 the reader would be a pixel too tall.
    QTest::newRow("QT_SCALE_FACTOR=2 under a 27 px panel")
        << QSize(512, 371) << QSize(1024, 741) << 2.0 << QByteArray("2") << QByteArray("1.235");
    QTest::newRow("1.5 from the desktop under a 28 px panel")
        << QSize(911, 493) << QSize(1366, 740) << 1.5 << QByteArray() << QByteArray("0.82");
    QTest::newRow("an unreadable QT_SCALE_FACTOR counts as none")
        << QSize(512, 384) << QSize(1024, 768) << 2.0 << QByteArray("big") << QByteArray("0.6375");
    QTest::newRow("fits at 2") << QSize(960, 600) << QSize(1920, 1200) << 2.0 << QByteArray("2")
                               << QByteArray();
    QTest::newRow("fits at 1") << QSize(1024, 740) << QSize(1024, 740) << 1.0 << QByteArray() << QByteArray();
}

void TestWindowScale::factorForQt()
{
    QFETCH(QSize, available);
    QFETCH(QSize, screen);
    QFETCH(double, desktop);
    QFETCH(QByteArray, startedWith);
    QFETCH(QByteArray, factor);
    const std::optional<QByteArray> got = scaleFactorToFit(available, desktop, startedWith, Largest);
    QCOMPARE(got.has_value(), !factor.isEmpty());
    if (!got)
        return;
    QCOMPARE(*got, factor);
    // Qt multiplies the factor into the desktop's own scale: the reader is then whole pixels,
    // inside the screen.
    bool given = false;
    const double started = startedWith.toDouble(&given);
    const double scale = desktop / (given ? started : 1.0) * got->toDouble();
    const QSizeF pixels = QSizeF(Largest) * scale;
    QVERIFY(std::abs(pixels.width() - std::round(pixels.width())) < 1e-6);
    QVERIFY(std::abs(pixels.height() - std::round(pixels.height())) < 1e-6);
    QVERIFY(std::round(pixels.width()) <= screen.width());
    QVERIFY(std::round(pixels.height()) <= screen.height());
}

QTEST_GUILESS_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
