#include "toolkit/RunEnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace qunut {
namespace {

const QEvent::Type EndEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

bool runEnded = false;

} // namespace

RunEnd* RunEnd::instance()
{
    static QPointer<RunEnd> end;
    if (!end)
        end = new RunEnd(QCoreApplication::instance());
    return end;
}

void RunEnd::request()
{
    QCoreApplication::postEvent(instance(), new QEvent(EndEvent));
}

bool RunEnd::ended()
{
    return runEnded;
}

void RunEnd::setEnded(bool ended)
{
    runEnded = ended;
}

bool RunEnd::event(QEvent* event)
{
    if (event->type() != EndEvent)
        return QObject::event(event);
    runEnded = true;
    emit ending();
    return true;
}

} // namespace qunut
