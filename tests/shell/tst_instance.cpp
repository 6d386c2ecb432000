#include "RunHarness.h"
#include "reader/book.h"
#include "search/search.h"
#include "shell/Program.h"
#include "shell/SingleInstance.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>

#include <fcntl.h>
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
    auto dir = std::make_unique<QTemporaryDir>();
    if (dir->isValid())
        QFile::setPermissions(dir->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    explicit Book(const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), {});
        process.waitForStarted();
    }
    ~Book()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool running() const { return process.state() == QProcess::Running; }
    // Why it is not running, for a failure's message. The state is Qt's last look, taken anew:
    // a book that died while the test waited on another process still reads as running.
    QByteArray why()
    {
        process.waitForFinished(0);
        return QStringLiteral("state %1, exit %2, status %3, error %4: ")
                   .arg(process.state())
                   .arg(process.exitCode())
                   .arg(process.exitStatus())
                   .arg(process.errorString())
                   .toLocal8Bit()
               + process.readAll();
    }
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
    const bool ok =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A start that finds a book running: it must end by itself, successfully, and soon.
QString handOver(const QProcessEnvironment& env, qint64* ms = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program(), {});
    if (!second.waitForFinished(StartMs)) {
        second.kill();
        second.waitForFinished();
        return QStringLiteral("the second start is still running: ")
               + QString::fromLocal8Bit(second.readAll());
    }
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

// The process listening on name in folder (0 when none): the book that later starts reach. A
// folder path too long for an address is reached through its descriptor, as the book does.
pid_t listenerAt(const QString& folder, const QString& name)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address;
    bool ok = addressOf(folder + u'/' + name, address);
    if (!ok && dir >= 0)
        ok = addressOf(QStringLiteral("/proc/self/fd/%1/%2").arg(dir).arg(name), address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    pid_t pid = 0;
    if (ok && fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            pid = peer.pid;
    }
    if (fd >= 0)
        ::close(fd);
    if (dir >= 0)
        ::close(dir);
    return pid;
}

// The book a later start finds, at the usual socket or the spare one.
pid_t bookListening(const QString& folder)
{
    const pid_t usual = listenerAt(folder, QStringLiteral("qunut.socket"));
    return usual != 0 ? usual : listenerAt(folder, QStringLiteral("qunut-2.socket"));
}

pid_t pidOf(const QProcess& process)
{
    return pid_t(process.processId());
}

// A start that finds the running book stopped or busy: it gives up by itself with status 1.
QString givesUp(const QProcessEnvironment& env)
{
    QProcess later;
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(program(), {});
    if (!later.waitForFinished(StartMs)) {
        const pid_t listener = bookListening(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
        const pid_t pid = pidOf(later);
        later.kill();
        later.waitForFinished();
        return QStringLiteral("the later start %1 is still running, %2 listens: ").arg(pid).arg(listener)
               + QString::fromLocal8Bit(later.readAll());
    }
    const QByteArray out = later.readAll();
    if (later.exitStatus() != QProcess::NormalExit || later.exitCode() != 1
        || !out.contains("the book is running already but does not answer"))
        return QStringLiteral("the later start ended with %1: %2")
            .arg(later.exitCode())
            .arg(QString::fromLocal8Bit(out));
    return QString();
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
    void stoppedBook_data();
    void stoppedBook();
    void startDuringTheFarewell();
    void lockDeletedWhileRunning();
    void plantedAtTheNames_data();
    void plantedAtTheNames();
    void noPlaceLeft();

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
        return int(std::count_if(books.begin(), books.end(),
                                 [](const auto& b) { return b->process.state() == QProcess::NotRunning; }));
    };
    QVERIFY(waitFor([&] { return ended() >= Starts - 1; }, StartMs));
    QTest::qWait(200);
    QCOMPARE(ended(), Starts - 1);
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
    QVERIFY(waitFor(
        [&] {
            return (listening(mine->path()) && listening(theirs->path())) || !a.running() || !b.running();
        },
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
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("front");

    QTest::newRow("menu, book minimised") << "mainf"
                                          << "minimise"
                                          << "mainf";
    QTest::newRow("reader, book minimised") << "bookf"
                                            << "minimise"
                                            << "bookf";
    QTest::newRow("reader, another window active") << "bookf"
                                                   << "other window"
                                                   << "bookf";
    QTest::newRow("reader minimised on its own") << "bookf"
                                                 << "minimise window"
                                                 << "bookf";
    QTest::newRow("search window, book minimised") << "searchf"
                                                   << "minimise"
                                                   << "searchf";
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
        return w ? (w->objectName().isEmpty() ? QStringLiteral("<other>") : w->objectName())
                 : QStringLiteral("<none>");
    };
    QWidget* target = nullptr;

    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    if (open == u"bookf")
        run.when(QStringLiteral("mainf shown"), 300, [] { clickAt(mainf, centre(mainf->Label4)); });
    else if (open == u"searchf")
        run.when(QStringLiteral("mainf shown"), 300, [] { clickAt(mainf, centre(mainf->Label5)); });
    run.when(open + QStringLiteral(" shown"), 300, [&] {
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
            QObject::connect(&second, &QProcess::finished, &run, [&](int code) {
                seen.ended = true;
                seen.exitCode = code;
                QTimer::singleShot(300, &run, [&] {
                    seen.minimised = Application::minimized();
                    seen.visible = target->isVisible();
                    seen.windowMinimised = target->isMinimized();
                    seen.active = activeName();
                    Application::Terminate();
                });
            });
            second.start(program(), {});
        });
    });
    run.exec();
    instance.stop();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QVERIFY2(seen.ended, qPrintable(run.all().join(u' ')));
    QVERIFY2(seen.exitCode == 0, second.readAll().constData());
    // Minimising takes nothing away on this platform; another window does.
    if (then == u"other window")
        QCOMPARE(seen.before, QStringLiteral("<other>"));
    QVERIFY(!seen.minimised);
    QVERIFY(seen.visible);
    QVERIFY(!seen.windowMinimised);
    QCOMPARE(seen.active, front);
}

void TestInstance::stoppedBook_data()
{
    QTest::addColumn<bool>("queueFull");
    QTest::newRow("a stopped book") << false;
    QTest::newRow("a stopped book, its queue of connections full") << true;
}

// A later start never waits for good on a book that does not take its call: it gives up, and
// once the book runs again the next start hands over as usual.
void TestInstance::stoppedBook()
{
    QFETCH(bool, queueFull);
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    Book book(env);
    QVERIFY(waitFor([&] { return bookListening(runtime->path()) == pidOf(book.process) || !book.running(); },
                    StartMs));
    QVERIFY2(book.running(), book.why().constData());

    QVERIFY(::kill(pidOf(book.process), SIGSTOP) == 0);
    std::vector<int> held;
    const auto release = qScopeGuard([&] {
        for (int fd : held)
            ::close(fd);
        ::kill(pidOf(book.process), SIGCONT);
    });
    if (queueFull) {
        sockaddr_un address;
        QVERIFY(addressOf(runtime->filePath(QStringLiteral("qunut.socket")), address));
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            held.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                QCOMPARE(errno, EAGAIN);
                break;
            }
        }
        QVERIFY2(held.size() < 1000, "the queue never filled");
    }
    const QString failure = givesUp(env);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    for (int fd : std::exchange(held, {}))
        ::close(fd);
    QVERIFY(::kill(pidOf(book.process), SIGCONT) == 0);
    const QString handed = handOver(env);
    QVERIFY2(handed.isEmpty(),
             qPrintable(handed + QStringLiteral("; the book: ") + QString::fromLocal8Bit(book.why())));
    QVERIFY2(book.running(), book.why().constData());
}

// A start while the book says goodbye (the 1.5 s splash after the menu's exit) does not hand over
// to the book that is ending: that book stops answering and the start becomes the book.
void TestInstance::startDuringTheFarewell()
{
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    SingleInstance instance(runtime->path());
    QCOMPARE(instance.start(), SingleInstance::Start::First);
    instance.serve([] { Application::BringToFront(); }, qunut::shell::exitBegun);

    Run run;
    Book* later = nullptr;
    std::unique_ptr<Book> laterBook;
    bool settled = false;
    QTimer watch;
    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    run.when(QStringLiteral("mainf shown"), 300, [] { clickAt(mainf, centre(mainf->Label9)); });
    // The farewell (the menu's close shows the splash again): held until the later start has
    // settled, so it surely comes during it.
    run.when(QStringLiteral("mainf hidden"), -1, [&] {
        QVERIFY(splashf->Timer2->Enabled());
        splashf->Timer2->SetEnabled(false);
        laterBook = std::make_unique<Book>(env);
        later = laterBook.get();
        QObject::connect(&watch, &QTimer::timeout, &run, [&] {
            if (!later->running() || bookListening(runtime->path()) == pidOf(later->process)) {
                watch.stop();
                settled = true;
                splashf->Timer2->SetEnabled(true);
            }
        });
        watch.start(20);
    });
    run.exec();
    instance.stop();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QVERIFY(later);
    QVERIFY(settled);
    QVERIFY2(later->running(), later->why().constData());
    QCOMPARE(bookListening(runtime->path()), pidOf(later->process));
    // It is the book now: the next start hands over to it.
    const QString failure = handOver(env);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(later->running(), later->why().constData());
}

// A cleaner of old files deletes the lock while the book runs: a later start still hands over
// to that book instead of becoming a second one.
void TestInstance::lockDeletedWhileRunning()
{
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    const QProcessEnvironment env = environmentFor(runtime->path());
    Book book(env);
    QVERIFY(waitFor([&] { return bookListening(runtime->path()) == pidOf(book.process) || !book.running(); },
                    StartMs));
    QVERIFY2(book.running(), book.why().constData());
    QVERIFY(QFile::remove(runtime->filePath(QStringLiteral("qunut.lock"))));
    for (int n = 0; n < 2; ++n) {
        const QString failure = handOver(env);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QVERIFY2(book.running(), book.why().constData());
    QCOMPARE(bookListening(runtime->path()), pidOf(book.process));
}

void TestInstance::plantedAtTheNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("thing");

    for (const char* name : {"qunut.lock", "qunut.socket"}) {
        for (const char* thing :
             {"folder with a file in it", "empty folder", "link to a file", "dangling link", "FIFO"})
            QTest::addRow("%s at %s", thing, name) << QString::fromLatin1(name) << QString::fromLatin1(thing);
    }
    QTest::newRow("runtime folder path too long for a socket address")
        << QString() << QStringLiteral("long path");
}

// Whatever sits at the lock's or the socket's name, or however long the folder's path: one book
// runs and a later start hands over to it. Nothing a link leads to is touched.
void TestInstance::plantedAtTheNames()
{
    QFETCH(QString, name);
    QFETCH(QString, thing);
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    QString folder = runtime->path();
    const QString elsewhere = runtime->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/notes");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("precious") == 8);
    }
    const QString at = folder + u'/' + name;
    const QByteArray atName = QFile::encodeName(at);
    if (thing == u"folder with a file in it") {
        QVERIFY(QDir().mkpath(at + QStringLiteral("/inside")));
    } else if (thing == u"empty folder") {
        QVERIFY(QDir().mkdir(at));
    } else if (thing == u"link to a file") {
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), atName.constData()) == 0);
    } else if (thing == u"dangling link") {
        QVERIFY(::symlink("nowhere", atName.constData()) == 0);
    } else if (thing == u"FIFO") {
        QVERIFY(::mkfifo(atName.constData(), 0600) == 0);
    } else {
        folder += u'/' + QString(90, u'n') + u'/' + QString(90, u'n');
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(QFile::encodeName(folder + QStringLiteral("/qunut.socket")).size() > 108);
    }
    const QProcessEnvironment env = environmentFor(folder);
    Book book(env);
    QVERIFY(
        waitFor([&] { return bookListening(folder) == pidOf(book.process) || !book.running(); }, StartMs));
    QVERIFY2(book.running(), book.why().constData());
    for (int n = 0; n < 2; ++n) {
        const QString failure = handOver(env);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QVERIFY2(book.running(), book.why().constData());
    QCOMPARE(bookListening(folder), pidOf(book.process));
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious"));
    }
    if (thing == u"folder with a file in it")
        QVERIFY(QFileInfo::exists(at + QStringLiteral("/inside")));
}

// Folders with something in them at every name: each start runs on its own, and says so.
void TestInstance::noPlaceLeft()
{
    const auto runtime = runtimeFolder();
    QVERIFY(runtime->isValid());
    for (const char* name : {"qunut.lock", "qunut-2.socket"})
        QVERIFY(QDir().mkpath(runtime->filePath(QString::fromLatin1(name) + QStringLiteral("/inside"))));
    const QProcessEnvironment env = environmentFor(runtime->path());
    Book a(env);
    Book b(env);
    const auto said = [](Book& book) {
        return book.process.readAllStandardOutput().contains(
            "qunut: a later start will not find this book: ");
    };
    bool aSaid = false;
    bool bSaid = false;
    QVERIFY(waitFor(
        [&] {
            aSaid = aSaid || said(a);
            bSaid = bSaid || said(b);
            return (aSaid && bSaid) || !a.running() || !b.running();
        },
        StartMs));
    QVERIFY2(a.running(), a.why().constData());
    QVERIFY2(b.running(), b.why().constData());
    QCOMPARE(bookListening(runtime->path()), pid_t(0));
}

// Provides main() with a QApplication, needed for the widgets. The moc output is included because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
