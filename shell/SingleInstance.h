#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace qunut::shell {

// One running book per user. The book that starts first holds a lock in the user's private
// runtime folder for as long as it runs and listens on a socket beside it; a later start finds
// the lock taken, asks the running book to come to the front, waits for its answer and ends. The
// lock goes with the process however it ends, so a socket left by a run that crashed is simply
// replaced by the next first start.
class SingleInstance {
public:
    enum class Start {
        First,      // this start is the book; it answers later ones once serve() is called
        Alone,      // no lock or socket could be had: the book runs without answering anyone
        HandedOver, // the running book came to the front; this start ends
        NoAnswer,   // a running book holds the lock but did not answer in time
    };

    // folder: where the lock and the socket live; empty means Alone.
    explicit SingleInstance(QString folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Runs before the QApplication exists, so a start that hands over never opens the display.
    Start start(int answerWaitMs = 10000);

    // Once the QApplication exists: each later start runs bringToFront on the GUI thread and is
    // answered after it.
    void serve(std::function<void()> bringToFront);

    // Closes the socket (its file goes) and releases the lock; before the QApplication goes.
    void stop();

    // The user's runtime folder; without one, the program's scratch folder when it is the
    // preferred one (a fresh private folder is of no use to a later start); otherwise empty.
    static QString defaultFolder();

    QString socketPath() const;
    QString lockPath() const;

private:
    QString folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace qunut::shell
