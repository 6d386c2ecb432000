#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Hotspot.h"
#include "toolkit/KeyboardCues.h"
#include "toolkit/Picture.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

using namespace qunut;

namespace {

// A window with one hotspot whose move and leave handlers set the window's cursor, as every
// window's hotspots do.
struct Window {
    Form form {QStringLiteral("mainf")};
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
    void aClickLeavesTheFocusWhereItWas();
    void keysRunTheClick_data();
    void keysRunTheClick();
    void pressActionDoesWhatAClickDoes();
    void focusRingShowsOnceTheKeyboardIsUsed();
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

void TestHotspot::aClickLeavesTheFocusWhereItWas()
{
    Window w;
    auto* box = new QLineEdit(&w.form);
    box->setGeometry(10, 160, 100, 20);
    w.form.Show();
    QApplication::setActiveWindow(&w.form);
    box->setFocus();
    QTest::mouseClick(w.hotspot, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(w.clicks, 1);
    QCOMPARE(QApplication::focusWidget(), box);
    // Tab reaches it: after the window's own controls.
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.hotspot);
    QCOMPARE(w.hotspot->geometry(), QRect(220, 10, 40, 30));
    QVERIFY(!w.hotspot->autoFillBackground());
}

void TestHotspot::keysRunTheClick_data()
{
    QTest::addColumn<bool>("keyPreview");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Space") << false << int(Qt::Key_Space) << 0 << false << 1;
    QTest::newRow("Space held down repeats nothing") << false << int(Qt::Key_Space) << 0 << true << 0;
    QTest::newRow("Space with Shift") << false << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false << 1;
    QTest::newRow("Ctrl+Space") << false << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("Return") << false << int(Qt::Key_Return) << 0 << false << 1;
    QTest::newRow("keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
    QTest::newRow("a letter") << false << int(Qt::Key_A) << 0 << false << 0;
    QTest::newRow("Space, window previews keys") << true << int(Qt::Key_Space) << 0 << false << 1;
    // There Enter is the window's own command, whatever has the focus.
    QTest::newRow("Return, window previews keys") << true << int(Qt::Key_Return) << 0 << false << 0;
}

void TestHotspot::keysRunTheClick()
{
    QFETCH(bool, keyPreview);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(int, clicks);
    Window w;
    w.form.SetKeyPreview(keyPreview);
    int previewed = 0;
    w.form.OnKeyDown = [&](int&, Qt::KeyboardModifiers) { ++previewed; };
    w.form.Show();
    QApplication::setActiveWindow(&w.form);
    w.hotspot->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), w.hotspot);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
    QApplication::sendEvent(w.hotspot, &press);
    QCOMPARE(w.clicks, clicks);
    QCOMPARE(previewed, keyPreview ? 1 : 0);
}

void TestHotspot::pressActionDoesWhatAClickDoes()
{
    Window w;
    w.form.Show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.hotspot);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::PushButton);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Exit"));
    QVERIFY(iface->state().focusable);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Posted, so a command that opens a modal window does not hold up the caller's answer.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.clicks, 0);
    QTRY_COMPARE(w.clicks, 1);

    // A disabled window's hotspot cannot be clicked, so it cannot be pressed either.
    w.form.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(20);
    QCOMPARE(w.clicks, 1);
    w.form.setEnabled(true);

    QApplication::setActiveWindow(&w.form);
    w.hotspot->setFocus(Qt::TabFocusReason);
    QVERIFY(iface->state().focused);
}

void TestHotspot::focusRingShowsOnceTheKeyboardIsUsed()
{
    Window w;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x60, 0x40));
    w.picture->SetPicture(picture);
    w.form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QApplication::setActiveWindow(&w.form);
    w.hotspot->setFocus(Qt::OtherFocusReason);
    const QRect r = w.hotspot->geometry();

    // Focused by the program, before any key: drawn as it always was.
    setKeyboardCues(false);
    QImage shot = w.form.grab().toImage();
    QCOMPARE(shot.pixelColor(r.topLeft()), QColor(0x20, 0x60, 0x40));

    // Tab turns the cues on; the ring follows the rectangle, dark, light, dark; inside it the
    // picture shows.
    auto* other = new Hotspot(&w.form, QRect(20, 160, 30, 20), QStringLiteral("Other"));
    QTest::keyClick(w.hotspot, Qt::Key_Tab);
    QVERIFY(keyboardCues());
    QTest::keyClick(other, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.hotspot);
    shot = w.form.grab().toImage();
    QCOMPARE(shot.pixelColor(r.topLeft()), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(r.bottomRight()), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(r.topLeft() + QPoint(2, 2)), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(r.bottomRight() - QPoint(2, 2)), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(r.topLeft() + QPoint(3, 3)), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(r.center()), QColor(0x20, 0x60, 0x40));
    QCOMPARE(shot.pixelColor(r.topLeft() - QPoint(1, 1)), QColor(0x20, 0x60, 0x40));
    // Without the focus the ring goes.
    other->setFocus(Qt::TabFocusReason);
    shot = w.form.grab().toImage();
    QCOMPARE(shot.pixelColor(r.topLeft()), QColor(0x20, 0x60, 0x40));
    setKeyboardCues(false);
}

QTEST_MAIN(TestHotspot)
#include "tst_hotspot.moc"
