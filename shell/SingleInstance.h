#pragma once

#include "core/Descriptor.h"

#include <QString>

#include <functional>
#include <memory>

namespace qunut::shell {

class InstanceListener;

// One running book per user. The book that starts first holds a lock in the user's private
// runtime folder for as long as it runs and listens on a socket beside it; a later start finds
// the lock taken, asks the running book to come to the front, waits for its answer and ends. The
// lock goes with the process however it ends, so a socket left by a run that crashed is simply
// replaced by the next first start. A start that gets the lock still asks on the socket first:
// a book whose lock file was deleted under it keeps answering there. Whatever else sits at the
// two names is cleared away; a folder that is not empty moves both to the spare names
// qunut-2.lock and qunut-2.socket, and a folder path too long for a socket address is reached
// through the folder's descriptor.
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
    // Never blocks past answerWaitMs, whatever the running book does.
    Start start(int answerWaitMs = 10000);

    // Once the QApplication exists: each later start runs bringToFront on the GUI thread and is
    // answered after it. Once ending says the book's exit has begun, the book answers no more:
    // it gives up the socket and the lock, and the start that asked becomes the book.
    void serve(std::function<void()> bringToFront, std::function<bool()> ending = {});

    // Closes the socket (its file goes) and releases the lock; before the QApplication goes.
    void stop();

    // Why start() said Alone for a folder it was given, for a line on standard error.
    const QString& problem() const { return problem_; }

    // The user's runtime folder; without one, the program's scratch folder when it is the
    // preferred one (a fresh private folder is of no use to a later start); otherwise empty.
    static QString defaultFolder();

    // The names in use once start() has chosen them.
    QString socketPath() const;
    QString lockPath() const;

private:
    enum class Held { Ours, Theirs, Failed };
    Held takeLock();
    bool listen();
    void closeLock();
    void giveUp();

    QString folder_;
    QString lockName_;
    QString socketName_;
    QString problem_;
    Descriptor dirFd_;
    Descriptor lockFd_;
    Descriptor listenFd_;
    bool bound_ = false; // the socket's name is ours to remove
    std::unique_ptr<InstanceListener> listener_;
};

} // namespace qunut::shell
