#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWindow;

namespace qunut {

// The windows must be placed and kept on top, which Wayland clients may not do: ask for X11
// (xcb, served by XWayland on a Wayland desktop) when an X server answers, Wayland when only a
// compositor does, and leave Qt's own choice when the user chose a platform through
// QT_QPA_PLATFORM. nullopt: no display at all; empty: Qt's own choice.
std::optional<QByteArray> platformFor(const QByteArray& qpaPlatform, bool x11Reachable,
                                      bool waylandReachable);

// Whether an X server answers on DISPLAY: a local one through its socket, a remote one through a
// whole connection (with XAUTHORITY's cookie).
bool x11Reachable();
// Whether a Wayland compositor listens where a Wayland client would connect: WAYLAND_SOCKET,
// else WAYLAND_DISPLAY (default wayland-0), absolute or under XDG_RUNTIME_DIR.
bool waylandReachable();

// Applies platformFor() to this process's environment. Call before the QApplication is built.
// False: no display can be reached, so a QApplication would abort.
[[nodiscard]] bool choosePlatform();

// Closes the socket or connection choosePlatform() found the X server with. Call once the QApplication
// has its own: an X server that ends or resets when its last client leaves (one started for
// this program alone) must not see the probe go first.
void endPlatformProbe();

// The one line the program prints, instead of Qt's abort, when there is no display.
QString noDisplayMessage(const QString& title);

// Window-system hints Qt has no API for; each does nothing on a platform without it.
// listed: whether taskbars and pagers show the window (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER on X11). Works on windows shown or not.
void setTaskbarListed(QWindow* window, bool listed);
// Makes window the active one. On X11 it is asked of the window manager as a taskbar asks it
// (_NET_ACTIVE_WINDOW from a pager): a window manager that prevents focus stealing (xfwm4)
// refuses an application's own request once the user has acted elsewhere, and the book asks
// only to give the keyboard back to the window in front of one that takes no input.
void activateWindowInFront(QWindow* window);

// Takes the window system's messages to the book's windows that Qt handles in a way the book
// cannot use; on X11 (once for each application object):
// - the window manager's close request (WM_DELETE_WINDOW) to a window a modal window of Qt's
//   blocks, which Qt drops: blockedClose(window) is asked, and the request goes no further when
//   it answers true;
// - an activation request (_NET_ACTIVE_WINDOW) the book sent, which comes back to it: Qt takes
//   it for the window's activation although the window manager may refuse it, and then misses
//   that the keyboard stayed on a window that takes no input. Only the focus the window manager
//   gives activates a window.
void filterWindowMessages(std::function<bool(QWindow* window)> blockedClose);

} // namespace qunut
