#include "core/Platform.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Timer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace qunut;

namespace {

QStringList events;

class FirstForm : public Form {
public:
    FirstForm() : Form(QStringLiteral("splashf"))
    {
        SetWidth(300);
        SetHeight(200);
        OnCreate = [] { events << QStringLiteral("splashf created"); };
        OnShow = [] { events << QStringLiteral("splashf shown"); };
        OnClose = [](CloseAction&) { events << QStringLiteral("splashf OnClose"); };
    }
};

class SecondForm : public Form {
public:
    SecondForm() : Form(QStringLiteral("mainf"))
    {
        SetWidth(200);
        SetHeight(100);
        SetFormStyle(fsStayOnTop);
        OnCreate = [] { events << QStringLiteral("mainf created"); };
        OnShow = [] { events << QStringLiteral("mainf shown"); };
        OnClose = [](CloseAction&) { events << QStringLiteral("mainf OnClose"); };
    }
};

FirstForm* splashf = nullptr;
SecondForm* mainf = nullptr;

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        events.clear();
        Application::Initialize();
        Application::CreateForm(splashf);
        Application::CreateForm(mainf);
    }
    void cleanup() { Application::Finalize(); }

    void title_data();
    void title();
    void platform_data();
    void platform();
    void createFormOrderAndMainWindow();
    void runShowsMainWindowUntilTerminate();
    void closingMainWindowEnds();
    void closeRequestToMainWindowEndsDuringModalRun();
    void otherWindowsAreTransientForMainWindow();
    void minimizeAndRestoreTogether();
};

void TestApplication::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case, two dots") << QStringLiteral("QUNUT.bin.x") << QStringLiteral("Qunut");
    QTest::newRow("lower case") << QStringLiteral("qunut") << QStringLiteral("qunut");
    QTest::newRow("folder dropped") << QStringLiteral("/opt/e.book/QuNuT.exe") << QStringLiteral("Qunut");
    QTest::newRow("first character kept") << QStringLiteral("bOOK") << QStringLiteral("book");
    QTest::newRow("one character") << QStringLiteral("Q.exe") << QStringLiteral("Q");
    QTest::newRow("leading dot") << QStringLiteral(".qunut") << QString();
}

void TestApplication::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(titleFromExecutable(path), title);
}

void TestApplication::platform_data()
{
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("chosen");
    // Wayland stays as Qt's fallback for an X display that cannot be reached.
    QTest::newRow("X display") << QByteArray() << QByteArray(":0") << QByteArray("xcb;wayland");
    QTest::newRow("no X display") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("user's choice") << QByteArray("wayland") << QByteArray(":0") << QByteArray();
    QTest::newRow("user's choice, no X") << QByteArray("offscreen") << QByteArray() << QByteArray();
}

void TestApplication::platform()
{
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, chosen);
    QCOMPARE(platformFor(qpa, display), chosen);
}

void TestApplication::createFormOrderAndMainWindow()
{
    QCOMPARE(events, (QStringList{QStringLiteral("splashf created"), QStringLiteral("mainf created")}));
    QVERIFY(splashf && mainf);
    QCOMPARE(Application::MainForm(), splashf);
    QVERIFY(!splashf->Visible());
    QVERIFY(!mainf->Visible());
    Application::Finalize();
    QCOMPARE(splashf, nullptr);
    QCOMPARE(mainf, nullptr);
}

void TestApplication::runShowsMainWindowUntilTerminate()
{
    bool mainVisibleInLoop = false;
    QTimer::singleShot(0, qApp, [&] {
        mainVisibleInLoop = splashf->Visible();
        Application::Terminate();
        events << QStringLiteral("handler ends");
    });
    Application::Run();
    QCOMPARE(events.mid(2), (QStringList{QStringLiteral("splashf shown"), QStringLiteral("handler ends")}));
    QVERIFY(mainVisibleInLoop);
    QVERIFY(!mainf->Visible());
    QVERIFY(Application::Terminated());
}

void TestApplication::closingMainWindowEnds()
{
    QTimer::singleShot(0, qApp, [] { splashf->Close(); });
    Application::Run();
    QCOMPARE(events.mid(2), (QStringList{QStringLiteral("splashf shown"), QStringLiteral("splashf OnClose")}));
    QVERIFY(Application::Terminated());
}

void TestApplication::closeRequestToMainWindowEndsDuringModalRun()
{
    QTimer::singleShot(0, qApp, [] {
        QTimer::singleShot(0, qApp, [] { splashf->close(); });
        mainf->ShowModal();
        events << QStringLiteral("ShowModal returned");
    });
    Application::Run();
    // The modal window is not asked: its OnClose does not run.
    QCOMPARE(events.mid(2), (QStringList{QStringLiteral("splashf shown"), QStringLiteral("mainf shown"),
                                         QStringLiteral("splashf OnClose"),
                                         QStringLiteral("ShowModal returned")}));
    QVERIFY(!mainf->Visible());
}

void TestApplication::otherWindowsAreTransientForMainWindow()
{
    splashf->Show();
    mainf->Show();
    QVERIFY(mainf->windowHandle());
    QCOMPARE(mainf->windowHandle()->transientParent(), splashf->windowHandle());
    // Not a widget child: disabling the main window must leave the others alone.
    QCOMPARE(mainf->parentWidget(), nullptr);
    QVERIFY(!splashf->windowHandle()->transientParent());
    // X11 marks only transient window types as such.
    QCOMPARE(mainf->windowType(), Qt::Dialog);
    QCOMPARE(splashf->windowType(), Qt::Window);
    QVERIFY(mainf->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(mainf->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestApplication::minimizeAndRestoreTogether()
{
    Form third(QStringLiteral("bookf"));
    third.SetWidth(100);
    third.SetHeight(100);
    auto* edit = new QLineEdit(mainf);
    splashf->Show();
    mainf->Show();
    QVERIFY(QTest::qWaitForWindowActive(mainf));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    int ticks = 0;
    Timer timer(nullptr, 1, false);
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);

    Application::Minimize();
    QVERIFY(Application::Minimized());
    QVERIFY(splashf->isMinimized());
    QVERIFY(mainf->isMinimized());
    QVERIFY(!third.Visible());
    QTRY_VERIFY(ticks > 0);

    // A window shown meanwhile waits for the restore with the others.
    third.Show();
    QVERIFY(third.isMinimized());

    // The user brings back one window, from another one having been active meanwhile.
    splashf->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), splashf);
    splashf->setWindowState(Qt::WindowNoState);
    QVERIFY(!Application::Minimized());
    QVERIFY(!splashf->isMinimized());
    QVERIFY(!mainf->isMinimized());
    QVERIFY(!third.isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), mainf);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
