#pragma once

#include "toolkit/Title.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

namespace qunut {

class Form;

// The one application object. Everything is static, so the windows read
// Application::Terminate() as their description reads Application.Terminate.
// A QApplication must exist before any of it is used.
class Application {
public:
    Application() = delete;

    // Start-up hook: call once after the QApplication is built, before CreateForm.
    // Calling it again (tests) also clears a finished run's end request.
    static void Initialize();

    // Builds the form hidden, stores it in ref and runs its OnCreate. The first form created
    // becomes the main window.
    template <class T>
    static void CreateForm(T*& ref)
    {
        T* form = new T();
        ref = form;
        adopt(form, [&ref] { ref = nullptr; });
    }

    // Shows the main window (its OnShow runs), then dispatches events until Terminate.
    static void Run();

    // Deletes the forms CreateForm built, in reverse order, and clears their references.
    static void finalize();

    // Every visible window goes; they come back together when the user restores any of them.
    static void Minimize();
    static bool minimized();

    // A later start of the program asked for the book: the window the user last worked in (or,
    // failing that, the one shown last) comes to the front and is activated; a minimised
    // application comes back whole, a window minimised on its own is restored.
    static void BringToFront();

    // Posts the end: the running handler finishes; then every modal run ends with cancel,
    // without OnClose, and the run loop ends.
    static void Terminate();
    static bool Terminated();

    static Form* MainForm();
    // The window that carries the application's one taskbar entry: the first visible form
    // CreateForm built (none while all are hidden).
    static Form* taskbarForm();
    static QString Title();
    static void SetIcon(const QIcon& icon);

private:
    static void adopt(Form* form, std::function<void()> clearRef);
};

} // namespace qunut
