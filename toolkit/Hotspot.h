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
// nothing for the mouse and keeps the default cursor of its own. For the keyboard and for
// assistive technology it is a push button: Tab reaches it (a click never focuses it), a ring
// over the picture shows it has the focus once the keyboard is in use, Space runs its click and
// so does Enter, except in a window that previews keys (there Enter is the window's own
// command); a screen reader sees a push button with a press action.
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

    // What a click does, for the keyboard and the press action; nothing while its window is
    // disabled, as no click could reach it then.
    void Click();

    // Width of the focus ring, drawn inside the hotspot's rectangle.
    static constexpr int FocusRingWidth = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pointerLeft();
    // A window just shown under the pointer takes it from the hotspot the pointer was over.
    static void windowShownOver(QWidget* window);
    // A window hidden under the pointer no longer holds it.
    static void windowHidden(QWidget* window);

    ClickRule click_;
    static QPointer<Hotspot> hovered_;
    static QPoint lastGlobal_;
};

} // namespace qunut
