#include "shell/FirstPaint.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace qunut::shell {
namespace {

// Field 22 of /proc/self/stat: the start time in clock ticks since boot. The command name
// (field 2) may hold spaces and parentheses, so counting starts after its closing one.
double processStartSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qulonglong ticks = fields[19].toULongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || hz <= 0)
        return -1;
    return double(ticks) / double(hz);
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> then) : QObject(widget), then_(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        if (qgetenv("QUNUT_TRACE_FIRST_PAINT") == "1")
            std::fprintf(stderr, "first-paint %.1f\n", millisecondsSinceProcessStart());
        if (then_)
            then_();
        deleteLater();
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

double millisecondsSinceProcessStart()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double start = processStartSeconds();
    if (start < 0)
        return -1;
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - start) * 1000.0;
}

void watchFirstPaint(QWidget* widget, std::function<void()> then)
{
    new FirstPaintWatch(widget, std::move(then));
}

} // namespace qunut::shell
