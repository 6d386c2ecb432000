#include "shell/SingleInstance.h"

#include "content/ScratchFolder.h"
#include "core/Descriptor.h"
#include "toolkit/Guard.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qunut::shell {

namespace {

using Clock = std::chrono::steady_clock;

// What a later start sends, and what the running book answers once its window is in front.
constexpr char Request[] = "show\n";
constexpr char Answer[] = "shown\n";
// Nothing longer is a request of ours.
constexpr qsizetype MaxMessage = 64;
// A connection that has not sent its request by then is dropped.
constexpr int RequestWaitMs = 5000;
constexpr auto RetryPause = std::chrono::milliseconds(20);
// The names a book uses, and the spare ones when a folder that is not empty sits at either.
constexpr const char* Names[][2] = {{"qunut.lock", "qunut.socket"}, {"qunut-2.lock", "qunut-2.socket"}};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int leftMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The address of name in folder (open as dir): its path when that fits, otherwise the same file
// reached through the folder's descriptor, which any folder path fits.
bool addressOf(const QString& folder, int dir, const QString& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    QByteArray path = QFile::encodeName(folder + u'/' + name);
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        path = "/proc/self/fd/" + QByteArray::number(dir) + '/' + QFile::encodeName(name);
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

bool statAt(int dir, const QString& name, struct stat& st)
{
    return ::fstatat(dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes whatever is at name (a link, a FIFO, a file, an empty folder; never what a link
// leads to); true when nothing is there any more.
bool clearName(int dir, const QString& name)
{
    const QByteArray n = QFile::encodeName(name);
    if (::unlinkat(dir, n.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno == EISDIR || errno == EPERM)
        return ::unlinkat(dir, n.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    return false;
}

// A folder at name that cannot be removed because something is in it.
bool folderInTheWay(int dir, const QString& name)
{
    struct stat st {};
    if (!statAt(dir, name, st) || !S_ISDIR(st.st_mode))
        return false;
    return ::unlinkat(dir, QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0 && errno != ENOENT;
}

enum class Asked { Answered, NotReached, TimedOut };

// Connects without blocking (Answered: connected): a book that is stopped or busy, with its queue
// of connections full, is waited for only until the deadline.
Asked connectBy(int fd, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;) {
        if (retryOnInterrupt(
                [&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); })
            == 0)
            return Asked::Answered;
        if (errno == EAGAIN) {
            if (leftMs(deadline) == 0)
                return Asked::TimedOut;
            std::this_thread::sleep_for(RetryPause);
            continue;
        }
        if (errno != EINPROGRESS)
            return Asked::NotReached;
        pollfd p {fd, POLLOUT, 0};
        const int ready = retryOnInterrupt([&] { return ::poll(&p, 1, leftMs(deadline)); });
        if (ready == 0)
            return Asked::TimedOut;
        int error = 0;
        socklen_t size = sizeof error;
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Asked::NotReached;
        return Asked::Answered;
    }
}

// Waits until fd is ready for events or the deadline passes.
Asked waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd p {fd, events, 0};
    const int ready = retryOnInterrupt([&] { return ::poll(&p, 1, leftMs(deadline)); });
    if (ready == 0)
        return Asked::TimedOut;
    return ready < 0 ? Asked::NotReached : Asked::Answered;
}

Asked askToShow(const sockaddr_un& address, Clock::time_point deadline)
{
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return Asked::NotReached;
    if (const Asked connected = connectBy(fd.get(), address, deadline); connected != Asked::Answered)
        return connected;
    const std::size_t length = sizeof Request - 1;
    for (std::size_t sent = 0; sent < length;) {
        const ssize_t n =
            retryOnInterrupt([&] { return ::send(fd.get(), Request + sent, length - sent, MSG_NOSIGNAL); });
        if (n < 0 && errno == EAGAIN) {
            if (const Asked ready = waitFor(fd.get(), POLLOUT, deadline); ready != Asked::Answered)
                return ready;
            continue;
        }
        if (n <= 0)
            return Asked::NotReached;
        sent += std::size_t(n);
    }
    QByteArray got;
    for (;;) {
        if (const Asked ready = waitFor(fd.get(), POLLIN, deadline); ready != Asked::Answered)
            return ready;
        char buffer[MaxMessage];
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (n < 0 && errno == EAGAIN)
            continue;
        // Closed without an answer: the book is ending; the lock tells the rest.
        if (n <= 0)
            return Asked::NotReached;
        got.append(buffer, n);
        if (got.contains(Answer))
            return Asked::Answered;
        if (got.size() > MaxMessage)
            return Asked::NotReached;
    }
}

} // namespace

// One later start's connection: its request is read as it comes, and it is dropped when none
// comes in time.
class InstanceConnection : public QObject {
public:
    InstanceConnection(Descriptor fd, QObject* parent, std::function<void(InstanceConnection*)> onRequest)
        : QObject(parent), fd_(std::move(fd)), onRequest_(std::move(onRequest))
    {
        notifier_ = new QSocketNotifier(qintptr(fd_.get()), QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
        QTimer::singleShot(RequestWaitMs, this, [this] { close(); });
    }
    InstanceConnection(const InstanceConnection&) = delete;
    InstanceConnection& operator=(const InstanceConnection&) = delete;

    void answer()
    {
        if (fd_.valid())
            (void)::send(fd_.get(), Answer, sizeof Answer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        close();
    }

    void close()
    {
        if (!fd_.valid())
            return;
        notifier_->setEnabled(false);
        fd_.reset();
        deleteLater();
    }

private:
    void readable()
    {
        char buffer[MaxMessage];
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd_.get(), buffer, sizeof buffer); });
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0) {
            close();
            return;
        }
        got_.append(buffer, n);
        if (got_.contains(Request))
            onRequest_(this);
        else if (got_.size() > MaxMessage)
            close();
    }

    Descriptor fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(InstanceConnection*)> onRequest_;
    QByteArray got_;
};

// The running book's side of the socket, on the GUI thread's event loop.
class InstanceListener : public QObject {
public:
    InstanceListener(Descriptor fd, std::function<void()> bringToFront, std::function<bool()> ending,
                     std::function<void()> stepDown)
        : fd_(std::move(fd)), bringToFront_(std::move(bringToFront)), ending_(std::move(ending)),
          stepDown_(std::move(stepDown))
    {
        notifier_ = new QSocketNotifier(qintptr(fd_.get()), QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptAll(); });
    }
    ~InstanceListener() override { closeAll(); }
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    void acceptAll()
    {
        for (;;) {
            Descriptor fd(retryOnInterrupt(
                [&] { return ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
            if (!fd.valid()) {
                if (errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: no one else waiting
            }
            connections_.removeIf([](const QPointer<InstanceConnection>& c) { return c.isNull(); });
            connections_.append(
                new InstanceConnection(std::move(fd), this, [this](InstanceConnection* c) { request(c); }));
        }
    }

    void request(InstanceConnection* connection)
    {
        // A book that is ending must not take the start: it leaves, and the start becomes the book.
        if (ending_ && ending_()) {
            closeAll();
            stepDown_();
            return;
        }
        guarded(bringToFront_);
        connection->answer();
    }

    void closeAll()
    {
        if (fd_.valid()) {
            notifier_->setEnabled(false);
            fd_.reset();
        }
        const QList<QPointer<InstanceConnection>> open = std::exchange(connections_, {});
        for (const QPointer<InstanceConnection>& c : open) {
            if (InstanceConnection* connection = c.data(); connection != nullptr)
                connection->close();
        }
    }

    Descriptor fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> bringToFront_;
    std::function<bool()> ending_;
    std::function<void()> stepDown_;
    QList<QPointer<InstanceConnection>> connections_;
};

SingleInstance::SingleInstance(QString folder)
    : folder_(std::move(folder)), lockName_(QString::fromLatin1(Names[0][0])),
      socketName_(QString::fromLatin1(Names[0][1]))
{
}

SingleInstance::~SingleInstance()
{
    stop();
}

QString SingleInstance::defaultFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString scratch = content::programScratch().path();
    return scratch == content::ScratchFolder::defaultPath() ? scratch : QString();
}

QString SingleInstance::socketPath() const
{
    return folder_ + u'/' + socketName_;
}

QString SingleInstance::lockPath() const
{
    return folder_ + u'/' + lockName_;
}

void SingleInstance::closeLock()
{
    lockFd_.reset();
}

SingleInstance::Held SingleInstance::takeLock()
{
    const QByteArray name = QFile::encodeName(lockName_);
    for (int attempt = 0; attempt < 8; ++attempt) {
        closeLock();
        // Close-on-exec, so a program the book starts (a browser for a web link) never holds it.
        lockFd_.reset(::openat(dirFd_.get(), name.constData(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
        struct stat st {};
        if (!lockFd_.valid() || ::fstat(lockFd_.get(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid()) {
            // A link, a FIFO, a socket, an empty folder or another user's file: no book's lock,
            // and in the way of ours.
            closeLock();
            if (!clearName(dirFd_.get(), lockName_)) {
                problem_ = QStringLiteral("cannot remove %1: %2").arg(lockPath(), errorText(errno));
                return Held::Failed;
            }
            continue;
        }
        if (retryOnInterrupt([&] { return ::flock(lockFd_.get(), LOCK_EX | LOCK_NB); }) != 0) {
            if (errno == EWOULDBLOCK)
                return Held::Theirs;
            problem_ = QStringLiteral("cannot lock %1: %2").arg(lockPath(), errorText(errno));
            closeLock();
            return Held::Failed;
        }
        // Deleted or replaced between the open and the lock: that file is nobody's lock.
        struct stat named {};
        if (statAt(dirFd_.get(), lockName_, named) && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            return Held::Ours;
    }
    closeLock();
    problem_ = QStringLiteral("cannot keep a lock at %1").arg(lockPath());
    return Held::Failed;
}

// Only the holder of the lock gets here, so what is at the socket's name is nothing a running
// book answers on.
bool SingleInstance::listen()
{
    sockaddr_un address;
    (void)addressOf(folder_, dirFd_.get(), socketName_, address);
    if (!clearName(dirFd_.get(), socketName_)) {
        problem_ = QStringLiteral("cannot remove %1: %2").arg(socketPath(), errorText(errno));
        return false;
    }
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        problem_ = QStringLiteral("cannot listen at %1: %2").arg(socketPath(), errorText(errno));
        return false;
    }
    bound_ = true;
    if (::listen(fd.get(), 16) != 0) {
        problem_ = QStringLiteral("cannot listen at %1: %2").arg(socketPath(), errorText(errno));
        fd.reset();
        giveUp();
        return false;
    }
    listenFd_ = std::move(fd);
    return true;
}

SingleInstance::Start SingleInstance::start(int answerWaitMs)
{
    if (folder_.isEmpty())
        return Start::Alone;
    dirFd_.reset(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd_.valid()) {
        problem_ = QStringLiteral("cannot open %1: %2").arg(folder_, errorText(errno));
        return Start::Alone;
    }
    // Every start looks at the same names in the same order, so all choose the same pair.
    bool chosen = false;
    for (const auto& names : Names) {
        lockName_ = QString::fromLatin1(names[0]);
        socketName_ = QString::fromLatin1(names[1]);
        if (!folderInTheWay(dirFd_.get(), lockName_) && !folderInTheWay(dirFd_.get(), socketName_)) {
            chosen = true;
            break;
        }
    }
    if (!chosen) {
        problem_ =
            QStringLiteral("folders that are not empty take the names of the lock and the socket in %1")
                .arg(folder_);
        return Start::Alone;
    }
    sockaddr_un address;
    if (!addressOf(folder_, dirFd_.get(), socketName_, address)) {
        problem_ = QStringLiteral("%1 is too long for a socket address").arg(socketPath());
        return Start::Alone;
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerWaitMs);
    for (;;) {
        const Held held = takeLock();
        if (held == Held::Failed)
            return Start::Alone;
        Asked asked = Asked::NotReached;
        struct stat st {};
        // With the lock ours, a book still answering on the socket is one whose lock file was
        // deleted under it (a cleaner of old files): it stays the book.
        if (held == Held::Theirs || (statAt(dirFd_.get(), socketName_, st) && S_ISSOCK(st.st_mode)))
            asked = askToShow(address, deadline);
        if (asked == Asked::Answered) {
            closeLock();
            return Start::HandedOver;
        }
        if (asked == Asked::TimedOut || (held == Held::Theirs && leftMs(deadline) == 0)) {
            closeLock();
            return Start::NoAnswer;
        }
        if (held == Held::Ours) {
            if (listen())
                return Start::First;
            closeLock();
            return Start::Alone;
        }
        // The running book may not be listening yet, or may be ending: ask again until the
        // deadline, taking the lock as soon as it is free.
        std::this_thread::sleep_for(RetryPause);
    }
}

void SingleInstance::serve(std::function<void()> bringToFront, std::function<bool()> ending)
{
    if (!listenFd_.valid())
        return;
    listener_ = std::make_unique<InstanceListener>(std::move(listenFd_), std::move(bringToFront),
                                                   std::move(ending), [this] { giveUp(); });
}

void SingleInstance::giveUp()
{
    listenFd_.reset();
    // The socket goes while the lock is still ours, so it is never another book's.
    if (bound_)
        (void)::unlinkat(dirFd_.get(), QFile::encodeName(socketName_).constData(), 0);
    bound_ = false;
    closeLock();
}

void SingleInstance::stop()
{
    listener_.reset();
    giveUp();
}

} // namespace qunut::shell
