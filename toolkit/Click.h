#pragma once

#include <QMouseEvent>
#include <QRect>

namespace qunut {

// The designer's click rule, shared by hotspots and pictures: the primary button pressed on the
// control and released inside it; the second press of a double-click runs nothing.
class ClickRule {
public:
    void press(const QMouseEvent* event)
    {
        if (event->button() == Qt::LeftButton)
            pressed_ = true;
    }

    // Qt delivers a double-click in place of the second press; the release after it is no click.
    void doubleClick(const QMouseEvent* event)
    {
        if (event->button() == Qt::LeftButton)
            pressed_ = false;
    }

    // True when this release completes a click inside rect.
    bool release(const QMouseEvent* event, const QRect& rect)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        const bool click = pressed_ && rect.contains(event->position().toPoint());
        pressed_ = false;
        return click;
    }

private:
    bool pressed_ = false;
};

} // namespace qunut
