#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest>

using namespace qunut;

namespace {

// A skinned window: picture, black margin, a hotspot and an edit box. The offscreen platform
// has no window system move, so the window follows the pointer itself.
struct Window {
    Form form {QStringLiteral("mainf")};
    Picture* picture;
    Hotspot* hotspot;
    QLineEdit* edit;
    int pictureClicks = 0;
    int hotspotClicks = 0;

    Window()
    {
        form.SetWidth(300);
        form.SetHeight(200);
        picture = new Picture(&form);
        picture->SetPicture(QImage(250, 180, QImage::Format_RGB32));
        hotspot = new Hotspot(&form, QRect(220, 10, 40, 30), QStringLiteral("Exit"));
        edit = new QLineEdit(&form);
        edit->setGeometry(20, 100, 100, 20);
        picture->OnClick = [this] { ++pictureClicks; };
        hotspot->OnClick = [this] { ++hotspotClicks; };
        form.Show();
    }

    // Sends the pointer's path in the window's own coordinates at the start, as a window
    // system does: the press goes to the widget under it, and it keeps the pointer.
    void drag(const QList<QPoint>& path)
    {
        const QPoint origin = form.pos();
        QWidget* target = form.childAt(path.first());
        if (!target)
            target = &form;
        auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            const QPoint global = origin + at;
            QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        send(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& p : path.mid(1))
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
    }
};

} // namespace

class TestWindowMove : public QObject {
    Q_OBJECT

private slots:
    void init() { Application::Initialize(); }

    void dragMovesTheWindow_data();
    void dragMovesTheWindow();
    void windowClosedToInputStaysPut_data();
    void windowClosedToInputStaysPut();
};

void TestWindowMove::dragMovesTheWindow_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<int>("pictureClicks");
    QTest::addColumn<int>("hotspotClicks");
    // The last step is the one the window follows: the drag distance is passed before it.
    const int far = QApplication::startDragDistance() + 30;
    QTest::newRow("picture") << QPoint(60, 40) << QPoint(60 + far, 40 + 7) << true << 0 << 0;
    QTest::newRow("black margin") << QPoint(280, 190) << QPoint(280 - far, 190) << true << 0 << 0;
    // A press that does not go past the drag distance is still a click on the picture.
    QTest::newRow("picture, short of the drag distance")
        << QPoint(60, 40) << QPoint(60 + QApplication::startDragDistance() - 2, 40) << false << 1 << 0;
    // Hotspots and controls keep their own presses.
    QTest::newRow("hotspot") << QPoint(230, 20) << QPoint(230 + far, 20) << false << 0 << 0;
    QTest::newRow("hotspot, released on it") << QPoint(230, 20) << QPoint(232, 21) << false << 0 << 1;
    QTest::newRow("edit box") << QPoint(30, 110) << QPoint(30 + far, 110) << false << 0 << 0;
}

void TestWindowMove::dragMovesTheWindow()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, moves);
    QFETCH(int, pictureClicks);
    QFETCH(int, hotspotClicks);
    Window w;
    const QPoint before = w.form.pos();
    const QPoint half = from + (to - from) / 2;
    w.drag({from, half, to});
    QCOMPARE(w.form.pos(), moves ? before + (to - from) : before);
    // The release that ends a move is no click.
    QCOMPARE(w.pictureClicks, pictureClicks);
    QCOMPARE(w.hotspotClicks, hotspotClicks);
}

void TestWindowMove::windowClosedToInputStaysPut_data()
{
    QTest::addColumn<QPoint>("from");
    const int far = QApplication::startDragDistance() + 30;
    QTest::addColumn<QPoint>("to");
    QTest::newRow("picture") << QPoint(60, 40) << QPoint(60 + far, 40 + 7);
    QTest::newRow("black margin") << QPoint(280, 190) << QPoint(280 - far, 190);
}

void TestWindowMove::windowClosedToInputStaysPut()
{
    // Disabled as a modal run, or the reader over the search window, disables it.
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Window w;
    w.form.setEnabled(false);
    const QPoint before = w.form.pos();
    w.drag({from, from + (to - from) / 2, to});
    QCOMPARE(w.form.pos(), before);
    QCOMPARE(w.pictureClicks, 0);
    // Enabled again, the same drag moves it.
    w.form.setEnabled(true);
    w.drag({from, from + (to - from) / 2, to});
    QCOMPARE(w.form.pos(), before + (to - from));
}

QTEST_MAIN(TestWindowMove)
#include "tst_windowmove.moc"
