#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace qunut {

// A periodic timer in the designer's terms. Ticks come only from an event loop (the run loop
// or a modal one) and run OnTimer through the handler guard.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(QObject* parent = nullptr, int interval = 1000, bool enabled = true);

    // Off -> on starts a full interval; setting the value it has changes nothing.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    // A new interval restarts a running countdown.
    void SetInterval(int ms);
    int Interval() const { return interval_; }
    // Milliseconds to the next tick; -1 when the timer is not running.
    int remainingTime() const { return timer_.isActive() ? timer_.remainingTime() : -1; }

    std::function<void()> OnTimer;

private:
    void update();
    void tick();

    QTimer timer_;
    int interval_;
    bool enabled_;
};

} // namespace qunut
