/*
 * Starts the real program as child processes and checks that one start per runtime folder becomes
 * the running book while later starts hand over to it and end with exit code 0. A Book keeps a
 * process alive for the length of a test, handOver() runs one to its end, and listening() tells
 * when a book can be handed over to. The tests work in temporary folders made for them, so no
 * socket or lock passes from one to the next. The last test turns this round: the program runs
 * inside the test process under Run, and one child hands over to it.
 */
#include "RunHarness.h"

#include "reader/book.h"
#include "search/search.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"
#include "shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace harness;
using qunut::Application;
using qunut::shell::SingleInstance;

namespace {

// An upper limit in milliseconds. Waits return as soon as their condition holds, so the full time
// is spent only on a failure.
constexpr int StartMs = 30000;

// Looks only among the forms that exist at the moment of the call; null when none has the name.
qunut::Form* formNamed(const QString& name)
{
    for (qunut::Form* f : qunut::Form::allForms()) {
        if (f->objectName() == name)
            return f;
    }
    return nullptr;
}

// The path is fixed at build time by the QUNUT_PROGRAM macro, which has to expand to a string
// literal.
QString program()
{
    return QStringLiteral(QUNUT_PROGRAM);
}

// A private folder standing for one user's runtime folder.
std::unique_ptr<QTemporaryDir> runtimeFolder()
{
    // The folder is deleted along with the returned object. Tests declare it before their Book
    // objects, since locals are destroyed in reverse order and the processes are then gone before
    // their folder is.
    auto dir = std::make_unique<QTemporaryDir>();
    // Mode 0700, which the XDG specification demands of a runtime folder.
    if (dir->isValid())
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// Starts from this process's own environment, so the insert has to replace the XDG_RUNTIME_DIR
// that ScratchEnvironment set here. The offscreen platform lets the children run without a
// display.
QProcessEnvironment environmentFor(const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A start of the book, ended when the test is done with it.
struct Book {
    // Returns when the process has started, which is earlier than when it listens; tests wait for
    // that separately. A failed start is not reported here but shows in running() and why().
    explicit Book(const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), {});
        process.waitForStarted();
    }
    ~Book()
    {
        // A book goes on until it is told to stop, so it is killed here, and the wait keeps the
        // QProcess from being destroyed with its child still running.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool running() const { return process.state() == QProcess::Running; }
    // Why it is not running, for a failure's message.
    QByteArray why()
    {
        // Reading takes the output away, so a second call would give only what was written since.
        return QStringLiteral("state %1, exit %2, status %3, error %4: ")
                   .arg(process.state())
                   .arg(process.exitCode())
                   .arg(process.exitStatus())
                   .arg(process.errorString())
                   .toLocal8Bit()
            + process.readAll();
    }
    // QProcess cannot be copied, and so neither can Book; startsAtOnce() therefore keeps its books
    // behind pointers.
    QProcess process;
};

// Tests the condition before the clock, so one that already holds succeeds at once. Between tries
// qWait() runs the event loop, through which QProcess learns that a child has ended; a plain sleep
// would leave running() out of date.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool addressOf(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    // The name must leave room for a closing zero, already there from the clearing above. On Linux
    // sun_path has 108 bytes, so a name of 107 bytes fits and one of 108 is refused.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

// Some book listens on the runtime folder's socket (it does before it builds a window). The
// connection made to find out sends nothing, which the book drops.
bool listening(const QString& runtime)
{
    sockaddr_un address;
    if (!addressOf(runtime + QStringLiteral("/qunut.socket"), address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting succeeds once the listener has queued the connection, before the book accepts it.
    // A missing file and a file without a listener both fail, so either reads as not listening.
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A start that finds a book running: it must end by itself, successfully, and soon.
QString handOver(const QProcessEnvironment& env, qint64* ms = nullptr)
{
    // Gives an empty string on success and otherwise the text for the failure message. The wait
    // blocks without running this process's event loop, so it suits only tests whose running book
    // is another process.
    QElapsedTimer clock;
    clock.start();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program(), {});
    if (!second.waitForFinished(StartMs)) {
        second.kill();
        second.waitForFinished();
        return QStringLiteral("the second start is still running");
    }
    // Covers the whole life of the second process, its loading included, not just the exchange
    // over the socket.
    if (ms)
        *ms = clock.elapsed();
    if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        return QStringLiteral("the second start ended with %1: %2")
            .arg(second.exitCode())
            .arg(QString::fromLocal8Bit(second.readAll()));
    return QString();
}

// A socket file nobody listens on, as a run that crashed leaves it.
bool plantDeadSocket(const QString& path)
{
    sockaddr_un address;
    if (!addressOf(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the file and close() leaves it behind. As listen() is never called,
    // connections to it are refused.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsOver();
    void leftoversOfAnEndedRun_data();
    void leftoversOfAnEndedRun();
    void startsAtOnce();
    void runtimeFoldersApart();
    void noTrustedFolder();
    void handOverBringsTheWindowInFront_data();
    void handOverBringsTheWindowInFront();

private:
    // Made with the test object, before any test runs, so the program run inside this process by
    // the last test finds its runtime folder already redirected.
    ScratchEnvironment scratch_;
};

void TestInstance::secondStartHandsOver()
{
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    Book first(env);
    QVERIFY(first.process.waitForStarted());
    // Also stops when the book has ended, so that an early exit is reported at once by the next
    // check, with its output, instead of after the full 30 seconds.
    QVERIFY(waitFor([&] { return listening(runtime->path()) || !first.running(); }, StartMs));
    QVERIFY2(first.running(), first.why().constData());

    // Again and again: each start hands over and ends, the first book goes on.
    for (int n = 0; n < 3; ++n) {
        qint64 ms = 0;
        const QString failure = handOver(env, &ms);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(first.running());
        // The first book counts as start 1, so n = 0 reports start 2.
        qInfo("start %d handed over in %lld ms", n + 2, static_cast<long long>(ms));
    }
    // Only the first book's socket and lock are there, and its scratch folder once it extracts.
    QCOMPARE(QDir(runtime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             (QStringList {QStringLiteral("qunut.lock"), QStringLiteral("qunut.socket")}));
}

void TestInstance::leftoversOfAnEndedRun_data()
{
    QTest::addColumn<QString>("left");
    QTest::newRow("a book killed outright") << "killed";
    QTest::newRow("a socket nobody listens on") << "socket";
    QTest::newRow("a lock file nobody holds") << "lock";
}

// What a run that crashed leaves does not stop the next: it becomes the running book and later
// starts hand over to it.
void TestInstance::leftoversOfAnEndedRun()
{
    QFETCH(QString, left);
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    const QString socket = runtime->filePath(QStringLiteral("qunut.socket"));
    if (left == u"killed") {
        Book crashed(env);
        // The socket file must exist before the kill. SIGKILL cannot be caught, so the book gets
        // no chance to clean up and the file stays.
        QVERIFY(waitFor([&] { return listening(runtime->path()); }, StartMs));
        ::kill(pid_t(crashed.process.processId()), SIGKILL);
        QVERIFY(crashed.process.waitForFinished());
    } else if (left == u"socket") {
        QVERIFY(plantDeadSocket(socket));
    } else {
        // Opening creates an empty file, and it is closed at the end of this branch without having
        // been locked.
        QFile lock(runtime->filePath(QStringLiteral("qunut.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
    }
    // Confirms the starting point: the socket file is there but refuses connections. Whatever
    // listens later must then be the next book.
    if (left != u"lock") {
        QVERIFY(QFileInfo(socket).exists());
        QVERIFY(!listening(runtime->path()));
    }

    Book next(env);
    QVERIFY(waitFor([&] { return listening(runtime->path()) || !next.running(); }, StartMs));
    QVERIFY2(next.running(), next.why().constData());
    const QString failure = handOver(env);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(next.running(), next.why().constData());
}

// Several starts at the same moment: one book runs, every other start hands over to it.
void TestInstance::startsAtOnce()
{
    constexpr int Starts = 4;
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    std::vector<std::unique_ptr<Book>> books;
    books.reserve(Starts);
    for (int i = 0; i < Starts; ++i)
        books.push_back(std::make_unique<Book>(env));
    const auto ended = [&] {
        return int(std::count_if(books.begin(), books.end(), [](const auto& b) {
            return b->process.state() == QProcess::NotRunning;
        }));
    };
    // At least three of the four, not exactly three: if all ended, the wait still stops and the
    // comparison below reports 4.
    QVERIFY(waitFor([&] { return ended() >= Starts - 1; }, StartMs));
    // Gives the remaining book time to end if it wrongly would.
    QTest::qWait(200);
    QCOMPARE(ended(), Starts - 1);
    // Which start wins is left open, so the books are told apart by their state and not by their
    // order.
    for (const auto& b : books) {
        if (!b->running()) {
            QCOMPARE(b->process.exitStatus(), QProcess::NormalExit);
            QVERIFY2(b->process.exitCode() == 0, b->process.readAll().constData());
        }
    }
}

// Another user's book (another runtime folder) is not this user's: both run.
void TestInstance::runtimeFoldersApart()
{
    const auto mine = runtimeFolder();
    const auto theirs = runtimeFolder();
    QVERIFY(mine->isValid() && theirs->isValid());
    Book a(environmentFor(mine->path()));
    Book b(environmentFor(theirs->path()));
    QVERIFY(waitFor([&] { return (listening(mine->path()) && listening(theirs->path())) || !a.running() || !b.running(); },
                    StartMs));
    QVERIFY2(a.running(), a.why().constData());
    QVERIFY2(b.running(), b.why().constData());
}

// With no runtime folder and a per-user folder someone else can write to, every start runs on
// its own in a fresh folder of its own, so no two share a file.
void TestInstance::noTrustedFolder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const passwd* me = ::getpwuid(::geteuid());
    QVERIFY(me);
    // With XDG_RUNTIME_DIR unset, Qt's QStandardPaths falls back to runtime-<user name> in the
    // temporary folder. A plain file of that name keeps it from getting a folder there.
    QFile inTheWay(temp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name)));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QString perUser = temp.filePath(QStringLiteral("qunut-%1").arg(::geteuid()));
    QVERIFY(QDir().mkdir(perUser));
    // Set apart from mkdir, whose permissions are cut down by the umask; chmod is not.
    QVERIFY(::chmod(QFile::encodeName(perUser).constData(), 0777) == 0);

    QProcessEnvironment env = environmentFor(QString());
    // environmentFor() has inserted an empty value; the variable has to be absent altogether.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    Book a(env);
    Book b(env);
    // Six letters or digits after the hyphen: qunut-aB3xY9 counts, while a per-user folder such as
    // qunut-1000 does not.
    const QRegularExpression fresh(QStringLiteral("^qunut-[A-Za-z0-9]{6}$"));
    const auto freshFolders = [&] {
        return QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(fresh);
    };
    QVERIFY(waitFor([&] { return freshFolders().size() == 2 || !a.running() || !b.running(); }, StartMs));
    // Half a second more, in which a book that took the other for its own would end or a third
    // folder would appear.
    QTest::qWait(500);
    QVERIFY2(a.running(), a.why().constData());
    QVERIFY2(b.running(), b.why().constData());
    QCOMPARE(freshFolders().size(), 2);
    QVERIFY(QDir(perUser).isEmpty());
}

void TestInstance::handOverBringsTheWindowInFront_data()
{
    // The window whose showing sets off the test, the way it is then put out of the user's sight,
    // and the window expected to be active after the hand-over.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("front");

    QTest::newRow("menu, book minimised") << "mainf" << "minimise" << "mainf";
    QTest::newRow("reader, book minimised") << "bookf" << "minimise" << "bookf";
    QTest::newRow("reader, another window active") << "bookf" << "other window" << "bookf";
    QTest::newRow("reader minimised on its own") << "bookf" << "minimise window" << "bookf";
    QTest::newRow("search window, book minimised") << "searchf" << "minimise" << "searchf";
}

// The whole road in this process: the program runs with the hand-over served as the book serves
// it, a real second start hands over to it, and the window the user was in comes to the front.
void TestInstance::handOverBringsTheWindowInFront()
{
    QFETCH(QString, open);
    QFETCH(QString, then);
    QFETCH(QString, front);

    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    // The test process itself takes the first place in the folder, before the child that is to
    // find it there is started.
    SingleInstance instance(runtime->path());
    QCOMPARE(instance.start(), SingleInstance::Start::First);
    instance.serve([] { Application::BringToFront(); });

    Run run;
    QWidget other;
    other.resize(200, 100);
    QProcess second;
    second.setProcessEnvironment(environmentFor(runtime->path()));
    second.setProcessChannelMode(QProcess::MergedChannels);
    struct Seen {
        bool ended = false;
        int exitCode = -1;
        bool minimised = true;
        bool visible = false;
        bool windowMinimised = true;
        QString active;
        QString before;
    } seen;
    const auto activeName = [] {
        QWidget* w = QApplication::activeWindow();
        return w ? (w->objectName().isEmpty() ? QStringLiteral("<other>") : w->objectName()) : QStringLiteral("<none>");
    };
    QWidget* target = nullptr;

    // The steps form a chain, each set off by the window the one before it opened: the splash, the
    // menu, then for two of the windows a click on a menu label. The 300 ms let each window settle
    // first.
    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    if (open == u"bookf")
        run.when(QStringLiteral("mainf shown"), 300, [] { clickAt(mainf, centre(mainf->Label4)); });
    else if (open == u"searchf")
        run.when(QStringLiteral("mainf shown"), 300, [] { clickAt(mainf, centre(mainf->Label5)); });
    run.when(open + QStringLiteral(" shown"), 300, [&] {
        // In every row front is the same window as open, so the form exists by now.
        target = formNamed(front);
        if (then == u"minimise") {
            Application::Minimize();
        } else if (then == u"other window") {
            other.show();
            other.activateWindow();
        } else {
            target->setWindowState(target->windowState() | Qt::WindowMinimized);
        }
        QTimer::singleShot(300, &run, [&] {
            seen.before = activeName();
            // Connected before the start, so the end cannot be missed. A signal is used because
            // this process must keep handling events for its window to come forward while the
            // child runs.
            QObject::connect(&second, &QProcess::finished, &run, [&](int code) {
                seen.ended = true;
                seen.exitCode = code;
                QTimer::singleShot(300, &run, [&] {
                    // Until here seen holds values that fail the checks below, such as minimised
                    // and exit code -1, so a run cut short cannot pass by default.
                    seen.minimised = Application::minimized();
                    seen.visible = target->isVisible();
                    seen.windowMinimised = target->isMinimized();
                    seen.active = activeName();
                    // Ends the run, so that exec() returns and the checks can follow.
                    Application::Terminate();
                });
            });
            second.start(program(), {});
        });
    });
    run.exec();
    // Comes before the checks because a failed QVERIFY leaves the function at once.
    instance.stop();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    // Zero means the run ended through the chain above and not by the 60-second limit.
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QVERIFY2(seen.ended, qPrintable(run.all().join(u' ')));
    QVERIFY2(seen.exitCode == 0, second.readAll().constData());
    // Minimising takes nothing away on this platform; another window does.
    if (then == u"other window")
        QCOMPARE(seen.before, QStringLiteral("<other>"));
    // The application and the single window can be minimised separately, so both are checked,
    // besides the window being visible.
    QVERIFY(!seen.minimised);
    QVERIFY(seen.visible);
    QVERIFY(!seen.windowMinimised);
    QCOMPARE(seen.active, front);
}

// Provides main() with a QApplication, needed for the widgets. The moc output is included because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
