#include "shell/SingleInstance.h"

#include "content/ScratchFolder.h"
#include "toolkit/Guard.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <cerrno>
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

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool addressOf(const QByteArray& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

// Only the holder of the lock gets here, so a socket already at path is one a run that ended left.
int listenAt(const QByteArray& path)
{
    sockaddr_un address;
    if (!addressOf(path, address))
        return -1;
    (void)::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class Asked { Answered, NotReached, TimedOut };

Asked askToShow(const QByteArray& path, Clock::time_point deadline)
{
    sockaddr_un address;
    if (!addressOf(path, address))
        return Asked::NotReached;
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Asked::NotReached;
    const std::size_t length = sizeof Request - 1;
    for (std::size_t sent = 0; sent < length;) {
        const ssize_t n = ::send(fd.get(), Request + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Asked::NotReached;
        sent += std::size_t(n);
    }
    QByteArray got;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Asked::TimedOut;
        pollfd p {fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Asked::TimedOut;
        if (ready < 0)
            return Asked::NotReached;
        char buffer[MaxMessage];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Closed without an answer: the book was ending; the lock tells the rest.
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

SingleInstance::SingleInstance(QString folder)
    : folder_(std::move(folder))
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
    return folder_ + QStringLiteral("/qunut.socket");
}

QString SingleInstance::lockPath() const
{
    return folder_ + QStringLiteral("/qunut.lock");
}

SingleInstance::Start SingleInstance::start(int answerWaitMs)
{
    if (folder_.isEmpty())
        return Start::Alone;
    const QByteArray lock = QFile::encodeName(lockPath());
    const QByteArray socket = QFile::encodeName(socketPath());
    const auto closeLock = [this] {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = -1;
    };
    // Close-on-exec, so a program the book starts (a browser for a web link) never holds it.
    lockFd_ = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    struct stat st {};
    if (lockFd_ < 0 || ::fstat(lockFd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeLock();
        return Start::Alone;
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerWaitMs);
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            listenFd_ = listenAt(socket);
            if (listenFd_ >= 0)
                return Start::First;
            // Nobody could reach this book; later starts must not wait for it either.
            closeLock();
            return Start::Alone;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            closeLock();
            return Start::Alone;
        }
        // The running book may not be listening yet, or may be ending: ask again until the
        // deadline, taking the lock as soon as it is free.
        const Asked asked = askToShow(socket, deadline);
        if (asked == Asked::Answered) {
            closeLock();
            return Start::HandedOver;
        }
        if (asked == Asked::TimedOut || Clock::now() >= deadline) {
            closeLock();
            return Start::NoAnswer;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

void SingleInstance::serve(std::function<void()> bringToFront)
{
    if (listenFd_ < 0)
        return;
    server_ = std::make_unique<QLocalServer>();
    if (!server_->listen(qintptr(listenFd_))) {
        server_.reset();
        stop();
        return;
    }
    listenFd_ = -1; // the server's now
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, bringToFront = std::move(bringToFront)] {
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            QTimer::singleShot(RequestWaitMs, connection, [connection] { connection->abort(); });
            auto got = std::make_shared<QByteArray>();
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [connection, got, bringToFront] {
                got->append(connection->read(MaxMessage));
                if (got->contains(Request)) {
                    got->clear();
                    guarded(bringToFront);
                    connection->write(Answer);
                    connection->disconnectFromServer();
                } else if (got->size() > MaxMessage) {
                    connection->abort();
                }
            });
        }
    });
}

void SingleInstance::stop()
{
    const bool first = lockFd_ >= 0 && (listenFd_ >= 0 || server_);
    server_.reset();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
    // The socket goes while the lock is still ours, so it is never another book's.
    if (first)
        (void)::unlink(QFile::encodeName(socketPath()).constData());
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

} // namespace qunut::shell
