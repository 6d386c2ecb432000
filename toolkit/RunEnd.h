#pragma once

#include <QObject>

namespace qunut {

// The end of the application's run, which any window may ask for. The request is posted, so the
// running handler finishes first; once it is taken the run has ended until reset.
class RunEnd : public QObject {
    Q_OBJECT

public:
    static void request();
    static bool ended();
    // A new run (tests), or the end of the event loop.
    static void setEnded(bool ended);

    // The object that takes the request, one for each application object.
    static RunEnd* instance();

signals:
    // The request was taken: every modal run and the event loop end.
    void ending();

protected:
    bool event(QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace qunut
