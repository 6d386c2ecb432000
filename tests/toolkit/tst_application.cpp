#include "toolkit/Announcement.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/Platform.h"
#include "toolkit/Timer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qunut;

namespace {

QStringList events;

// A Unix socket at path, listening (a compositor) or not (one left behind by a compositor
// that has gone).
int unixSocket(const QByteArray& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        qFatal("cannot bind %s", path.constData());
    if (listening)
        ::listen(fd, 1);
    else
        ::close(fd);
    return listening ? fd : -1;
}

// Sets the variables for one test and puts back what was there.
class Environment {
public:
    void set(const char* name, const QByteArray& value)
    {
        if (!saved_.contains(name))
            saved_.insert(name,
                          qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> saved_;
};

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
    void cleanup() { Application::finalize(); }

    void title_data();
    void title();
    void platform_data();
    void platform();
    void waylandReachable_data();
    void waylandReachable();
    void x11NotReachable();
    void x11LocalDisplayBySocket_data();
    void x11LocalDisplayBySocket();
    void createFormOrderAndMainWindow();
    void runShowsMainWindowUntilTerminate();
    void closingMainWindowEnds();
    void closeRequestToMainWindowEndsDuringModalRun();
    void closeRequestUnderMessageBoxEndsAtOnce_data();
    void closeRequestUnderMessageBoxEndsAtOnce();
    void oneTaskbarEntryOnTheFirstVisibleWindow();
    void minimizeAndRestoreTogether();
    void windowSystemMinimisingOneWindowMinimisesTheBook_data();
    void windowSystemMinimisingOneWindowMinimisesTheBook();
    void minimiseReportOvertakenByTheRestoreChangesNothing();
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
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("wayland");
    // "none": no display; empty: Qt's own choice.
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("X server") << QByteArray() << true << false << QByteArray("xcb");
    // XWayland on a Wayland desktop: X11 still comes first.
    QTest::newRow("X server and compositor") << QByteArray() << true << true << QByteArray("xcb");
    QTest::newRow("compositor only") << QByteArray() << false << true << QByteArray("wayland");
    QTest::newRow("nothing") << QByteArray() << false << false << QByteArray("none");
    QTest::newRow("user's choice") << QByteArray("wayland") << true << true << QByteArray();
    QTest::newRow("user's choice, no display") << QByteArray("offscreen") << false << false << QByteArray();
}

void TestApplication::platform()
{
    QFETCH(QByteArray, qpa);
    QFETCH(bool, x11);
    QFETCH(bool, wayland);
    QFETCH(QByteArray, chosen);
    const std::optional<QByteArray> platform = platformFor(qpa, x11, wayland);
    QCOMPARE(platform.value_or(QByteArrayLiteral("none")), chosen);
}

void TestApplication::waylandReachable_data()
{
    // WAYLAND_DISPLAY as given ("<runtime>" stands for the runtime folder), WAYLAND_SOCKET,
    // whether XDG_RUNTIME_DIR is set, and whether a client would reach the compositor.
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("handedSocket");
    QTest::addColumn<bool>("runtime");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("name in the runtime folder") << QByteArray("wayland-live") << QByteArray() << true << true;
    QTest::newRow("absolute path") << QByteArray("<runtime>/wayland-live") << QByteArray() << false << true;
    QTest::newRow("unset: wayland-0") << QByteArray() << QByteArray() << true << true;
    QTest::newRow("socket handed over") << QByteArray() << QByteArray("3") << false << true;
    QTest::newRow("no such socket") << QByteArray("wayland-none") << QByteArray() << true << false;
    QTest::newRow("left behind, nobody listens")
        << QByteArray("wayland-stale") << QByteArray() << true << false;
    QTest::newRow("name without a runtime folder")
        << QByteArray("wayland-live") << QByteArray() << false << false;
}

void TestApplication::waylandReachable()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, handedSocket);
    QFETCH(bool, runtime);
    QFETCH(bool, reachable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const int live = unixSocket(folder + "/wayland-live", true);
    const int zero = unixSocket(folder + "/wayland-0", true);
    unixSocket(folder + "/wayland-stale", false);
    {
        Environment env;
        env.set("WAYLAND_DISPLAY",
                display.isEmpty() ? QByteArray() : QByteArray(display).replace("<runtime>", folder));
        env.set("WAYLAND_SOCKET", handedSocket.isEmpty() ? QByteArray() : handedSocket);
        env.set("XDG_RUNTIME_DIR", runtime ? folder : QByteArray());
        QCOMPARE(qunut::waylandReachable(), reachable);
    }
    ::close(live);
    ::close(zero);
}

void TestApplication::x11NotReachable()
{
    Environment env;
    env.set("DISPLAY", QByteArray());
    QVERIFY(!qunut::x11Reachable());
    // Far above the numbers the end-to-end tests' servers take.
    env.set("DISPLAY", ":1999");
    QVERIFY(!qunut::x11Reachable());
}

void TestApplication::x11LocalDisplayBySocket_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("reachable");
    QTest::newRow(":N, listening") << QByteArray(":1998") << true << true;
    QTest::newRow(":N.S, listening") << QByteArray(":1998.0") << true << true;
    QTest::newRow("unix:N, listening") << QByteArray("unix:1998") << true << true;
    QTest::newRow(":N, nothing there") << QByteArray(":1998") << false << false;
    QTest::newRow("another number") << QByteArray(":19980") << true << false;
    QTest::newRow("not a number") << QByteArray(":19x8") << true << false;
}

// A local display is found by its server's socket (here the abstract one an X server listens
// on), without a connection of its own.
void TestApplication::x11LocalDisplayBySocket()
{
    QFETCH(QByteArray, display);
    QFETCH(bool, listening);
    QFETCH(bool, reachable);
    int fd = -1;
    if (listening) {
        const QByteArray name = QByteArray(1, '\0') + "/tmp/.X11-unix/X1998";
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.constData(), std::size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()));
        QVERIFY(fd >= 0);
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0);
        QVERIFY(::listen(fd, 1) == 0);
    }
    {
        Environment env;
        env.set("DISPLAY", display);
        QCOMPARE(qunut::x11Reachable(), reachable);
    }
    if (fd >= 0)
        ::close(fd);
}

void TestApplication::createFormOrderAndMainWindow()
{
    QCOMPARE(events, (QStringList {QStringLiteral("splashf created"), QStringLiteral("mainf created")}));
    QVERIFY(splashf && mainf);
    QCOMPARE(Application::MainForm(), splashf);
    QVERIFY(!splashf->Visible());
    QVERIFY(!mainf->Visible());
    Application::finalize();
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
    QCOMPARE(events.mid(2), (QStringList {QStringLiteral("splashf shown"), QStringLiteral("handler ends")}));
    QVERIFY(mainVisibleInLoop);
    QVERIFY(!mainf->Visible());
    QVERIFY(Application::Terminated());
}

void TestApplication::closingMainWindowEnds()
{
    QTimer::singleShot(0, qApp, [] { splashf->Close(); });
    Application::Run();
    QCOMPARE(events.mid(2),
             (QStringList {QStringLiteral("splashf shown"), QStringLiteral("splashf OnClose")}));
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
    QCOMPARE(events.mid(2),
             (QStringList {QStringLiteral("splashf shown"), QStringLiteral("mainf shown"),
                           QStringLiteral("splashf OnClose"), QStringLiteral("ShowModal returned")}));
    QVERIFY(!mainf->Visible());
}

void TestApplication::closeRequestUnderMessageBoxEndsAtOnce_data()
{
    QTest::addColumn<bool>("modal");  // mainf shown by a modal run, else shown plainly
    QTest::addColumn<bool>("toMain"); // the request goes to mainf, else to the main window
    QTest::newRow("main window, a plain window over it") << false << false;
    QTest::newRow("plain window") << false << true;
    QTest::newRow("main window, a modal run over it") << true << false;
    QTest::newRow("modal window") << true << true;
}

// The request the window system sends while a message box is up, which Qt drops for the windows
// the box blocks: it ends the book at once, nobody asked but the main window, the box gone.
void TestApplication::closeRequestUnderMessageBoxEndsAtOnce()
{
    QFETCH(bool, modal);
    QFETCH(bool, toMain);
    bool boxUp = false;
    auto message = [&] {
        QTimer::singleShot(0, qApp, [&] {
            boxUp = QApplication::activeModalWidget() != nullptr;
            Form* to = toMain ? static_cast<Form*>(mainf) : static_cast<Form*>(splashf);
            to->closeRequested();
        });
        ShowMessage(QStringLiteral("no result"));
        events << QStringLiteral("box returned");
    };
    QTimer::singleShot(0, qApp, [&] {
        if (modal) {
            QTimer::singleShot(0, qApp, message);
            mainf->ShowModal();
            events << QStringLiteral("ShowModal returned");
        } else {
            mainf->Show();
            message();
        }
    });
    // Should the request be lost, the box and the run are ended, so the test fails, not hangs.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] {
        events << QStringLiteral("still running");
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        Application::Terminate();
    });
    watchdog.start(10000);
    Application::Run();
    QVERIFY(boxUp);
    QStringList expected {QStringLiteral("splashf shown"), QStringLiteral("mainf shown"),
                          QStringLiteral("splashf OnClose"), QStringLiteral("box returned")};
    if (modal)
        expected << QStringLiteral("ShowModal returned");
    QCOMPARE(events.mid(2), expected);
    QVERIFY(Application::Terminated());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestApplication::oneTaskbarEntryOnTheFirstVisibleWindow()
{
    QCOMPARE(Application::taskbarForm(), nullptr);
    splashf->Show();
    QCOMPARE(Application::taskbarForm(), splashf);
    mainf->Show();
    QCOMPARE(Application::taskbarForm(), splashf);
    // The main menu over the hidden splash carries the entry, as the exit splash does again.
    splashf->Hide();
    QCOMPARE(Application::taskbarForm(), mainf);
    splashf->Show();
    QCOMPARE(Application::taskbarForm(), splashf);
    mainf->Hide();
    splashf->Hide();
    QCOMPARE(Application::taskbarForm(), nullptr);

    for (Form* f : {static_cast<Form*>(splashf), static_cast<Form*>(mainf)}) {
        // Plain windows, none transient for another and no widget child of another (disabling
        // the main window must leave the others alone).
        QCOMPARE(f->windowType(), Qt::Window);
        QCOMPARE(f->parentWidget(), nullptr);
        QVERIFY(!f->windowHandle() || !f->windowHandle()->transientParent());
        // The taskbar's title is the application's; the window's own name is its role.
        QCOMPARE(f->windowTitle(), Application::Title());
        QCOMPARE(f->windowRole(), f->Caption());
        QVERIFY(f->windowFlags().testFlag(Qt::FramelessWindowHint));
    }
    QCOMPARE(mainf->Caption(), QStringLiteral("mainf"));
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
    // Said from the window that was active, before it went; the restore below is untouched.
    QCOMPARE(lastAnnouncement(mainf), QStringLiteral("تصغير الكتاب"));
    QCOMPARE(lastAnnouncement(splashf), QString());
    QVERIFY(Application::minimized());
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
    QVERIFY(!Application::minimized());
    QVERIFY(!splashf->isMinimized());
    QVERIFY(!mainf->isMinimized());
    QVERIFY(!third.isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), mainf);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

void TestApplication::windowSystemMinimisingOneWindowMinimisesTheBook_data()
{
    QTest::addColumn<bool>("entry");
    QTest::newRow("the window with the taskbar entry") << true;
    QTest::newRow("the window in front") << false;
}

void TestApplication::windowSystemMinimisingOneWindowMinimisesTheBook()
{
    QFETCH(bool, entry);
    // The click path: the splash stays behind the main menu and carries the entry.
    splashf->Show();
    mainf->Show();
    QVERIFY(QTest::qWaitForWindowActive(mainf));
    QCOMPARE(Application::taskbarForm(), splashf);
    Form* minimised = entry ? static_cast<Form*>(splashf) : static_cast<Form*>(mainf);
    // As a taskbar does it: that window alone.
    minimised->setWindowState(minimised->windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(Application::minimized());
    QVERIFY(splashf->isMinimized());
    QVERIFY(mainf->isMinimized());
    // Restored from the entry: every window comes back, the one in front active.
    splashf->setWindowState(splashf->windowState() & ~Qt::WindowMinimized);
    QVERIFY(!Application::minimized());
    QVERIFY(!splashf->isMinimized());
    QVERIFY(!mainf->isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), mainf);
}

void TestApplication::minimiseReportOvertakenByTheRestoreChangesNothing()
{
    splashf->Show();
    mainf->Show();
    QVERIFY(QTest::qWaitForWindowActive(mainf));
    // The window system reports the minimise after the book has restored itself already.
    Application::Minimize();
    splashf->setWindowState(splashf->windowState() & ~Qt::WindowMinimized);
    QTest::qWait(100);
    QVERIFY(!Application::minimized());
    QVERIFY(!splashf->isMinimized());
    QVERIFY(!mainf->isMinimized());
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
