#pragma once

#include "toolkit/Click.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

namespace qunut {

// The transparent, caption-less label used as a button over a window's picture. It draws
// nothing, takes no focus and keeps the default cursor of its own.
class Hotspot : public QWidget {
    Q_OBJECT

public:
    // accessibleName is what the button drawn under it says, for screen readers.
    Hotspot(QWidget* parent, const QRect& rect, const QString& accessibleName);

    // Runs when the primary button was pressed on the hotspot and released inside it; the
    // second press of a double-click runs nothing.
    std::function<void()> OnClick;
    // Every pointer movement over it, and while a press that began on it is held.
    std::function<void()> OnMouseMove;
    // Once, when the pointer has left it.
    std::function<void()> OnMouseLeave;

    // A window just shown under the pointer takes it from the hotspot the pointer was over.
    static void windowShownOver(QWidget* window);
    // A window hidden under the pointer no longer holds it.
    static void windowHidden(QWidget* window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pointerLeft();

    ClickRule click_;
    static QPointer<Hotspot> hovered_;
    static QPoint lastGlobal_;
};

} // namespace qunut
