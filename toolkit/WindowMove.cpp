#include "toolkit/WindowMove.h"

#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace qunut {
namespace {

class WindowMover : public QObject {
public:
    explicit WindowMover(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: pressed(watched, static_cast<QMouseEvent*>(event)); return false;
        case QEvent::MouseMove: return moved(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return released(static_cast<QMouseEvent*>(event));
        default: return false;
        }
    }

private:
    void pressed(QObject* watched, QMouseEvent* event)
    {
        form_ = nullptr;
        if (event->button() != Qt::LeftButton || !watched->isWidgetType())
            return;
        auto* form = qobject_cast<Form*>(static_cast<QWidget*>(watched)->window());
        // A window that a modal run disables, or that another covers, takes no mouse.
        if (!form || !form->isEnabled())
            return;
        const QPoint global = event->globalPosition().toPoint();
        QWidget* under = form->childAt(form->mapFromGlobal(global));
        if (under && !qobject_cast<Picture*>(under))
            return;
        form_ = form;
        pressAt_ = global;
        formAt_ = form->pos();
        moving_ = false;
        byHand_ = false;
    }

    bool moved(QMouseEvent* event)
    {
        if (!form_)
            return false;
        if (!(event->buttons() & Qt::LeftButton)) {
            form_ = nullptr;
            return false;
        }
        const QPoint global = event->globalPosition().toPoint();
        if (byHand_) {
            form_->move(formAt_ + global - pressAt_);
            return true;
        }
        if (moving_)
            return true;
        if ((global - pressAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        moving_ = true;
        QWindow* window = form_->windowHandle();
        // Without a window manager that moves windows, the window follows the pointer itself.
        if (!window || !window->startSystemMove()) {
            byHand_ = true;
            form_->move(formAt_ + global - pressAt_);
        }
        return true;
    }

    bool released(QMouseEvent* event)
    {
        if (!form_ || event->button() != Qt::LeftButton)
            return false;
        const bool wasMove = moving_;
        form_ = nullptr;
        moving_ = false;
        byHand_ = false;
        return wasMove;
    }

    QPointer<Form> form_;
    QPoint pressAt_;
    QPoint formAt_;
    bool moving_ = false;
    bool byHand_ = false;
};

} // namespace

void enableWindowMoves()
{
    static QPointer<WindowMover> mover;
    if (mover || !qApp)
        return;
    mover = new WindowMover(qApp);
    qApp->installEventFilter(mover);
}

} // namespace qunut
