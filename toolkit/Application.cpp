#include "toolkit/Application.h"

#include "core/Memory.h"
#include "toolkit/AccessibleText.h"
#include "toolkit/Announcement.h"
#include "toolkit/BoxAccessible.h"
#include "toolkit/Form.h"
#include "toolkit/ListAccessible.h"
#include "toolkit/Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace qunut {
namespace {

const QEvent::Type TerminateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
    bool terminated = false;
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

// Takes the posted end request from the queue.
class Terminator : public QObject {
public:
    static Terminator* instance()
    {
        static QPointer<Terminator> t;
        if (!t) {
            t = new Terminator(qApp);
            // Made once for each application object, so it also watches the window that was
            // active last: one of the book's own, a form or a message box over it.
            QObject::connect(qApp, &QApplication::focusChanged, t, [] {
                QWidget* active = QApplication::activeWindow();
                if (qobject_cast<Form*>(active) || qobject_cast<QDialog*>(active))
                    state().lastActive = active;
            });
        }
        return t;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != TerminateEvent)
            return QObject::event(e);
        state().terminated = true;
        for (Form* f : Form::allForms())
            f->abortModal();
        if (state().running)
            QCoreApplication::exit(0);
        return true;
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

} // namespace

QString titleFromExecutable(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void Application::Initialize()
{
    // Windows are hidden and shown, never closed by Qt; the end is Terminate alone.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    keepLargeBlocksApart();
    state().terminated = false;
    state().minimized = MinimizedState{};
    state().shown.clear();
    state().lastActive = nullptr;
    Terminator::instance();
    // The locale assistive technology is told for every object, so a screen reader speaks the
    // book in Arabic on any desktop; the boxes answer through our interface.
    QLocale::setDefault(QLocale(QString(TextLanguage)));
    installBoxAccessible();
    installListAccessible();
}

void Application::adopt(Form* form, std::function<void()> clearRef)
{
    state().created.push_back({form, std::move(clearRef)});
    if (form->OnCreate)
        guarded(form->OnCreate);
}

Form* Application::MainForm()
{
    return state().created.empty() ? nullptr : state().created.front().form;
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
    if (s.terminated)
        return;
    s.running = true;
    QApplication::exec();
    s.running = false;
    s.terminated = true;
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
    s.minimized = MinimizedState{};
    s.shown.clear();
    s.lastActive = nullptr;
}

void Application::Terminate()
{
    QCoreApplication::postEvent(Terminator::instance(), new QEvent(TerminateEvent));
}

bool Application::Terminated()
{
    return state().terminated;
}

QString Application::Title()
{
    return titleFromExecutable(QCoreApplication::applicationFilePath());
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
    m = MinimizedState{};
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

void Application::formMinimized(Form* form)
{
    // The book's own Minimize, or a window shown while minimised, is no news. Nor is a report
    // the window system sent before it saw the book's own restore, which comes right after it.
    QPointer<Form> minimized(form);
    QTimer::singleShot(0, form, [minimized] {
        const Form* f = minimized.data();
        if (f && f->isVisible() && f->isMinimized() && !state().minimized.on && !state().terminated)
            Minimize();
    });
}

void Application::formActivatedClosed(Form* form)
{
    // Once the window system's activation has settled: the window may be enabled by then.
    QPointer<Form> closed(form);
    QTimer::singleShot(0, form, [closed] {
        Form* closedForm = closed.data();
        if (!closedForm || !closedForm->isActiveWindow() || closedForm->isEnabled() || state().minimized.on
            || state().terminated)
            return;
        QWidget* front = frontWindow();
        if (!front)
            return;
        // Back in the order they were shown, which the activation may have broken.
        for (const QPointer<Form>& f : state().shown) {
            if (Form* g = f.data(); g && g->isVisible())
                g->raise();
        }
        front->raise();
        front->activateWindow();
    });
}

void Application::BringToFront()
{
    State& s = state();
    if (s.terminated)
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

void Application::formShown(Form* form)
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

void Application::formHidden(Form* form)
{
    state().shown.removeAll(form);
    updateTaskbar(form, false);
    MinimizedState& m = state().minimized;
    if (!m.on || !m.forms.removeOne(form))
        return;
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
}

void Application::formRestored(Form* form)
{
    MinimizedState& m = state().minimized;
    if (!m.on || !m.forms.contains(form))
        return;
    MinimizedState restoring = std::move(m);
    m = MinimizedState{};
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

} // namespace qunut
