#include "toolkit/Application.h"

#include "core/Memory.h"
#include "toolkit/AccessibleText.h"
#include "toolkit/Announcement.h"
#include "toolkit/BoxAccessible.h"
#include "toolkit/Form.h"
#include "toolkit/Guard.h"
#include "toolkit/ListAccessible.h"
#include "toolkit/Platform.h"
#include "toolkit/RunEnd.h"
#include "toolkit/WindowMove.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace qunut {
namespace {

struct Created {
    Form* form;
    std::function<void()> clearRef;
};

struct MinimizedState {
    bool on = false;
    QList<QPointer<Form>> forms;
    QPointer<QWidget> active;
    QPointer<QWidget> focus;
};

struct State {
    std::vector<Created> created;
    bool running = false;
    MinimizedState minimized;
    // Visible forms, the one shown last at the end.
    QList<QPointer<Form>> shown;
    // The window that had the focus last, while the application is no longer active.
    QPointer<QWidget> lastActive;
};

State& state()
{
    static State s;
    return s;
}

// Follows the application object: the window that was active last, and the end of the run.
class Follower : public QObject {
public:
    // Made once for each application object.
    static void ensureMade()
    {
        static QPointer<Follower> f;
        if (f)
            return;
        f = new Follower(qApp);
        // The window active last: one of the book's own, a form or a message box over it.
        QObject::connect(qApp, &QApplication::focusChanged, f, [] {
            QWidget* active = QApplication::activeWindow();
            if (qobject_cast<Form*>(active) || qobject_cast<QDialog*>(active))
                state().lastActive = active;
        });
        QObject::connect(RunEnd::instance(), &RunEnd::ending, f, [] {
            for (Form* form : Form::allForms())
                form->abortModal();
            if (state().running)
                QCoreApplication::exit(0);
        });
    }

private:
    using QObject::QObject;
};

// The window in front, which takes the keyboard: a message box up, else the enabled form shown
// last (a modal run disables the windows below it).
QWidget* frontWindow()
{
    if (QWidget* box = QApplication::activeModalWidget())
        return box;
    const QList<QPointer<Form>>& shown = state().shown;
    for (qsizetype i = shown.size() - 1; i >= 0; --i) {
        if (Form* f = shown[i].data(); f && f->isVisible() && f->isEnabled())
            return f;
    }
    return nullptr;
}

bool visibleAfter(const Form* form, const Form* changing, bool shown)
{
    return form == changing ? shown : form->isVisible();
}

// The application has one taskbar entry, on the first visible window in creation order: the
// splash, or the main menu while the splash is hidden. Every other window is one of its own
// and is not listed. No window is transient for another: a transient of a hidden window is
// listed by some taskbars, and one of a shown window left out by others.
void updateTaskbar(Form* changing, bool shown)
{
    Form* entry = nullptr;
    for (const Created& c : state().created) {
        if (visibleAfter(c.form, changing, shown)) {
            entry = c.form;
            break;
        }
    }
    for (const Created& c : state().created) {
        if (!visibleAfter(c.form, changing, shown))
            continue;
        c.form->winId();
        setTaskbarListed(c.form->windowHandle(), c.form == entry);
    }
}

void formShown(Form* form)
{
    state().shown.removeAll(form);
    state().shown.append(form);

    updateTaskbar(form, true);
    // A window shown while the application is minimised waits for the restore with the others.
    MinimizedState& m = state().minimized;
    if (!m.on || m.forms.contains(form))
        return;
    m.forms.append(form);
    form->setWindowState(form->windowState() | Qt::WindowMinimized);
}

void formHidden(Form* form)
{
    state().shown.removeAll(form);
    updateTaskbar(form, false);
    MinimizedState& m = state().minimized;
    if (!m.on || !m.forms.removeOne(form))
        return;
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
}

void formRestored(Form* form)
{
    MinimizedState& m = state().minimized;
    if (!m.on || !m.forms.contains(form))
        return;
    MinimizedState restoring = std::move(m);
    m = MinimizedState {};
    // The user restored one window; the others come back with it, in their order, and the
    // one that was active last.
    for (const QPointer<Form>& f : restoring.forms) {
        if (Form* g = f.data(); g && g->isVisible() && (g->windowState() & Qt::WindowMinimized))
            g->setWindowState(g->windowState() & ~Qt::WindowMinimized);
    }
    for (const QPointer<Form>& f : restoring.forms) {
        if (Form* g = f.data(); g && g->isVisible())
            g->raise();
    }
    QWidget* active = restoring.active.data();
    if (!active || !active->isVisible() || !active->isEnabled())
        active = frontWindow();
    if (active) {
        active->raise();
        active->activateWindow();
    }
    if (QWidget* focus = restoring.focus.data(); focus && focus->isVisible())
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

void formMinimized(Form* form)
{
    // The book's own Minimize, or a window shown while minimised, is no news. Nor is a report
    // the window system sent before it saw the book's own restore, which comes right after it.
    QPointer<Form> minimized(form);
    QTimer::singleShot(0, form, [minimized] {
        const Form* f = minimized.data();
        if (f && f->isVisible() && f->isMinimized() && !state().minimized.on && !RunEnd::ended())
            Application::Minimize();
    });
}

// Hands the keyboard from a window a modal run disables to the window in front. A window
// activated while the book comes back from the taskbar waits till the restore is done: the
// restore's own activation may not take while the windows are still being mapped.
void handBack(const QPointer<Form>& closed, int tries)
{
    Form* closedForm = closed.data();
    if (!closedForm || !closedForm->isActiveWindow() || closedForm->isEnabled() || RunEnd::ended())
        return;
    if (state().minimized.on) {
        if (tries > 0)
            QTimer::singleShot(100, closedForm, [closed, tries] { handBack(closed, tries - 1); });
        return;
    }
    QWidget* front = frontWindow();
    if (!front)
        return;
    // Back in the order they were shown, which the activation may have broken.
    for (const QPointer<Form>& f : state().shown) {
        if (Form* g = f.data(); g && g->isVisible())
            g->raise();
    }
    front->raise();
    activateWindowInFront(front->windowHandle());
}

void formActivatedClosed(Form* form)
{
    // Once the window system's activation has settled: the window may be enabled by then.
    QPointer<Form> closed(form);
    QTimer::singleShot(0, form, [closed] { handBack(closed, 20); });
}

// Every form's showings and window states, whoever built it.
void followForms()
{
    static const bool connected = [] {
        FormEvents* events = Form::announcer();
        QObject::connect(events, &FormEvents::shown, formShown);
        QObject::connect(events, &FormEvents::hidden, formHidden);
        QObject::connect(events, &FormEvents::restored, formRestored);
        QObject::connect(events, &FormEvents::minimizedAlone, formMinimized);
        QObject::connect(events, &FormEvents::activatedClosed, formActivatedClosed);
        return true;
    }();
    Q_UNUSED(connected);
}

// A close request from the window system to a form under a message box, which Qt would drop:
// the form takes it as it takes one while a modal run disables it. One to the box closes the box.
bool closeUnderBox(QWindow* window)
{
    for (Form* form : Form::allForms()) {
        if (form->windowHandle() != window)
            continue;
        QPointer<Form> guard(form);
        guarded([guard] {
            if (guard)
                guard->closeRequested();
        });
        return true;
    }
    return false;
}

} // namespace

void Application::Initialize()
{
    // Windows are hidden and shown, never closed by Qt; the end is Terminate alone.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    keepLargeBlocksApart();
    RunEnd::setEnded(false);
    state().minimized = MinimizedState {};
    state().shown.clear();
    state().lastActive = nullptr;
    Follower::ensureMade();
    followForms();
    filterWindowMessages(closeUnderBox);
    enableWindowMoves();
    // The locale assistive technology is told for every object, so a screen reader speaks the
    // book in Arabic on any desktop; the boxes answer through our interface.
    QLocale::setDefault(QLocale(QString(TextLanguage)));
    installBoxAccessible();
    installListAccessible();
}

void Application::adopt(Form* form, std::function<void()> clearRef)
{
    followForms();
    Follower::ensureMade();
    if (state().created.empty())
        Form::setMainForm(form);
    state().created.push_back({form, std::move(clearRef)});
    if (form->OnCreate)
        guarded(form->OnCreate);
}

Form* Application::MainForm()
{
    return Form::mainForm();
}

void Application::Run()
{
    State& s = state();
    if (Form* main = MainForm()) {
        guarded([main] {
            if (!main->Visible())
                main->Show();
        });
    }
    if (RunEnd::ended())
        return;
    Follower::ensureMade();
    s.running = true;
    QApplication::exec();
    s.running = false;
    RunEnd::setEnded(true);
}

void Application::finalize()
{
    State& s = state();
    while (!s.created.empty()) {
        Created last = std::move(s.created.back());
        s.created.pop_back();
        delete last.form;
        if (last.clearRef)
            last.clearRef();
    }
    s.minimized = MinimizedState {};
    s.shown.clear();
    s.lastActive = nullptr;
}

void Application::Terminate()
{
    Follower::ensureMade();
    RunEnd::request();
}

bool Application::Terminated()
{
    return RunEnd::ended();
}

QString Application::Title()
{
    return applicationTitle();
}

void Application::SetIcon(const QIcon& icon)
{
    QApplication::setWindowIcon(icon);
}

bool Application::minimized()
{
    return state().minimized.on;
}

void Application::Minimize()
{
    MinimizedState& m = state().minimized;
    if (m.on)
        return;
    m = MinimizedState {};
    // A window that takes no input is never the one to come back active.
    if (QWidget* active = QApplication::activeWindow(); active && active->isEnabled()) {
        m.active = active;
        m.focus = QApplication::focusWidget();
    }
    // In the order they were shown, which is the order they lie in.
    for (const QPointer<Form>& f : state().shown) {
        if (Form* g = f.data(); g && g->isVisible())
            m.forms.append(g);
    }
    // Said while the windows are still there for a screen reader to hear it from.
    announce(m.active ? m.active.data() : m.forms.value(m.forms.size() - 1).data(), minimizeAnnouncement());
    m.on = true;
    for (const QPointer<Form>& f : m.forms)
        f->setWindowState(f->windowState() | Qt::WindowMinimized);
}

void Application::BringToFront()
{
    State& s = state();
    if (RunEnd::ended())
        return;
    if (s.minimized.on) {
        // Restoring one window brings the others back, and the one that was active.
        for (const QPointer<Form>& f : s.minimized.forms) {
            if (Form* g = f.data(); g && g->isVisible()) {
                g->setWindowState(g->windowState() & ~Qt::WindowMinimized);
                return;
            }
        }
    }
    // The window in front is the enabled one: a modal run disables the windows below it.
    QWidget* target = nullptr;
    if (QWidget* w = s.lastActive.data(); w && w->isVisible() && w->isEnabled())
        target = w;
    if (!target)
        target = frontWindow();
    if (!target)
        return;
    if (target->windowState() & Qt::WindowMinimized)
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

Form* Application::taskbarForm()
{
    for (const Created& c : state().created) {
        if (c.form->isVisible())
            return c.form;
    }
    return nullptr;
}

} // namespace qunut
