#include "toolkit/Hotspot.h"

#include "toolkit/Form.h"
#include "toolkit/Guard.h"
#include "toolkit/KeyboardCues.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace qunut {
namespace {

class HotspotAccessible : public QAccessibleWidget {
public:
    explicit HotspotAccessible(Hotspot* hotspot) : QAccessibleWidget(hotspot, QAccessible::PushButton) {}

    QStringList actionNames() const override
    {
        return QStringList {pressAction()} + QAccessibleWidget::actionNames();
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Posted: the command may open a modal window, and the assistive technology waits for
        // the action's answer.
        QPointer<Hotspot> hotspot(static_cast<Hotspot*>(widget()));
        QTimer::singleShot(0, hotspot, [hotspot] {
            if (hotspot)
                hotspot->Click();
        });
    }
};

QAccessibleInterface* hotspotAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Hotspot::staticMetaObject.className()) && object->isWidgetType())
        return new HotspotAccessible(static_cast<Hotspot*>(object));
    return nullptr;
}

bool enterIsTheWindowsOwn(const QWidget* hotspot)
{
    const auto* form = qobject_cast<const Form*>(hotspot->window());
    return form && form->KeyPreview();
}

} // namespace

QPointer<Hotspot> Hotspot::hovered_;
QPoint Hotspot::lastGlobal_;

Hotspot::Hotspot(QWidget* parent, const QRect& rect, const QString& accessibleName) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hotspotAccessible);
        QObject::connect(Form::announcer(), &FormEvents::shown, [](Form* form) { windowShownOver(form); });
        QObject::connect(Form::announcer(), &FormEvents::hidden, [](Form* form) { windowHidden(form); });
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    Form::orderByPlace(this);
    setWorkedByKeys(this);
    setGeometry(rect);
    // Tab only: a click leaves the focus where it was, as it always did.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAccessibleName(accessibleName);
    show();
}

void Hotspot::Click()
{
    if (!isEnabled())
        return;
    auto handler = OnClick;
    guarded(handler);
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

void Hotspot::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((key != Qt::Key_Space && !enter) || (enter && enterIsTheWindowsOwn(this))
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        Click();
}

void Hotspot::paintEvent(QPaintEvent*)
{
    if (!hasFocus() || !keyboardCues())
        return;
    // Dark, light and dark again, so the ring shows over any part of any picture; inside it the
    // picture stays as it is.
    QPainter painter(this);
    const QRect r = rect();
    auto band = [&](int from, int to, const QColor& colour) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(r.adjusted(from, from, -from, -from));
        path.addRect(r.adjusted(to, to, -to, -to));
        painter.fillPath(path, colour);
    };
    band(0, 1, Qt::black);
    band(1, FocusRingWidth - 1, Qt::white);
    band(FocusRingWidth - 1, FocusRingWidth, Qt::black);
}

void Hotspot::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void Hotspot::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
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
