#include "toolkit/Timer.h"

#include "toolkit/Guard.h"

namespace qunut {

Timer::Timer(QObject* parent, int interval, bool enabled)
    : QObject(parent), interval_(interval), enabled_(enabled)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::tick);
    update();
}

void Timer::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    update();
}

void Timer::SetInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    update();
}

void Timer::update()
{
    timer_.stop();
    // As in the designer, a timer with no interval does not run.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

void Timer::tick()
{
    // A copy: the handler may replace OnTimer, or disable this timer, while it runs.
    auto handler = OnTimer;
    guarded(handler);
}

} // namespace qunut
