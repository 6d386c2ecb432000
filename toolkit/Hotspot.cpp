#include "toolkit/Hotspot.h"

#include "toolkit/Guard.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>

namespace qunut {

QPointer<Hotspot> Hotspot::hovered_;
QPoint Hotspot::lastGlobal_;

Hotspot::Hotspot(QWidget* parent, const QRect& rect, const QString& accessibleName)
    : QWidget(parent)
{
    setGeometry(rect);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAccessibleName(accessibleName);
    show();
}

void Hotspot::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
}

void Hotspot::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.release(event, rect())) {
        auto handler = OnClick;
        guarded(handler);
    }
}

void Hotspot::mouseDoubleClickEvent(QMouseEvent* event)
{
    click_.doubleClick(event);
}

void Hotspot::mouseMoveEvent(QMouseEvent* event)
{
    lastGlobal_ = event->globalPosition().toPoint();
    if (rect().contains(event->position().toPoint()))
        hovered_ = this;
    auto handler = OnMouseMove;
    guarded(handler);
}

void Hotspot::enterEvent(QEnterEvent* event)
{
    lastGlobal_ = event->globalPosition().toPoint();
    hovered_ = this;
}

void Hotspot::leaveEvent(QEvent*)
{
    pointerLeft();
}

void Hotspot::pointerLeft()
{
    if (hovered_ != this)
        return;
    hovered_ = nullptr;
    auto handler = OnMouseLeave;
    guarded(handler);
}

void Hotspot::windowShownOver(QWidget* window)
{
    Hotspot* h = hovered_;
    if (h && h->window() != window && window->frameGeometry().contains(lastGlobal_))
        h->pointerLeft();
}

void Hotspot::windowHidden(QWidget* window)
{
    Hotspot* h = hovered_;
    if (!h || h->window() != window)
        return;
    // Found once the queue has run empty, not inside Hide, which runs no handler; a window shown
    // again meanwhile still holds the pointer.
    QTimer::singleShot(0, h, [h] {
        if (hovered_ == h && !h->window()->isVisible())
            h->pointerLeft();
    });
}

} // namespace qunut
