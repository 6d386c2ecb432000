#include "toolkit/Platform.h"

#include "core/Descriptor.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

namespace qunut {

std::optional<QByteArray> platformFor(const QByteArray& qpaPlatform, bool x11, bool wayland)
{
    if (!qpaPlatform.isEmpty())
        return QByteArray();
    if (x11)
        return QByteArrayLiteral("xcb");
    if (wayland)
        return QByteArrayLiteral("wayland");
    return std::nullopt;
}

namespace {

// A stream socket connected to the AF_UNIX address path (abstract when it starts with a null
// byte), or none.
Descriptor connectUnix(const QByteArray& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof addr.sun_path)
        return {};
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return {};
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(path.size()));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0)
        return {};
    return fd;
}

// The display number of a local DISPLAY (":N", ":N.S", "unix:N"), or empty.
QByteArray localDisplayNumber(const QByteArray& display)
{
    QByteArray rest;
    if (display.startsWith(':'))
        rest = display.mid(1);
    else if (display.startsWith("unix:"))
        rest = display.mid(5);
    else
        return {};
    const qsizetype dot = rest.indexOf('.');
    if (dot >= 0)
        rest.truncate(dot);
    if (rest.isEmpty()
        || !std::all_of(rest.cbegin(), rest.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return rest;
}

// What shows that the X server named by DISPLAY is there: for a local display its socket
// (the connection Qt opens next does the handshake; a server that then refuses it ends in the
// same message), else a whole connection. Null when nothing answers.
struct Probe {
    Descriptor socket;
    xcb_connection_t* connection = nullptr;
    bool reached() const { return socket.valid() || connection; }
    void close()
    {
        socket.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }
};

Probe probeX11()
{
    Probe probe;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return probe;
    if (const QByteArray number = localDisplayNumber(display); !number.isEmpty()) {
        const QByteArray path = "/tmp/.X11-unix/X" + number;
        probe.socket = connectUnix('\0' + path);
        if (!probe.socket.valid())
            probe.socket = connectUnix(path);
        return probe;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) == 0)
        probe.connection = c;
    else
        xcb_disconnect(c);
    return probe;
}

Probe& heldProbe()
{
    static Probe probe;
    return probe;
}

} // namespace

bool x11Reachable()
{
    Probe probe = probeX11();
    const bool reached = probe.reached();
    probe.close();
    return reached;
}

bool waylandReachable()
{
    // A socket handed over by the compositor that started us.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = QByteArrayLiteral("wayland-0");
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    return connectUnix(path).valid();
}

bool choosePlatform()
{
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    // The probes cost a connection each; the user's own choice needs neither.
    endPlatformProbe();
    if (qpa.isEmpty())
        heldProbe() = probeX11();
    const bool x11 = heldProbe().reached();
    const bool wayland = qpa.isEmpty() && !x11 && waylandReachable();
    const std::optional<QByteArray> platform = platformFor(qpa, x11, wayland);
    if (!platform)
        return false;
    if (!platform->isEmpty())
        qputenv("QT_QPA_PLATFORM", *platform);
    return true;
}

void endPlatformProbe()
{
    heldProbe().close();
}

QString noDisplayMessage(const QString& title)
{
    return QStringLiteral("%1 needs a graphical desktop session: no X11 or Wayland display "
                          "could be reached.")
        .arg(title);
}

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

} // namespace

void activateWindowInFront(QWindow* window)
{
    if (!window)
        return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? app->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window->isVisible()) {
        window->requestActivate();
        return;
    }
    static const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) {
        window->requestActivate();
        return;
    }
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(window->winId());
    ev.type = active;
    ev.data.data32[0] = 2; // from a pager
    ev.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

namespace {

class WindowMessageFilter : public QAbstractNativeEventFilter {
public:
    WindowMessageFilter(xcb_connection_t* c, std::function<bool(QWindow*)> blockedClose)
        : blockedClose_(std::move(blockedClose)), protocols_(atom(c, "WM_PROTOCOLS")),
          deleteWindow_(atom(c, "WM_DELETE_WINDOW")), activeWindow_(atom(c, "_NET_ACTIVE_WINDOW"))
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* ev = static_cast<const xcb_client_message_event_t*>(message);
        if (ev->format != 32 || ev->type == XCB_ATOM_NONE)
            return false;
        QWindow* window = ownWindow(ev->window);
        if (!window)
            return false;
        // Qt sends its activation requests to the root window with a mask it listens with
        // itself, and takes its own request coming back for the activation.
        if (ev->type == activeWindow_)
            return true;
        if (ev->type != protocols_ || ev->data.data32[0] != deleteWindow_)
            return false;
        // Qt drops a close request to a window its modal window blocks.
        QWindow* modal = QGuiApplication::modalWindow();
        return modal && modal != window && blockedClose_ && blockedClose_(window);
    }

private:
    static QWindow* ownWindow(xcb_window_t id)
    {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->handle() && xcb_window_t(w->winId()) == id)
                return w;
        }
        return nullptr;
    }

    std::function<bool(QWindow*)> blockedClose_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
    xcb_atom_t activeWindow_;
};

} // namespace

void filterWindowMessages(std::function<bool(QWindow* window)> blockedClose)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // One filter for each application object, gone with it.
    static QPointer<QObject> owner;
    if (owner)
        return;
    owner = new QObject(app);
    auto* filter = new WindowMessageFilter(c, std::move(blockedClose));
    app->installNativeEventFilter(filter);
    QObject::connect(owner, &QObject::destroyed, [filter] { delete filter; });
}

void setTaskbarListed(QWindow* window, bool listed)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!window || !app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    static const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    static const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    static const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window->winId());

    if (window->isVisible()) {
        // A managed window's state belongs to the window manager: ask it.
        xcb_client_message_event_t ev {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = id;
        ev.type = state;
        ev.data.data32[0] = listed ? 0 : 1; // _NET_WM_STATE_REMOVE, _NET_WM_STATE_ADD
        ev.data.data32[1] = skipTaskbar;
        ev.data.data32[2] = skipPager;
        ev.data.data32[3] = 1; // from an application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        return;
    }

    // Not mapped: the window's own property, which the window manager reads when it maps it.
    // Qt keeps the states it does not know when it writes its own before mapping.
    QList<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            atoms.append(data[i]);
    }
    std::free(reply);
    atoms.removeAll(skipTaskbar);
    atoms.removeAll(skipPager);
    if (!listed)
        atoms << skipTaskbar << skipPager;
    if (atoms.isEmpty())
        xcb_delete_property(c, id, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.constData());
    xcb_flush(c);
}

} // namespace qunut
