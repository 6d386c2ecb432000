#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QCursor>
#include <QtTest>

using namespace qunut;

namespace {

// A window with one hotspot whose move and leave handlers set the window's cursor, as every
// window's hotspots do.
struct Window {
    Form form{QStringLiteral("mainf")};
    Hotspot* hotspot;
    Picture* picture;
    int clicks = 0;
    int moves = 0;
    int leaves = 0;

    Window()
    {
        form.SetWidth(300);
        form.SetHeight(200);
        picture = new Picture(&form);
        picture->SetPicture(QImage(200, 150, QImage::Format_RGB32));
        hotspot = new Hotspot(&form, QRect(220, 10, 40, 30), QStringLiteral("Exit"));
        hotspot->OnClick = [this] { ++clicks; };
        picture->OnClick = [this] { ++clicks; };
        hotspot->OnMouseMove = [this] {
            ++moves;
            form.SetCursor(crHandPoint);
        };
        hotspot->OnMouseLeave = [this] {
            ++leaves;
            form.SetCursor(crDefault);
        };
    }
};

} // namespace

class TestHotspot : public QObject {
    Q_OBJECT

private slots:
    void init() { Application::Initialize(); }

    void clickRule_data();
    void clickRule();
    void doubleClickRunsOnce_data();
    void doubleClickRunsOnce();
    void moveSetsHandOnFormAndLeaveSetsDefault();
    void windowShownOverHotspotTakesThePointer();
    void hiddenWindowsHotspotLeaves();
    void accessibleAndFocusless();
};

void TestHotspot::clickRule_data()
{
    QTest::addColumn<bool>("onPicture");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("hotspot, released inside") << false << QPoint(20, 15) << int(Qt::LeftButton) << 1;
    QTest::newRow("hotspot, released outside") << false << QPoint(60, 15) << int(Qt::LeftButton) << 0;
    QTest::newRow("hotspot, released above") << false << QPoint(5, -3) << int(Qt::LeftButton) << 0;
    QTest::newRow("hotspot, other button") << false << QPoint(20, 15) << int(Qt::RightButton) << 0;
    QTest::newRow("picture, released inside") << true << QPoint(100, 100) << int(Qt::LeftButton) << 1;
    QTest::newRow("picture, released outside") << true << QPoint(250, 100) << int(Qt::LeftButton) << 0;
}

void TestHotspot::clickRule()
{
    QFETCH(bool, onPicture);
    QFETCH(QPoint, release);
    QFETCH(int, button);
    QFETCH(int, clicks);
    Window w;
    w.form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QWidget* target = onPicture ? static_cast<QWidget*>(w.picture) : w.hotspot;
    const Qt::MouseButton b = Qt::MouseButton(button);
    QTest::mousePress(target, b, {}, QPoint(10, 10));
    QCOMPARE(w.clicks, 0);
    QTest::mouseRelease(target, b, {}, release);
    QCOMPARE(w.clicks, clicks);
}

void TestHotspot::doubleClickRunsOnce_data()
{
    QTest::addColumn<bool>("onPicture");
    QTest::newRow("hotspot") << false;
    QTest::newRow("picture") << true;
}

void TestHotspot::doubleClickRunsOnce()
{
    QFETCH(bool, onPicture);
    Window w;
    w.form.Show();
    QWidget* target = onPicture ? static_cast<QWidget*>(w.picture) : w.hotspot;
    const QPoint p(10, 10);
    // What Qt delivers for a double-click: press, release, double-click, release.
    QTest::mouseClick(target, Qt::LeftButton, {}, p);
    QTest::mouseDClick(target, Qt::LeftButton, {}, p);
    QTest::mouseRelease(target, Qt::LeftButton, {}, p);
    QCOMPARE(w.clicks, 1);
    // Two separate clicks are two commands.
    QTest::mouseClick(target, Qt::LeftButton, {}, p);
    QCOMPARE(w.clicks, 2);
}

void TestHotspot::moveSetsHandOnFormAndLeaveSetsDefault()
{
    Window w;
    w.form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTest::mouseMove(&w.form, QPoint(150, 100));
    QCOMPARE(w.moves, 0);

    QTest::mouseMove(w.hotspot, QPoint(20, 15));
    QTRY_VERIFY(w.moves > 0);
    QCOMPARE(w.form.GetCursor(), crHandPoint);
    QCOMPARE(w.form.cursor().shape(), Qt::PointingHandCursor);
    // The hand is the window's; the hotspot has no cursor of its own.
    QVERIFY(!w.hotspot->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(w.leaves, 0);

    QTest::mouseMove(&w.form, QPoint(150, 100));
    QTRY_COMPARE(w.leaves, 1);
    QCOMPARE(w.form.GetCursor(), crDefault);
    QCOMPARE(w.form.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w.hotspot->testAttribute(Qt::WA_SetCursor));

    // While a press that began on the hotspot is held, moves anywhere reach it.
    const int before = w.moves;
    QTest::mousePress(w.hotspot, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(w.hotspot, QPoint(-100, 80));
    QCOMPARE(w.moves, before + 1);
    QTest::mouseRelease(w.hotspot, Qt::LeftButton, {}, QPoint(-100, 80));
    QCOMPARE(w.clicks, 0);
}

void TestHotspot::windowShownOverHotspotTakesThePointer()
{
    Window w;
    w.form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTest::mouseMove(w.hotspot, QPoint(20, 15));
    QTRY_COMPARE(w.form.GetCursor(), crHandPoint);

    Form cover(QStringLiteral("bookf"));
    cover.SetWidth(800);
    cover.SetHeight(600);
    cover.Show();
    QTRY_COMPARE(w.leaves, 1);
    QCOMPARE(w.form.GetCursor(), crDefault);
    cover.Hide();
    QCOMPARE(w.leaves, 1);
}

// A window closed under the pointer comes back with its default cursor.
void TestHotspot::hiddenWindowsHotspotLeaves()
{
    Window w;
    w.form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTest::mouseMove(&w.form, QPoint(150, 100));
    QTest::mouseMove(w.hotspot, QPoint(25, 15));
    QTRY_COMPARE(w.form.GetCursor(), crHandPoint);
    QCOMPARE(w.leaves, 0);

    // Hide itself runs no handler; the leave follows from the event loop.
    w.form.Hide();
    QCOMPARE(w.leaves, 0);
    QTRY_COMPARE(w.leaves, 1);
    QCOMPARE(w.form.GetCursor(), crDefault);
    w.form.Show();
    QCOMPARE(w.leaves, 1);
    QCOMPARE(w.form.GetCursor(), crDefault);
}

void TestHotspot::accessibleAndFocusless()
{
    Window w;
    QCOMPARE(w.hotspot->accessibleName(), QStringLiteral("Exit"));
    QCOMPARE(w.hotspot->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.hotspot->geometry(), QRect(220, 10, 40, 30));
    QVERIFY(!w.hotspot->autoFillBackground());
}

QTEST_MAIN(TestHotspot)
#include "tst_hotspot.moc"
