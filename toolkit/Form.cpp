#include "toolkit/Form.h"

#include "core/Error.h"
#include "core/Memory.h"
#include "toolkit/Guard.h"
#include "toolkit/KeyboardCues.h"
#include "toolkit/RunEnd.h"
#include "toolkit/Title.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace qunut {
namespace {

QList<Form*>& registry()
{
    static QList<Form*> forms;
    return forms;
}

QPointer<Form> theMainForm;

constexpr char OrderedByPlace[] = "qunutOrderedByPlace";

// A window to assistive technology, announced by its accessible name (the title its picture
// draws) rather than by its caption.
QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Form::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

bool isAncestorOf(const QWidget* ancestor, const QWidget* w)
{
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

bool isAltF4(const QKeyEvent* key)
{
    return key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier);
}

// One key press as Qt delivers it: to its target and, while nobody accepts it, on to each parent
// in turn, through the application's event filters every time.
class PressDelivery {
public:
    // Whether event is the press seen last, now handed on to a parent of where it was.
    bool handedOn(const QEvent* event, QWidget* target)
    {
        if (event != press_ || !at_ || !isAncestorOf(target, at_))
            return false;
        at_ = target;
        return true;
    }
    void began(const QEvent* event, QWidget* target)
    {
        press_ = event;
        at_ = target;
    }
    void ended() { press_ = nullptr; }

private:
    const QEvent* press_ = nullptr;
    QPointer<QWidget> at_;
};

// Sees every key press of the application before its target does: the form's OnKeyDown when
// KeyPreview is on, and Alt+F4 as the window system's close request where no window manager
// took it. A window that a modal run disables, or that another covers, takes no key at all.
class KeyRouter : public QObject {
public:
    static void ensureInstalled()
    {
        static KeyRouter* router = nullptr;
        if (!router) {
            router = new KeyRouter(qApp);
            qApp->installEventFilter(router);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyRelease)
            delivery_.ended();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            || !watched->isWidgetType())
            return false;
        auto* target = static_cast<QWidget*>(watched);
        auto* form = qobject_cast<Form*>(target->window());
        if (!form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress && isAltF4(key)) {
            requestClose(form);
            return true;
        }
        if (!form->isEnabled()) {
            // Claimed, so no shortcut of the window runs either.
            if (type == QEvent::ShortcutOverride)
                event->accept();
            return true;
        }
        if (type != QEvent::KeyPress || delivery_.handedOn(event, target))
            return false;
        delivery_.began(event, target);
        return keyPress(form, target, key);
    }

private:
    using QObject::QObject;

    static void requestClose(Form* form)
    {
        QPointer<Form> guard(form);
        guarded([guard] {
            if (guard)
                guard->closeRequested();
        });
    }

    // A press, at its first delivery: true when the window took it.
    bool keyPress(Form* form, QWidget* target, QKeyEvent* key)
    {
        if (turnsCuesOn(target, key->key()))
            setKeyboardCues(true);
        if (form->KeyPreview() && form->OnKeyDown) {
            const bool swallowed = preview(form, key);
            // A box the handler opened may have taken the key's release, and other keys,
            // meanwhile; this press still goes on to its target and the parents as the same one.
            delivery_.began(key, target);
            if (swallowed)
                return true;
        }
        return windowKey(form, key);
    }

    // The form's OnKeyDown: true when it swallowed the key (set it to 0).
    static bool preview(Form* form, const QKeyEvent* key)
    {
        const int code = virtualKeyCode(key->key());
        int passed = code;
        const Qt::KeyboardModifiers shift = key->modifiers();
        // A copy: the handler may replace OnKeyDown while it runs.
        auto handler = form->OnKeyDown;
        guarded([&] { handler(passed, shift); });
        return code != 0 && passed == 0;
    }

    // The keys every window gives the same meaning, whatever control has the focus.
    static bool windowKey(Form* form, const QKeyEvent* key)
    {
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && form->OnEscape) {
            if (!key->isAutoRepeat()) {
                auto handler = form->OnEscape;
                guarded(handler);
            }
            return true;
        }
        if (key->key() == Qt::Key_F && mods == Qt::ControlModifier && form->searchBox()) {
            QWidget* box = form->searchBox();
            box->setFocus(Qt::ShortcutFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(box))
                edit->selectAll();
            return true;
        }
        return false;
    }

    PressDelivery delivery_;
};

// The windows a modal run takes input from, each with the control that had its focus (disabling
// a window takes the focus out of it); given back enabled, with that focus, when the run ends.
class DisabledWindows {
public:
    explicit DisabledWindows(const QWidget* modal)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == modal || !w->isVisible() || !w->isEnabled())
                continue;
            const Qt::WindowType type = w->windowType();
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
                continue;
            windows_.append(Disabled {w, w->focusWidget()});
            w->setEnabled(false);
        }
    }

    void enable()
    {
        for (const Disabled& d : windows_) {
            if (QWidget* window = d.window.data()) {
                window->setEnabled(true);
                if (QWidget* control = d.focus.data(); control && control->window() == window)
                    control->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        windows_.clear();
    }

private:
    struct Disabled {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };
    QList<Disabled> windows_;
};

} // namespace

int virtualKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

Form::Form(const QString& name) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(name);
    caption_ = name;
    setWindowRole(name);
    setWindowTitle(applicationTitle());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    registry().append(this);
    KeyRouter::ensureInstalled();
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

Form::~Form()
{
    registry().removeOne(this);
}

QList<Form*> Form::allForms()
{
    return registry();
}

FormEvents* Form::announcer()
{
    static FormEvents events;
    return &events;
}

Form* Form::mainForm()
{
    return theMainForm.data();
}

void Form::setMainForm(Form* form)
{
    theMainForm = form;
}

void Form::orderByPlace(QWidget* control)
{
    control->setProperty(OrderedByPlace, true);
}

namespace {

bool isOrderedByPlace(const QWidget* w)
{
    return w->property(OrderedByPlace).toBool();
}

} // namespace

void Form::orderControlsForKeyboard()
{
    // The window's own controls keep the order the window gave them.
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() == this && (w->focusPolicy() & Qt::TabFocus) && !isOrderedByPlace(w))
            chain.append(w);
    }
    // Then the hotspots as an Arabic page is read: rows from the top, each from the right. A
    // hotspot whose top lies above the bottom of a row's first hotspot belongs to that row.
    QList<QWidget*> spots = findChildren<QWidget*>();
    spots.removeIf([](const QWidget* w) { return !isOrderedByPlace(w); });
    std::stable_sort(spots.begin(), spots.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    for (qsizetype first = 0; first < spots.size();) {
        qsizetype end = first + 1;
        while (end < spots.size() && spots[end]->y() < spots[first]->geometry().bottom())
            ++end;
        QList<QWidget*> row = spots.mid(first, end - first);
        std::stable_sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) {
            return a->geometry().right() > b->geometry().right();
        });
        chain += row;
        first = end;
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    if (!chain.isEmpty())
        firstControl_ = chain.first();
}

void Form::SetFormStyle(FormStyle style)
{
    style_ = style;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
    // Changing window flags hides a widget; the form's own visibility must not change.
    if (wasVisible)
        setVisible(true);
}

void Form::SetCursor(Cursor cursor)
{
    cursor_ = cursor;
    if (cursor == crHandPoint)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void Form::SetWidth(int w)
{
    setFixedSize(w, height());
}

void Form::SetHeight(int h)
{
    setFixedSize(width(), h);
}

namespace {

// One axis of firstPlace. alignEnd: a window too large for the area keeps its far edge inside.
int placeOnAxis(int screenStart, int screenLength, int areaStart, int areaLength, int size, bool alignEnd)
{
    if (size > areaLength)
        return alignEnd ? areaStart + areaLength - size : areaStart;
    const int centred = screenStart + std::max(0, (screenLength - size) / 2);
    return std::clamp(centred, areaStart, areaStart + areaLength - size);
}

} // namespace

QPoint firstPlace(const QRect& screen, const QRect& available, const QSize& size)
{
    const QRect area = available.isValid() ? available : screen;
    return {placeOnAxis(screen.x(), screen.width(), area.x(), area.width(), size.width(), true),
            placeOnAxis(screen.y(), screen.height(), area.y(), area.height(), size.height(), false)};
}

void Form::placeOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(firstPlace(screen->geometry(), screen->availableGeometry(), size()));
}

void Form::Show()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    if (!tabOrdered_) {
        orderControlsForKeyboard();
        tabOrdered_ = true;
    }
    if (OnShow)
        OnShow();
    // The focus starts in the first control of the tab order, as a shown form's does, unless the
    // window names another; Qt would take the first created, which may be a hotspot.
    if (activeControl_)
        activeControl_->setFocus(Qt::OtherFocusReason);
    else if (!focusWidget() && firstControl_)
        firstControl_->setFocus(Qt::OtherFocusReason);
    if (!placed_) {
        placeOnScreen();
        placed_ = true;
    }
    if (QWidget* over = QApplication::activeWindow(); over != this)
        shownOver_ = over;
    emit announcer()->shown(this);
    // Shown while the application is minimised, the window waits minimised for the restore.
    if (iconicHint_ && !(windowState() & Qt::WindowMinimized)) {
        iconicHint_ = false;
        // The platform writes a new initial state only when the state it was asked for
        // changes; a detour through another state rewrites it while the window is unmapped.
        if (QWindow* window = windowHandle()) {
            const Qt::WindowStates states = window->windowStates();
            window->setWindowStates(states ^ Qt::WindowMaximized);
            window->setWindowStates(states);
        }
    }
    setVisible(true);
    raise();
    activateWindow();
}

void Form::ShowOver(Form* below)
{
    if (isVisible() || !below || below == this) {
        Show();
        return;
    }
    if (below->isEnabled()) {
        coveredFocus_ = below->focusWidget();
        below->setEnabled(false);
        covered_ = below;
    }
    try {
        Show();
    } catch (...) {
        uncover();
        throw;
    }
}

void Form::uncover()
{
    Form* below = covered_.data();
    covered_ = nullptr;
    if (!below)
        return;
    below->setEnabled(true);
    if (QWidget* control = coveredFocus_.data(); control && control->window() == below)
        control->setFocus(Qt::ActiveWindowFocusReason);
    coveredFocus_ = nullptr;
}

void Form::Hide()
{
    // The windows are not transient for one another (one taskbar entry), so the window manager
    // need not give the keyboard back to the window this one was shown over. A modal run gives
    // it back itself, once it has enabled the windows below. A window this one covered gets it
    // before this one goes, so the window manager has no focus of its own to hand on, maybe
    // to a window that takes no input.
    const bool wasActive = isActiveWindow();
    emit announcer()->hidden(this);
    uncover();
    if (QWidget* back = shownOver_.data(); wasActive && back && back->isVisible() && back->isEnabled()) {
        back->raise();
        back->activateWindow();
    }
    setVisible(false);
}

void Form::SetModalResult(int result)
{
    modalResult_ = result;
    if (modal_ && result != mrNone && loop_)
        loop_->exit(result);
}

void Form::abortModal()
{
    if (loop_)
        loop_->exit(mrCancel);
}

int Form::ShowModal()
{
    if (isVisible())
        throw Error(QStringLiteral("Cannot make a visible window modal"));
    if (RunEnd::ended())
        return mrCancel;

    const QPointer<QWidget> previous = QApplication::activeWindow();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    DisabledWindows below(this);
    // Whatever way the run ends, a throwing OnShow or OnClose included, the windows come back.
    const auto restore = qScopeGuard([&] {
        // Hidden first, so no window comes back enabled while the modal one still covers it.
        const bool wasActive = isActiveWindow();
        modal_ = false;
        loop_ = nullptr;
        Hide();
        below.enable();
        if (QWidget* back = previous.data(); wasActive && back && back->isVisible())
            back->activateWindow();
    });

    modal_ = true;
    Show();
    modalResult_ = mrNone;
    QEventLoop loop;
    loop_ = &loop;
    return runModalLoop(loop);
}

int Form::runModalLoop(QEventLoop& loop)
{
    for (;;) {
        loop.exec(QEventLoop::DialogExec);
        if (RunEnd::ended() || modalResult_ == mrNone) {
            // The application is ending: nobody is asked.
            modalResult_ = mrCancel;
            return modalResult_;
        }
        CloseAction action = caHide;
        if (OnClose)
            OnClose(action);
        if (action != caNone)
            return modalResult_;
        modalResult_ = mrNone;
    }
}

void Form::Close()
{
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    CloseAction action = caHide;
    if (OnClose)
        OnClose(action);
    if (action == caNone)
        return;
    if (mainForm() == this) {
        RunEnd::request();
        return;
    }
    Hide();
}

void Form::hideEvent(QHideEvent* event)
{
    // A hidden window's backing store is a second copy of its picture, held for nothing: Qt
    // repaints a shown window whole and gives its store the window's size again before painting.
    // Not on a minimise (a spontaneous hide), after which Qt may flush the store without a repaint.
    if (!event->spontaneous()) {
        if (QBackingStore* store = backingStore())
            store->resize(QSize(1, 1));
    }
    QWidget::hideEvent(event);
    // What the window's last showing used and let go (layouts, a chapter read) goes back too.
    if (!event->spontaneous())
        returnFreedMemory();
}

void Form::closeRequested()
{
    // A window that takes no input cannot be asked: the request is the application's (Close on
    // the main window), as one to the window behind the taskbar entry is. Closing it on its own
    // would leave the modal run above it to end the book later, or the menu to open a window
    // that is still up. A message box up takes the input of every other window.
    const QWidget* box = QApplication::activeModalWidget();
    if (!isEnabled() || (box && box != this)) {
        Form* main = mainForm();
        if (main && !main->Modal())
            main->Close();
        else
            RunEnd::request();
        return;
    }
    Close();
}

void Form::closeEvent(QCloseEvent* event)
{
    // The window manager's close request (Alt+F4, the taskbar's close); the form itself
    // decides what happens, so Qt's own closing never does.
    event->ignore();
    QPointer<Form> self(this);
    guarded([self] {
        if (self)
            self->closeRequested();
    });
}

void Form::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled()) {
        // Alt+Tab or a click on an uncovered part made a window that takes no input the active
        // one; the keyboard goes back to the window in front.
        emit announcer()->activatedClosed(this);
        return;
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & Qt::WindowMinimized) {
        // The window system minimised this window alone (a taskbar, a pager): the book goes as
        // its minimise hotspot takes it.
        emit announcer()->minimizedAlone(this);
        return;
    }
    if (event->spontaneous()
        && (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
        iconicHint_ = true;
    emit announcer()->restored(this);
}

} // namespace qunut
