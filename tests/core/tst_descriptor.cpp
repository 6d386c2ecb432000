#include "core/Descriptor.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using namespace qunut;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Where the descriptor fd ended up after an operation on descriptors.
struct Outcome {
    Descriptor owner;    // the one that holds fd now (none once it was released)
    Descriptor leftover; // what the operation left behind, which must close nothing
    int released = -1;   // fd as release() handed it out
};

// An operation on fd; other is a second open descriptor it may be given to own.
using Operation = std::function<Outcome(int fd, int other)>;

// What each call of a system call returns, with the errno it leaves.
using Results = QList<QPair<int, int>>;

// The numbers of fds freed, taken again by fresh descriptors, so a second close of any of them
// closes one of those and shows.
std::vector<int> takeAgain(const std::vector<int>& freed)
{
    std::vector<int> taken;
    std::vector<int> spare;
    while (taken.size() < freed.size()) {
        const int fd = openNull();
        if (fd < 0 || spare.size() > 64)
            break;
        (std::find(freed.begin(), freed.end(), fd) != freed.end() ? taken : spare).push_back(fd);
    }
    for (int fd : spare)
        ::close(fd);
    return taken;
}

volatile std::sig_atomic_t signalsSeen = 0;

void countSignal(int)
{
    signalsSeen = signalsSeen + 1;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestDescriptor : public QObject {
    Q_OBJECT

private slots:
    void closedExactlyOnce_data();
    void closedExactlyOnce();
    void closeTellsTheResult();
    void retriedOnInterruptOnly_data();
    void retriedOnInterruptOnly();
    void retriedAcrossARealSignal();
};

void TestDescriptor::closedExactlyOnce_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("otherClosed"); // the operation had to close other

    QTest::newRow("held") << Operation([](int fd, int) {
        return Outcome {Descriptor(fd), Descriptor(), -1};
    }) << false;
    QTest::newRow("moved into a new one") << Operation([](int fd, int) {
        Descriptor a(fd);
        Descriptor b(std::move(a));
        // What the move left behind is what this row checks.
        return Outcome {std::move(b), std::move(a), -1}; // NOLINT(bugprone-use-after-move)
    }) << false;
    QTest::newRow("moved onto one that holds another") << Operation([](int fd, int other) {
        Descriptor a(fd);
        Descriptor b(other);
        b = std::move(a);
        // What the move left behind is what this row checks.
        return Outcome {std::move(b), std::move(a), -1}; // NOLINT(bugprone-use-after-move)
    }) << true;
    QTest::newRow("moved onto itself") << Operation([](int fd, int) {
        Descriptor a(fd);
        Descriptor& same = a;
        a = std::move(same);
        return Outcome {std::move(a), Descriptor(), -1};
    }) << false;
    QTest::newRow("released") << Operation([](int fd, int) {
        Descriptor a(fd);
        const int released = a.release();
        return Outcome {Descriptor(), std::move(a), released};
    }) << false;
    QTest::newRow("reset from another") << Operation([](int fd, int other) {
        Descriptor a(other);
        a.reset(fd);
        return Outcome {std::move(a), Descriptor(), -1};
    }) << true;
    QTest::newRow("reset to the one it holds") << Operation([](int fd, int) {
        Descriptor a(fd);
        a.reset(fd);
        return Outcome {std::move(a), Descriptor(), -1};
    }) << false;
}

void TestDescriptor::closedExactlyOnce()
{
    QFETCH(Operation, operation);
    QFETCH(bool, otherClosed);
    const int fd = openNull();
    const int other = openNull();
    QVERIFY(fd >= 0 && other >= 0);

    Outcome outcome = operation(fd, other);
    QVERIFY(isOpen(fd));
    QCOMPARE(isOpen(other), !otherClosed);
    const bool released = outcome.released >= 0;
    if (released)
        QCOMPARE(outcome.released, fd);
    QVERIFY(!outcome.owner.valid() || outcome.owner.get() == fd);
    QVERIFY(!outcome.leftover.valid());

    {
        const Descriptor gone = std::move(outcome.owner);
    }
    QCOMPARE(isOpen(fd), released);
    std::vector<int> freed;
    if (!released)
        freed.push_back(fd);
    if (otherClosed)
        freed.push_back(other);
    const std::vector<int> taken = takeAgain(freed);
    QCOMPARE(taken.size(), freed.size());

    // What is left goes too: none of the numbers taken again may close.
    outcome = Outcome();
    for (int t : taken) {
        QVERIFY2(isOpen(t), "a descriptor closed twice");
        ::close(t);
    }
    if (released)
        ::close(fd);
    if (!otherClosed)
        ::close(other);
}

void TestDescriptor::closeTellsTheResult()
{
    const int fd = openNull();
    QVERIFY(fd >= 0);
    Descriptor d(fd);
    QVERIFY(d.close());
    QVERIFY(!d.valid());
    QVERIFY(!isOpen(fd));
    // Closed already: neither a second close nor the end closes the number now taken again.
    const std::vector<int> taken = takeAgain({fd});
    QCOMPARE(taken.size(), std::size_t(1));
    QVERIFY(d.close());
    {
        const Descriptor gone = std::move(d);
    }
    QVERIFY(isOpen(fd));
    ::close(fd);

    // A number that is no open descriptor: the close fails, and says so.
    Descriptor stale(fd);
    QVERIFY(!stale.close());
    QCOMPARE(errno, EBADF);
}

void TestDescriptor::retriedOnInterruptOnly_data()
{
    QTest::addColumn<Results>("results");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");

    QTest::newRow("done at once") << Results {{4, 0}, {9, 0}} << 1 << 4 << 0;
    QTest::newRow("interrupted twice") << Results {{-1, EINTR}, {-1, EINTR}, {5, 0}} << 3 << 5 << 0;
    QTest::newRow("another failure") << Results {{-1, EAGAIN}, {7, 0}} << 1 << -1 << EAGAIN;
    QTest::newRow("interrupted, then another failure")
        << Results {{-1, EINTR}, {-1, EBADF}, {0, 0}} << 2 << -1 << EBADF;
    // A result that is no failure comes back whatever errno an earlier call left.
    QTest::newRow("success, errno left over") << Results {{0, EINTR}, {3, 0}} << 1 << 0 << EINTR;
}

void TestDescriptor::retriedOnInterruptOnly()
{
    QFETCH(Results, results);
    QFETCH(int, calls);
    QFETCH(int, result);
    QFETCH(int, error);

    int made = 0;
    const int got = retryOnInterrupt([&] {
        const QPair<int, int> next = results.at(made++);
        errno = next.second;
        return next.first;
    });
    QCOMPARE(made, calls);
    QCOMPARE(got, result);
    QCOMPARE(errno, error);
}

// A read blocked on a pipe, interrupted by a signal whose handler does not restart calls: the
// helper reads on and gets what is written after the interruption.
void TestDescriptor::retriedAcrossARealSignal()
{
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    const Descriptor readEnd(ends[0]);
    const Descriptor writeEnd(ends[1]);

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the read fails with EINTR
    QVERIFY(::sigaction(SIGUSR1, &action, &previous) == 0);

    std::atomic<int> reads {0};
    std::atomic<bool> returned {false};
    const pthread_t reader = ::pthread_self();
    std::thread interrupter([&] {
        // Until the read has been made again after an interruption (or given up).
        while (reads.load() < 2 && !returned.load()) {
            ::pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        (void)::write(writeEnd.get(), "x", 1);
    });
    char byte = 0;
    const ssize_t got = retryOnInterrupt([&] {
        reads.fetch_add(1);
        return ::read(readEnd.get(), &byte, 1);
    });
    returned.store(true);
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    QCOMPARE(got, ssize_t(1));
    QCOMPARE(byte, 'x');
    QVERIFY(reads.load() >= 2);
    QVERIFY(signalsSeen > 0);
}

QTEST_GUILESS_MAIN(TestDescriptor)
#include "tst_descriptor.moc"
